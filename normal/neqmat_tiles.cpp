// The tile loops of neqmat: every block's terms added to one tile of the
// output, on vectors where the compiler has them, and the strips of tiles
// shared among threads (the terms: normal/neqmat_accumulate.cpp; the
// kernels on entries: normal/neqmat_terms.h).
#include "normal/neqmat_tiles.h"

#include <string.h>

#if defined(_WIN32)
#include <process.h>

#include "subhost/windows_api.h"
#define CK_WINDOWS_THREADS 1
#elif defined(__unix__) || defined(__APPLE__)
#include <pthread.h>
#define CK_POSIX_THREADS 1
#endif

#include "host/views.h"
#include "normal/neqmat_terms.h"

// The tile loops are built for the processor's widest vectors where the
// compiler can choose them at run time (CK_TARGETS, subhost/portable.h):
// eight lanes with AVX-512, four with AVX2 and in the generic build; the
// package is built for generic x86-64.

namespace {

// Terms 2 to 8 of a compact block on the tile of rows i0 ... i1 - 1 and
// columns j0 ... j1 - 1: its active columns there times its active rows
// there; every other entry of the tile would take only zeros.
template <typename V>
CK_INLINE void compactTile(const TileWork& w, const TileBlock& b, int64_t i0, int64_t i1,
                           int64_t j0, int64_t j1) {
  const int64_t* const rows = b.rows;
  const int64_t* const end = rows + b.active;
  const int64_t* const cb = firstAtLeast(rows, end, j0);
  const int64_t* const ce = firstAtLeast(cb, end, j1);
  const int64_t* const rb = firstAtLeast(rows, end, i0);
  const int64_t* const re = firstAtLeast(rb, end, i1);
  const int64_t q0 = rb - rows;
  for (const int64_t* t = cb; t < ce; ++t) {
    const int64_t j = *t, s = t - rows;
    compactRun<V>(w.out + j * w.m, rb, b.a0 + q0, b.wx + q0, b.wz + q0, b.a0[s], b.wx[s], b.wz[s],
                  b.c, re - rb);
  }
}

// Dense AAT: the next block's part of the tile of rows i0 ... i1 - 1 and
// columns j0 ... j1 - 1, which the passes over this block's columns ask for
// (normal/neqmat_terms.h, Ahead), a few columns more each; null aat for
// the last block and for sparse AAT.
struct NextTile {
  const double* aat;
  int64_t m, i0, j0, width, asked;
};

CK_INLINE NextTile nextTile(const TileWork& w, int64_t k, int64_t i0, int64_t j0, int64_t j1) {
  const double* aat = !w.ir && k + 1 < w.p ? w.blocks[k + 1].aat : nullptr;
  return NextTile{aat, w.m, i0, j0, j1 - j0, 0};
}

// The next count columns of the next block's part, for one pass.
CK_INLINE Ahead nextColumns(NextTile& t, int count) {
  Ahead a;
  a.count = 0;
  if (t.aat)
    for (; a.count < count && t.asked < t.width; ++a.count, ++t.asked)
      a.column[a.count] = t.aat + (t.j0 + t.asked) * t.m + t.i0;
  return a;
}

// All blocks on the tile of rows i0 ... i1 - 1 and columns j0 ... j1 - 1.
// Sparse AAT: cursors[k*(j1 - j0) + j - j0] is where column j of AAT_k goes
// on (the tiles of a strip come top down); null when a tile is a whole
// column. With eight lanes a pass takes two columns, with fewer one (the
// registers of two columns' factors would not fit), and asks for twice as
// many columns of the next block's part as it adds.
template <typename V>
CK_INLINE void addBlocksToTile(const TileWork& w, int64_t i0, int64_t i1, int64_t j0, int64_t j1,
                               mwIndex* cursors) {
  const int per = Lanes<V>::count == 8 ? 2 : 1;
  const int64_t m = w.m, width = j1 - j0, n = i1 - i0;
  for (int64_t k = 0; k < w.p; ++k) {
    const TileBlock& b = w.blocks[k];
    NextTile next = nextTile(w, k, i0, j0, j1);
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
        for (int64_t j = j0; j < j1; ++j)
          termOneRun<V>(w.out + j * m + i0, b.aat + j * m + i0, b.c[0], n, nextColumns(next, 2));
      if (b.allTerms) compactTile<V>(w, b, i0, i1, j0, j1);
      continue;
    }
    const double *a0 = b.a0 + i0, *wx = b.wx + i0, *wz = b.wz + i0;
    for (int64_t j = j0; j < j1;) {
      const Ahead ahead = nextColumns(next, 2 * per);
      double* o = w.out + j * m + i0;
      const double* t = w.ir ? nullptr : b.aat + j * m + i0;
      if (per == 2 && j + 1 < j1) {
        const double cj[3] = {b.a0[j], b.wx[j], b.wz[j]};
        const double cj2[3] = {b.a0[j + 1], b.wx[j + 1], b.wz[j + 1]};
        if (w.ir)
          generalRunTwo<V, false>(o, o + m, nullptr, nullptr, a0, wx, wz, cj, cj2, b.c, n, ahead);
        else
          generalRunTwo<V, true>(o, o + m, t, t + m, a0, wx, wz, cj, cj2, b.c, n, ahead);
        j += 2;
        continue;
      }
      if (w.ir)
        generalRun<V, false>(o, nullptr, a0, wx, wz, b.a0[j], b.wx[j], b.wz[j], b.c, n, ahead);
      else
        generalRun<V, true>(o, t, a0, wx, wz, b.a0[j], b.wx[j], b.wz[j], b.c, n, ahead);
      ++j;
    }
  }
}

