// The tile loops of neqmat: every block's terms added to one tile of the
// output, on vectors where the compiler has them, and the strips of tiles
// shared among threads (the terms: normal/neqmat_accumulate.cpp).
#include "normal/neqmat_tiles.h"

#include <string.h>

#include <thread>

namespace {

#if defined(__GNUC__)
#define CK_INLINE inline __attribute__((always_inline))
typedef double Vec __attribute__((vector_size(32)));
#define CK_VECTORS 1
#else
#define CK_INLINE inline
#endif

// The tile loops in a version for the wider vector unit too, chosen when the
// plug-in is loaded (the package is built for generic x86-64).
#if defined(__GNUC__) && !defined(__clang__) && defined(__x86_64__) && defined(__linux__)
#define CK_MULTIVERSION __attribute__((target_clones("avx2", "default")))
#else
#define CK_MULTIVERSION
#endif

// Terms 2 to 8 of one block (and term 1 first when aat is given) on n
// consecutive entries of column j: o and aat at the entries, a0, wx and wz at
// their rows, aj, xj and zj the vectors' entries j, c the coefficients.
// upper: the entries lie on or above the diagonal.
template <bool withAAT, bool upper>
CK_INLINE void generalRun(double* o, const double* aat, const double* a0, const double* wx,
                          const double* wz, double aj, double xj, double zj, const double* c,
                          int64_t n) {
  int64_t i = 0;
#if defined(CK_VECTORS)
  const Vec A = {aj, aj, aj, aj}, X = {xj, xj, xj, xj}, Z = {zj, zj, zj, zj};
  const Vec c1 = {c[0], c[0], c[0], c[0]}, c2 = {c[1], c[1], c[1], c[1]};
  const Vec c3 = {c[2], c[2], c[2], c[2]}, c4 = {c[3], c[3], c[3], c[3]};
  const Vec c5 = {c[4], c[4], c[4], c[4]}, c6 = {c[5], c[5], c[5], c[5]};
  const Vec c7 = {c[6], c[6], c[6], c[6]}, c8 = {c[7], c[7], c[7], c[7]};
  for (; i + 4 <= n; i += 4) {
    Vec v, a, x, w;
    memcpy(&v, o + i, sizeof v);
    memcpy(&a, a0 + i, sizeof a);
    memcpy(&x, wx + i, sizeof x);
    memcpy(&w, wz + i, sizeof w);
    if (withAAT) {
      Vec t;
      memcpy(&t, aat + i, sizeof t);
      v = t * c1 + v;
    }
    v = (a * A) * c2 + v;
    const Vec k = a * X, kt = A * x;
    v = k * c3 + v;
    v = (upper ? k + kt : kt + k) * c4 + v;
    const Vec l = w * A, lt = Z * a;
    v = l * c5 + v;
    v = v - (upper ? l + lt : lt + l) * c6;
    v = v - (w * X) * c7;
    v = (w * Z) * c8 + v;
    memcpy(o + i, &v, sizeof v);
  }
#endif
  for (; i < n; ++i) {
    double v = o[i];
    const double a = a0[i], x = wx[i], w = wz[i];
    if (withAAT) v = aat[i] * c[0] + v;
    v = (a * aj) * c[1] + v;
    const double k = a * xj, kt = aj * x;
    v = k * c[2] + v;
    v = (upper ? k + kt : kt + k) * c[3] + v;
    const double l = w * aj, lt = zj * a;
    v = l * c[4] + v;
    v = v - (upper ? l + lt : lt + l) * c[5];
    v = v - (w * xj) * c[6];
    v = (w * zj) * c[7] + v;
    o[i] = v;
  }
}

// Term 1 alone on n consecutive entries.
CK_INLINE void termOneRun(double* o, const double* aat, double r, int64_t n) {
  int64_t i = 0;
#if defined(CK_VECTORS)
  const Vec R = {r, r, r, r};
  for (; i + 4 <= n; i += 4) {
    Vec v, t;
    memcpy(&v, o + i, sizeof v);
    memcpy(&t, aat + i, sizeof t);
    v = t * R + v;
    memcpy(o + i, &v, sizeof v);
  }
#endif
  for (; i < n; ++i) o[i] = aat[i] * r + o[i];
}

// Dense AAT: asks for the next block's entries of the rows i0 ... i1 - 1
// of column j while this block's are added (the hardware does not run
// ahead from one block's part of AAT to the next one's).
CK_INLINE void prefetchNext(const TileWork& w, int64_t k, int64_t j, int64_t i0, int64_t i1) {
#if defined(__GNUC__)
  if (k + 1 >= w.p) return;
  const double* next = w.blocks[k + 1].aat + j * w.m;
  for (int64_t i = i0; i < i1; i += 8) __builtin_prefetch(next + i, 0, 1);
#else
  (void)w, (void)k, (void)j, (void)i0, (void)i1;
#endif
}

// All blocks on the tile of rows i0 ... i1 - 1 and columns j0 ... j1 - 1.
// Sparse AAT: cursors[k*(j1 - j0) + j - j0] is where column j of AAT_k goes
// on (the tiles of a strip come top down); null when a tile is a whole
// column.
CK_MULTIVERSION void addBlocksToTile(const TileWork& w, int64_t i0, int64_t i1, int64_t j0,
                                     int64_t j1, mwIndex* cursors) {
  const int64_t m = w.m, width = j1 - j0;
  for (int64_t k = 0; k < w.p; ++k) {
    const TileBlock& b = w.blocks[k];
    if (w.ir) {
      const double r = b.c[0];
      for (int64_t j = j0; j < j1; ++j) {
        const int64_t column = b.aatColumn + j;
        mwIndex* cursor = cursors ? cursors + k * width + (j - j0) : nullptr;
        int64_t q = cursor ? (int64_t)*cursor : (int64_t)w.jc[column];
        const int64_t end = (int64_t)w.jc[column + 1];
        double* o = w.out + j * m;
        for (; q < end && (int64_t)w.ir[q] < i1; ++q) o[w.ir[q]] = w.pr[q] * r + o[w.ir[q]];
        if (cursor) *cursor = (mwIndex)q;
      }
    }
    if (!b.allTerms) {
      if (!w.ir)
        for (int64_t j = j0; j < j1; ++j) {
          prefetchNext(w, k, j, i0, i1);
          termOneRun(w.out + j * m + i0, b.aat + j * m + i0, b.c[0], i1 - i0);
        }
      continue;
    }
    for (int64_t j = j0; j < j1; ++j) {
      double* o = w.out + j * m;
      // Rows i0 ... split - 1 lie on or above the diagonal, the rest below.
      const int64_t split = j + 1 < i0 ? i0 : (j + 1 > i1 ? i1 : j + 1);
      const double aj = b.a0[j], xj = b.wx[j], zj = b.wz[j];
      if (w.ir) {
        generalRun<false, true>(o + i0, nullptr, b.a0 + i0, b.wx + i0, b.wz + i0, aj, xj, zj, b.c,
                                split - i0);
        generalRun<false, false>(o + split, nullptr, b.a0 + split, b.wx + split, b.wz + split, aj,
                                 xj, zj, b.c, i1 - split);
      } else {
        const double* t = b.aat + j * m;
        prefetchNext(w, k, j, i0, i1);
        generalRun<true, true>(o + i0, t + i0, b.a0 + i0, b.wx + i0, b.wz + i0, aj, xj, zj, b.c,
                               split - i0);
        generalRun<true, false>(o + split, t + split, b.a0 + split, b.wx + split, b.wz + split, aj,
                                xj, zj, b.c, i1 - split);
      }
    }
  }
}

// Terms 2 to 8 of one block on the entries (i, j) of n consecutive rows
// i < j of column j, o at the entries, and on their mirrors (j, i), u at
// those: the two share a0_i*a0_j, w_z_i*w_z_j and the symmetrized K and L
// with their coefficients.
CK_INLINE void pairedRun(double* o, double* u, const double* a0, const double* wx, const double* wz,
                         double aj, double xj, double zj, const double* c, int64_t n) {
  int64_t i = 0;
#if defined(CK_VECTORS)
  const Vec A = {aj, aj, aj, aj}, X = {xj, xj, xj, xj}, Z = {zj, zj, zj, zj};
  const Vec c2 = {c[1], c[1], c[1], c[1]};
  const Vec c3 = {c[2], c[2], c[2], c[2]}, c4 = {c[3], c[3], c[3], c[3]};
  const Vec c5 = {c[4], c[4], c[4], c[4]}, c6 = {c[5], c[5], c[5], c[5]};
  const Vec c7 = {c[6], c[6], c[6], c[6]}, c8 = {c[7], c[7], c[7], c[7]};
  for (; i + 4 <= n; i += 4) {
    Vec v, t, a, x, w;
    memcpy(&v, o + i, sizeof v);
    memcpy(&t, u + i, sizeof t);
    memcpy(&a, a0 + i, sizeof a);
    memcpy(&x, wx + i, sizeof x);
    memcpy(&w, wz + i, sizeof w);
    const Vec aa = (a * A) * c2;
    v = aa + v;
    t = aa + t;
    const Vec k = a * X, kt = A * x;
    v = k * c3 + v;
    t = kt * c3 + t;
    const Vec ks = (k + kt) * c4;
    v = ks + v;
    t = ks + t;
    const Vec l = w * A, lt = Z * a;
    v = l * c5 + v;
    t = lt * c5 + t;
    const Vec ls = (l + lt) * c6;
    v = v - ls;
    t = t - ls;
    v = v - (w * X) * c7;
    t = t - (Z * x) * c7;
    const Vec q = (w * Z) * c8;
    v = q + v;
    t = q + t;
    memcpy(o + i, &v, sizeof v);
    memcpy(u + i, &t, sizeof t);
  }
#endif
  for (; i < n; ++i) {
    double v = o[i], t = u[i];
    const double a = a0[i], x = wx[i], w = wz[i];
    const double aa = (a * aj) * c[1];
    v = aa + v;
    t = aa + t;
    const double k = a * xj, kt = aj * x;
    v = k * c[2] + v;
    t = kt * c[2] + t;
    const double ks = (k + kt) * c[3];
    v = ks + v;
    t = ks + t;
    const double l = w * aj, lt = zj * a;
    v = l * c[4] + v;
    t = lt * c[4] + t;
    const double ls = (l + lt) * c[5];
    v = v - ls;
    t = t - ls;
    v = v - (w * xj) * c[6];
    t = t - (zj * x) * c[6];
    const double q = (w * zj) * c[7];
    v = q + v;
    t = q + t;
    o[i] = v;
    u[i] = t;
  }
}

#if defined(CK_VECTORS) && defined(__GNUC__) && !defined(__clang__)
#define CK_TRANSPOSE 1
typedef long long Mask __attribute__((vector_size(32)));

// The 4 x 4 entries of columns c0 ... c3 as rows.
CK_INLINE void transpose4(Vec& c0, Vec& c1, Vec& c2, Vec& c3) {
  const Vec lo01 = __builtin_shuffle(c0, c1, (Mask){0, 4, 2, 6});
  const Vec hi01 = __builtin_shuffle(c0, c1, (Mask){1, 5, 3, 7});
  const Vec lo23 = __builtin_shuffle(c2, c3, (Mask){0, 4, 2, 6});
  const Vec hi23 = __builtin_shuffle(c2, c3, (Mask){1, 5, 3, 7});
  c0 = __builtin_shuffle(lo01, lo23, (Mask){0, 1, 4, 5});
  c1 = __builtin_shuffle(hi01, hi23, (Mask){0, 1, 4, 5});
  c2 = __builtin_shuffle(lo01, lo23, (Mask){2, 3, 6, 7});
  c3 = __builtin_shuffle(hi01, hi23, (Mask){2, 3, 6, 7});
}

#endif

// The mirrors back into the output: out(j, i) = u[(i - i0) + (j - j0)*ld].
CK_MULTIVERSION void storeMirrors(double* out, int64_t m, const double* u, int64_t ld, int64_t i0,
                                  int64_t i1, int64_t j0, int64_t j1) {
  int64_t i = i0;
#if defined(CK_TRANSPOSE)
  const int64_t jv = j0 + ((j1 - j0) & ~(int64_t)3);
  for (; i + 4 <= i1; i += 4) {
    for (int64_t j = j0; j < jv; j += 4) {
      const double* d = u + (i - i0) + (j - j0) * ld;
      Vec t0, t1, t2, t3;
      memcpy(&t0, d, sizeof t0);
      memcpy(&t1, d + ld, sizeof t1);
      memcpy(&t2, d + 2 * ld, sizeof t2);
      memcpy(&t3, d + 3 * ld, sizeof t3);
      transpose4(t0, t1, t2, t3);
      memcpy(out + j + i * m, &t0, sizeof t0);
      memcpy(out + j + (i + 1) * m, &t1, sizeof t1);
      memcpy(out + j + (i + 2) * m, &t2, sizeof t2);
      memcpy(out + j + (i + 3) * m, &t3, sizeof t3);
    }
    for (int64_t j = jv; j < j1; ++j)
      for (int64_t q = i; q < i + 4; ++q) out[j + q * m] = u[(q - i0) + (j - j0) * ld];
  }
#endif
  for (; i < i1; ++i)
    for (int64_t j = j0; j < j1; ++j) out[j + i * m] = u[(i - i0) + (j - j0) * ld];
}

// All blocks on the tile of rows i0 ... i1 - 1 (i1 <= j0) and columns
// j0 ... j1 - 1 and on its mirror, held transposed in u (leading dimension
// i1 - i0); AAT sparse, cursors as in addBlocksToTile.
CK_MULTIVERSION void addBlocksToPair(const TileWork& w, int64_t i0, int64_t i1, int64_t j0,
                                     int64_t j1, mwIndex* cursors, double* u) {
  const int64_t m = w.m, width = j1 - j0, ld = i1 - i0;
  for (int64_t k = 0; k < w.p; ++k) {
    const TileBlock& b = w.blocks[k];
    const double r = b.c[0];
    for (int64_t j = j0; j < j1; ++j) {
      mwIndex* cursor = cursors + k * width + (j - j0);
      int64_t q = (int64_t)*cursor;
      const int64_t end = (int64_t)w.jc[b.aatColumn + j + 1];
      double* o = w.out + j * m;
      for (; q < end && (int64_t)w.ir[q] < i1; ++q) o[w.ir[q]] = w.pr[q] * r + o[w.ir[q]];
      *cursor = (mwIndex)q;
    }
    // The mirrors: the entries of rows j0 ... j1 - 1 in columns i0 ... i1 - 1.
    for (int64_t i = i0; i < i1; ++i) {
      const mwIndex* first = w.ir + w.jc[b.aatColumn + i];
      const mwIndex* const end = w.ir + w.jc[b.aatColumn + i + 1];
      const mwIndex* last = end;
      while (first < last) {
        const mwIndex* mid = first + (last - first) / 2;
        if ((int64_t)*mid < j0)
          first = mid + 1;
        else
          last = mid;
      }
      for (const mwIndex* q = first; q < end && (int64_t)*q < j1; ++q) {
        double* d = u + (i - i0) + ((int64_t)*q - j0) * ld;
        *d = w.pr[q - w.ir] * r + *d;
      }
    }
    if (!b.allTerms) continue;
    for (int64_t j = j0; j < j1; ++j)
      pairedRun(w.out + j * m + i0, u + (j - j0) * ld, b.a0 + i0, b.wx + i0, b.wz + i0, b.a0[j],
                b.wx[j], b.wz[j], b.c, ld);
  }
}

// The strip of columns j0 ... j1 - 1 with its mirrors, then its diagonal
// square.
void pairedStrip(const SharedStrips& s, int64_t j0, int64_t j1, mwIndex* cursors, double* u) {
  const TileWork& w = s.work;
  for (int64_t i0 = 0; i0 < j0; i0 += s.tileRows) {
    const int64_t i1 = i0 + s.tileRows < j0 ? i0 + s.tileRows : j0, ld = i1 - i0;
    // The mirrors are +0 on entry, as every entry of the output, and no
    // other strip takes them.
    memset(u, 0, (size_t)(ld * (j1 - j0)) * sizeof *u);
    addBlocksToPair(w, i0, i1, j0, j1, cursors, u);
    storeMirrors(w.out, w.m, u, ld, i0, i1, j0, j1);
  }
  addBlocksToTile(w, j0, j1, j0, j1, cursors);
}

void takeStrips(SharedStrips* s, int64_t thread) {
  const TileWork& w = s->work;
  mwIndex* cursors = s->cursors ? s->cursors + thread * w.p * s->tileCols : nullptr;
  double* mirror = s->mirrors ? s->mirrors + thread * s->tileRows * s->tileCols : nullptr;
  for (;;) {
    const int64_t taken = s->next.fetch_add(1);
    if (taken >= s->strips) return;
    // Paired strips grow to the right: the widest first.
    const int64_t strip = mirror ? s->strips - 1 - taken : taken;
    const int64_t j0 = strip * s->tileCols;
    const int64_t j1 = j0 + s->tileCols < w.m ? j0 + s->tileCols : w.m;
    if (cursors)
      for (int64_t k = 0; k < w.p; ++k)
        for (int64_t j = j0; j < j1; ++j)
          cursors[k * (j1 - j0) + (j - j0)] = w.jc[w.blocks[k].aatColumn + j];
    if (mirror) {
      pairedStrip(*s, j0, j1, cursors, mirror);
      continue;
    }
    for (int64_t i0 = 0; i0 < w.m; i0 += s->tileRows)
      addBlocksToTile(w, i0, i0 + s->tileRows < w.m ? i0 + s->tileRows : w.m, j0, j1, cursors);
  }
}

}  // namespace

void runStrips(SharedStrips& s, int64_t threads) {
  std::thread helpers[kMaxThreads - 1];
  int64_t started = 0;
  for (; started + 1 < threads; ++started) {
    try {
      helpers[started] = std::thread(takeStrips, &s, started + 1);
    } catch (...) {
      break;
    }
  }
  takeStrips(&s, 0);
  for (int64_t t = 0; t < started; ++t) helpers[t].join();
}
