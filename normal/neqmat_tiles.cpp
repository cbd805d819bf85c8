// The tile loops of neqmat: every block's terms added to one tile of the
// output, on vectors where the compiler has them, and the strips of tiles
// shared among threads (the terms: normal/neqmat_accumulate.cpp; the
// kernels on entries: normal/neqmat_terms.h).
#include "normal/neqmat_tiles.h"

#include <string.h>

#if defined(_WIN32)
#include <process.h>

#include "portable/windows_api.h"
#define CK_WINDOWS_THREADS 1
#elif defined(__unix__) || defined(__APPLE__)
#include <pthread.h>
#define CK_POSIX_THREADS 1
#endif

#include "host/views.h"
#include "normal/neqmat_terms.h"

// CK_MULTIVERSION (portable/portable.h) builds the tile loops for the wider
// vector unit too where it can: the package is built for generic x86-64.

namespace {

// Terms 2 to 8 of a compact block on the tile of rows i0 ... i1 - 1 and
// columns j0 ... j1 - 1: its active columns there times its active rows
// there; every other entry of the tile would take only zeros.
CK_INLINE void compactTile(const TileWork& w, const TileBlock& b, int64_t i0, int64_t i1,
                           int64_t j0, int64_t j1) {
  const int64_t* const rows = b.rows;
  const int64_t* const end = rows + b.active;
  const int64_t* const cb = firstAtLeast(rows, end, j0);
  const int64_t* const ce = firstAtLeast(cb, end, j1);
  const int64_t* const rb = firstAtLeast(rows, end, i0);
  const int64_t* const re = firstAtLeast(rb, end, i1);
  for (const int64_t* t = cb; t < ce; ++t) {
    // Column j is an active row itself: the rows up to it are those before
    // t + 1.
    const int64_t j = *t, s = t - rows;
    const int64_t* split = t + 1 < rb ? rb : (t + 1 > re ? re : t + 1);
    const int64_t q0 = rb - rows, q1 = split - rows;
    double* o = w.out + j * w.m;
    compactRun<true>(o, rb, b.a0 + q0, b.wx + q0, b.wz + q0, b.a0[s], b.wx[s], b.wz[s], b.c,
                     split - rb);
    compactRun<false>(o, split, b.a0 + q1, b.wx + q1, b.wz + q1, b.a0[s], b.wx[s], b.wz[s], b.c,
                      re - split);
  }
}

// Dense AAT: asks for the next block's entries of the rows i0 ... i1 - 1
// of column j while this block's are added (the hardware does not run
// ahead from one block's part of AAT to the next one's).
CK_INLINE void prefetchNext(const TileWork& w, int64_t k, int64_t j, int64_t i0, int64_t i1) {
#if defined(CK_GNU_EXTENSIONS)
  if (k + 1 >= w.p) return;
  const double* next = w.blocks[k + 1].aat + j * w.m;
  for (int64_t i = i0; i < i1; i += 8) CK_PREFETCH(next + i);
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
    if (!b.allTerms || b.rows) {
      if (!w.ir)
        for (int64_t j = j0; j < j1; ++j) {
          prefetchNext(w, k, j, i0, i1);
          termOneRun(w.out + j * m + i0, b.aat + j * m + i0, b.c[0], i1 - i0);
        }
      if (b.allTerms) compactTile(w, b, i0, i1, j0, j1);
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

// Terms 2 to 8 of one block on the entry v at (i, j), i < j, and on its
// mirror t at (j, i) (or on four such pairs at once): a, x and w the
// vectors' entries i. The two share a0_i*a0_j, w_z_i*w_z_j and the
// symmetrized K and L with their coefficients.
template <typename T>
CK_INLINE void pairedTerms(T& v, T& t, const T& a, const T& x, const T& w,
                           const ColumnFactors<T>& f) {
  const T aa = (a * f.A) * f.c2;
  v = aa + v;
  t = aa + t;
  const T k = a * f.X, kt = f.A * x;
  v = k * f.c3 + v;
  t = kt * f.c3 + t;
  const T ks = (k + kt) * f.c4;
  v = ks + v;
  t = ks + t;
  const T l = w * f.A, lt = f.Z * a;
  v = l * f.c5 + v;
  t = lt * f.c5 + t;
  const T ls = (l + lt) * f.c6;
  v = v - ls;
  t = t - ls;
  v = v - (w * f.X) * f.c7;
  t = t - (f.Z * x) * f.c7;
  const T q = (w * f.Z) * f.c8;
  v = q + v;
  t = q + t;
}

CK_INLINE void pairedEntry(double& o, double& u, double a, double x, double w, double aj, double xj,
                           double zj, const double* c) {
  ColumnFactors<double> f{};
  columnFactors(f, aj, xj, zj, c);
  pairedTerms(o, u, a, x, w, f);
}

// Terms 2 to 8 of one block on the entries (i, j) of n consecutive rows
// i < j of column j, o at the entries, and on their mirrors (j, i), u at
// those.
CK_INLINE void pairedRun(double* o, double* u, const double* a0, const double* wx, const double* wz,
                         double aj, double xj, double zj, const double* c, int64_t n) {
  int64_t i = 0;
#if defined(CK_VECTORS)
  ColumnFactors<Vec> f{};
  columnFactors(f, aj, xj, zj, c);
  for (; i + 4 <= n; i += 4) {
    Vec v, t, a, x, w;
    memcpy(&v, o + i, sizeof v);
    memcpy(&t, u + i, sizeof t);
    memcpy(&a, a0 + i, sizeof a);
    memcpy(&x, wx + i, sizeof x);
    memcpy(&w, wz + i, sizeof w);
    pairedTerms(v, t, a, x, w, f);
    memcpy(o + i, &v, sizeof v);
    memcpy(u + i, &t, sizeof t);
  }
#endif
  for (; i < n; ++i) pairedEntry(o[i], u[i], a0[i], wx[i], wz[i], aj, xj, zj, c);
}

#if defined(CK_VECTORS) && defined(CK_SHUFFLE4)
#define CK_TRANSPOSE 1

// The 4 x 4 entries of columns c0 ... c3 as rows.
CK_INLINE void transpose4(Vec& c0, Vec& c1, Vec& c2, Vec& c3) {
  const Vec lo01 = CK_SHUFFLE4(c0, c1, 0, 4, 2, 6);
  const Vec hi01 = CK_SHUFFLE4(c0, c1, 1, 5, 3, 7);
  const Vec lo23 = CK_SHUFFLE4(c2, c3, 0, 4, 2, 6);
  const Vec hi23 = CK_SHUFFLE4(c2, c3, 1, 5, 3, 7);
  c0 = CK_SHUFFLE4(lo01, lo23, 0, 1, 4, 5);
  c1 = CK_SHUFFLE4(hi01, hi23, 0, 1, 4, 5);
  c2 = CK_SHUFFLE4(lo01, lo23, 2, 3, 6, 7);
  c3 = CK_SHUFFLE4(hi01, hi23, 2, 3, 6, 7);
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
    if (b.rows) {
      // A compact block: its active columns of the tile times its active
      // rows there (all of which lie above the diagonal).
      const int64_t* const end = b.rows + b.active;
      const int64_t* const cb = firstAtLeast(b.rows, end, j0);
      const int64_t* const ce = firstAtLeast(cb, end, j1);
      const int64_t* const rb = firstAtLeast(b.rows, cb, i0);
      const int64_t* const re = firstAtLeast(rb, cb, i1);
      for (const int64_t* t = cb; t < ce; ++t) {
        const int64_t j = *t, s = t - b.rows;
        double* o = w.out + j * m;
        double* mirror = u + (j - j0) * ld;
        for (const int64_t* q = rb; q < re; ++q)
          pairedEntry(o[*q], mirror[*q - i0], b.a0[q - b.rows], b.wx[q - b.rows], b.wz[q - b.rows],
                      b.a0[s], b.wx[s], b.wz[s], b.c);
      }
      continue;
    }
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

// Reads the columns j0 ... j1 - 1 of the output in order, a value a cache
// line, before blocks that each touch only a few scattered entries of them
// come: the lines stream in, and those entries are found in cache instead
// of each waiting for its line (prefetch hints alone did not bring them).
void touchStrip(const TileWork& w, int64_t j0, int64_t j1) {
#if defined(CK_GNU_EXTENSIONS)
  const double* first = w.out + j0 * w.m;
  const double* const end = w.out + j1 * w.m;
  double sum = 0.0;
  for (; first < end; first += 8) sum += *first;
  volatile double sink = sum;
  (void)sink;
#else
  (void)w, (void)j0, (void)j1;
#endif
}

void takeStrips(SharedStrips* s, int64_t thread) {
  const TileWork& w = s->work;
  mwIndex* cursors = s->cursors ? s->cursors + thread * w.p * s->tileCols : nullptr;
  double* mirror = s->mirrors ? s->mirrors + thread * s->tileRows * s->tileCols : nullptr;
  for (;;) {
    if (s->stopped.load(std::memory_order_relaxed)) return;
    if (thread == 0 && interruptRequested()) {
      s->stopped.store(true, std::memory_order_relaxed);
      return;
    }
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
    if (s->touchFirst) touchStrip(w, j0, j1);
    for (int64_t i0 = 0; i0 < w.m; i0 += s->tileRows)
      addBlocksToTile(w, i0, i0 + s->tileRows < w.m ? i0 + s->tileRows : w.m, j0, j1, cursors);
  }
}

struct Helper {
  SharedStrips* strips;
  int64_t thread;
};

#if defined(CK_POSIX_THREADS)
void* helperMain(void* arg) {
  const Helper* h = (const Helper*)arg;
  takeStrips(h->strips, h->thread);
  return nullptr;
}
#elif defined(CK_WINDOWS_THREADS)
unsigned __stdcall helperMain(void* arg) {
  const Helper* h = (const Helper*)arg;
  takeStrips(h->strips, h->thread);
  return 0;
}
#endif

}  // namespace

// The platform's threads: POSIX threads, or on Windows those of the C
// runtime (_beginthreadex). Both report a failure to start as a return
// value, so a thread that cannot start leaves its strips to the others
// without any exception. Without either the calling thread takes every
// strip.
void runStrips(SharedStrips& s, int64_t threads) {
  s.stopped.store(false, std::memory_order_relaxed);
#if defined(CK_POSIX_THREADS)
  pthread_t helpers[kMaxThreads - 1];
  Helper args[kMaxThreads - 1];
  int64_t started = 0;
  for (; started + 1 < threads; ++started) {
    args[started] = Helper{&s, started + 1};
    if (pthread_create(&helpers[started], nullptr, helperMain, &args[started]) != 0) break;
  }
  takeStrips(&s, 0);
  for (int64_t t = 0; t < started; ++t) pthread_join(helpers[t], nullptr);
#elif defined(CK_WINDOWS_THREADS)
  HANDLE helpers[kMaxThreads - 1];
  Helper args[kMaxThreads - 1];
  int64_t started = 0;
  for (; started + 1 < threads; ++started) {
    args[started] = Helper{&s, started + 1};
    const uintptr_t h = _beginthreadex(nullptr, 0, helperMain, &args[started], 0, nullptr);
    if (h == 0) break;
    helpers[started] = (HANDLE)h;
  }
  takeStrips(&s, 0);
  for (int64_t t = 0; t < started; ++t) {
    WaitForSingleObject(helpers[t], INFINITE);
    CloseHandle(helpers[t]);
  }
#else
  (void)threads;
  takeStrips(&s, 0);
#endif
}