#if defined(CK_VECTORS) && defined(CK_SHUFFLE4)
#define CK_TRANSPOSE 1

// The 4 x 4 entries of columns c0 ... c3 as rows.
CK_INLINE void transpose4(CkDouble4& c0, CkDouble4& c1, CkDouble4& c2, CkDouble4& c3) {
  const CkDouble4 lo01 = CK_SHUFFLE4(c0, c1, 0, 4, 2, 6);
  const CkDouble4 hi01 = CK_SHUFFLE4(c0, c1, 1, 5, 3, 7);
  const CkDouble4 lo23 = CK_SHUFFLE4(c2, c3, 0, 4, 2, 6);
  const CkDouble4 hi23 = CK_SHUFFLE4(c2, c3, 1, 5, 3, 7);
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
      CkDouble4 t0, t1, t2, t3;
      load(t0, d);
      load(t1, d + ld);
      load(t2, d + 2 * ld);
      load(t3, d + 3 * ld);
      transpose4(t0, t1, t2, t3);
      store(out + j + i * m, t0);
      store(out + j + (i + 1) * m, t1);
      store(out + j + (i + 2) * m, t2);
      store(out + j + (i + 3) * m, t3);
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
template <typename V>
CK_INLINE void addBlocksToPair(const TileWork& w, int64_t i0, int64_t i1, int64_t j0, int64_t j1,
                               mwIndex* cursors, double* u) {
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
        ColumnFactors<double> g;
        columnFactors(g, b.a0[s], b.wx[s], b.wz[s], b.c);
        for (const int64_t* q = rb; q < re; ++q)
          pairedTerms(o[*q], mirror[*q - i0], b.a0[q - b.rows], b.wx[q - b.rows], b.wz[q - b.rows],
                      g);
      }
      continue;
    }
    for (int64_t j = j0; j < j1; ++j)
      pairedRun<V>(w.out + j * m + i0, u + (j - j0) * ld, b.a0 + i0, b.wx + i0, b.wz + i0, b.a0[j],
                   b.wx[j], b.wz[j], b.c, ld);
  }
}

// The tile loops for one width of vectors.
struct TileLoops {
  void (*tile)(const TileWork& w, int64_t i0, int64_t i1, int64_t j0, int64_t j1, mwIndex* cursors);
  void (*pair)(const TileWork& w, int64_t i0, int64_t i1, int64_t j0, int64_t j1, mwIndex* cursors,
               double* u);
};

#define CK_TILE_LOOPS(name, target, V)                                                      \
  target void name##Tile(const TileWork& w, int64_t i0, int64_t i1, int64_t j0, int64_t j1, \
                         mwIndex* cursors) {                                                \
    addBlocksToTile<V>(w, i0, i1, j0, j1, cursors);                                         \
  }                                                                                         \
  target void name##Pair(const TileWork& w, int64_t i0, int64_t i1, int64_t j0, int64_t j1, \
                         mwIndex* cursors, double* u) {                                     \
    addBlocksToPair<V>(w, i0, i1, j0, j1, cursors, u);                                      \
  }

#if defined(CK_VECTORS)
CK_TILE_LOOPS(generic, , CkDouble4)
#else
CK_TILE_LOOPS(generic, , double)
#endif
#if defined(CK_TARGETS)
CK_TILE_LOOPS(avx2, CK_TARGET_AVX2, CkDouble4)
CK_TILE_LOOPS(avx512, CK_TARGET_AVX512, CkDouble8)
#endif

bool runs(int64_t version) {
  switch (version) {
    case kTilesGeneric:
      return true;
#if defined(CK_TARGETS)
    case kTilesAvx2:
      return CK_CPU_AVX2();
    case kTilesAvx512:
      return CK_CPU_AVX512();
#endif
    default:
      return false;
  }
}

// The loops of a version the processor runs; for any other, the widest it
// runs, chosen once.
const TileLoops& tileLoops(int64_t version) {
  static const TileLoops generic = {genericTile, genericPair};
#if defined(CK_TARGETS)
  static const TileLoops avx2 = {avx2Tile, avx2Pair};
  static const TileLoops avx512 = {avx512Tile, avx512Pair};
  static const TileLoops* const widest =
      CK_CPU_AVX512() ? &avx512 : (CK_CPU_AVX2() ? &avx2 : &generic);
  if (version == kTilesAvx512 && runs(version)) return avx512;
  if (version == kTilesAvx2 && runs(version)) return avx2;
  if (version == kTilesGeneric) return generic;
  return *widest;
#else
  (void)version;
  return generic;
#endif
}

// The strip of columns j0 ... j1 - 1 with its mirrors, then its diagonal
// square.
void pairedStrip(const SharedStrips& s, const TileLoops& loops, int64_t j0, int64_t j1,
                 mwIndex* cursors, double* u) {
  const TileWork& w = s.work;
  for (int64_t i0 = 0; i0 < j0; i0 += s.tileRows) {
    const int64_t i1 = i0 + s.tileRows < j0 ? i0 + s.tileRows : j0, ld = i1 - i0;
    // The mirrors are +0 on entry, as every entry of the output, and no
    // other strip takes them.
    memset(u, 0, (size_t)(ld * (j1 - j0)) * sizeof *u);
    loops.pair(w, i0, i1, j0, j1, cursors, u);
    storeMirrors(w.out, w.m, u, ld, i0, i1, j0, j1);
  }
  loops.tile(w, j0, j1, j0, j1, cursors);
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
  const TileLoops& loops = tileLoops(s->version);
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
      pairedStrip(*s, loops, j0, j1, cursors, mirror);
      continue;
    }
    if (s->touchFirst) touchStrip(w, j0, j1);
    for (int64_t i0 = 0; i0 < w.m; i0 += s->tileRows)
      loops.tile(w, i0, i0 + s->tileRows < w.m ? i0 + s->tileRows : w.m, j0, j1, cursors);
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

bool tileVersionRuns(int64_t version) { return runs(version); }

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
