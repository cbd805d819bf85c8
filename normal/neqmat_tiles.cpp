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
#if defined(__linux__) && defined(CK_GNU_EXTENSIONS)
#include <sched.h>
#define CK_PLACED_THREADS 1
#endif
#endif

#include "host/views.h"
#include "normal/neqmat_terms.h"

// The tile loops are built for the processor's widest vectors where the
// compiler can choose them at run time (CK_TARGETS, portable/portable.h):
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
// (normal/neqmat_terms.h, Ahead), a few columns more each; for the last
// block, the first block's part of the tile that follows, after. Null aat
// for sparse AAT, and after the last tile.
struct NextTile {
  const double* aat;  // the block's AAT_k
  int64_t m, i0, j0, width, asked;
};

CK_INLINE NextTile nextTile(const TileWork& w, int64_t k, int64_t i0, int64_t j0, int64_t j1,
                            const NextTile& after) {
  if (w.ir) return NextTile{nullptr, w.m, 0, 0, 0, 0};
  if (k + 1 == w.p) return after;
  return NextTile{w.blocks[k + 1].aat, w.m, i0, j0, j1 - j0, 0};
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

// All blocks on the tile of rows i0 ... i1 - 1 and columns j0 ... j1 - 1;
// after as for NextTile. Sparse AAT: cursors[k*(j1 - j0) + j - j0] is
// where column j of AAT_k goes on (the tiles of a strip come top down);
// null when a tile is a whole column. With eight lanes a pass takes two
// columns, with fewer one (the registers of two columns' factors would not
// fit), and asks for as many columns of the next block's part as it adds,
// so that the requests keep pace with the terms through the whole block
// (twice as many, done in the first half, left the tile waiting longer).
template <typename V>
CK_INLINE void addBlocksToTile(const TileWork& w, int64_t i0, int64_t i1, int64_t j0, int64_t j1,
                               mwIndex* cursors, const NextTile& after, uint64_t group) {
  const int per = Lanes<V>::count == 8 ? 2 : 1;
  const int64_t m = w.m, width = j1 - j0, n = i1 - i0;
  for (int64_t k = 0; k < w.p; ++k) {
    if (w.acts && !(w.acts[k] & group)) continue;
    const TileBlock& b = w.blocks[k];
    NextTile next = nextTile(w, k, i0, j0, j1, after);
    // Sparse AAT: nothing to do when AAT_k holds no entry in the tile's
    // columns (most blocks of one entry of a sparse A).
    if (w.ir && w.jc[b.aatColumn + j0] != w.jc[b.aatColumn + j1]) {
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
          termOneRun<V>(w.out + j * m + i0, b.aat + j * m + i0, b.c[0], n, nextColumns(next, 1));
      if (b.allTerms) compactTile<V>(w, b, i0, i1, j0, j1);
      continue;
    }
    const double *a0 = b.a0 + i0, *wx = b.wx + i0, *wz = b.wz + i0;
    for (int64_t j = j0; j < j1;) {
      const Ahead ahead = nextColumns(next, per);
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

// The tile loops for one width of vectors.
typedef void (*TileLoop)(const TileWork& w, int64_t i0, int64_t i1, int64_t j0, int64_t j1,
                         mwIndex* cursors, const NextTile& after, uint64_t group);

#define CK_TILE_LOOP(name, target, V)                                                 \
  target void name(const TileWork& w, int64_t i0, int64_t i1, int64_t j0, int64_t j1, \
                   mwIndex* cursors, const NextTile& after, uint64_t group) {         \
    addBlocksToTile<V>(w, i0, i1, j0, j1, cursors, after, group);                     \
  }

#if defined(CK_VECTORS)
CK_TILE_LOOP(genericTile, , CkDouble4)
#else
CK_TILE_LOOP(genericTile, , double)
#endif
#if defined(CK_TARGETS)
CK_TILE_LOOP(avx2Tile, CK_TARGET_AVX2, CkDouble4)
CK_TILE_LOOP(avx512Tile, CK_TARGET_AVX512, CkDouble8)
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

// The loop of a version the processor runs; for any other, the widest it
// runs, chosen once.
TileLoop tileLoop(int64_t version) {
#if defined(CK_TARGETS)
  static const TileLoop widest =
      CK_CPU_AVX512() ? avx512Tile : (CK_CPU_AVX2() ? avx2Tile : genericTile);
  if (version == kTilesAvx512 && runs(version)) return avx512Tile;
  if (version == kTilesAvx2 && runs(version)) return avx2Tile;
  if (version == kTilesGeneric) return genericTile;
  return widest;
#else
  (void)version;
  return genericTile;
#endif
}

// The first columns of a strip.
int64_t stripStart(const SharedStrips& s, int64_t strip) { return strip * s.tileCols; }
int64_t stripEnd(const SharedStrips& s, int64_t strip) {
  return strip * s.tileCols + s.tileCols < s.work.m ? strip * s.tileCols + s.tileCols : s.work.m;
}

// A thread's strips. Each thread claims its next strip before it works on
// the one it holds, so that the last block of a tile can ask for the first
// block's part of the tile that follows (dense AAT): the next row tile of
// the strip, or the first of the next strip.
void takeStrips(SharedStrips* s, int64_t thread) {
  const TileWork& w = s->work;
  mwIndex* cursors = s->cursors ? s->cursors + thread * w.p * s->tileCols : nullptr;
  const TileLoop loop = tileLoop(s->version);
  const NextTile none = {nullptr, w.m, 0, 0, 0, 0};
  int64_t strip = s->next.fetch_add(1);
  while (strip < s->strips) {
    if (s->stopped.load(std::memory_order_relaxed)) return;
    if (thread == 0 && interruptRequested()) {
      s->stopped.store(true, std::memory_order_relaxed);
      return;
    }
    const int64_t following = s->next.fetch_add(1);
    const int64_t j0 = stripStart(*s, strip), j1 = stripEnd(*s, strip);
    if (cursors)
      for (int64_t k = 0; k < w.p; ++k)
        for (int64_t j = j0; j < j1; ++j)
          cursors[k * (j1 - j0) + (j - j0)] = w.jc[w.blocks[k].aatColumn + j];
    // The output has no values yet: +0 in the strip's columns, by the
    // thread that takes them (which also brings them into its cache).
    memset(w.out + j0 * w.m, 0, (size_t)((j1 - j0) * w.m) * sizeof(double));
    for (int64_t i0 = 0; i0 < w.m; i0 += s->tileRows) {
      const int64_t i1 = i0 + s->tileRows < w.m ? i0 + s->tileRows : w.m;
      NextTile after = none;
      if (!w.ir && i1 < w.m)
        after = NextTile{w.blocks[0].aat, w.m, i1, j0, j1 - j0, 0};
      else if (!w.ir && following < s->strips)
        after = NextTile{w.blocks[0].aat,
                         w.m,
                         0,
                         stripStart(*s, following),
                         stripEnd(*s, following) - stripStart(*s, following),
                         0};
      loop(w, i0, i1, j0, j1, cursors, after, (uint64_t)1 << stripGroup(strip, s->strips));
    }
    strip = following;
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
#if defined(CK_PLACED_THREADS)
namespace {

// Each of n helpers on a processor of its own: those the calling thread may
// run on, the caller's own aside, in turn from the one after it. False when
// there are fewer, or they cannot be read.
bool placeHelpers(int64_t n, cpu_set_t* sets) {
  cpu_set_t allowed;
  if (sched_getaffinity(0, sizeof allowed, &allowed) != 0) return false;
  const int self = sched_getcpu();
  int64_t placed = 0;
  for (int q = 1; q <= CPU_SETSIZE && placed < n; ++q) {
    const int cpu = (self + q) % CPU_SETSIZE;
    if (cpu == self || !CPU_ISSET(cpu, &allowed)) continue;
    CPU_ZERO(&sets[placed]);
    CPU_SET(cpu, &sets[placed]);
    ++placed;
  }
  return placed == n;
}

}  // namespace
#endif

void runStrips(SharedStrips& s, int64_t threads) {
  s.stopped.store(false, std::memory_order_relaxed);
#if defined(CK_POSIX_THREADS)
  pthread_t helpers[kMaxThreads - 1];
  Helper args[kMaxThreads - 1];
  pthread_attr_t* attributes = nullptr;
#if defined(CK_PLACED_THREADS)
  // The system may start a new thread on the caller's processor and leave
  // it there (seen: two threads of a process allowed two processors on
  // one of them for the whole call): each helper gets a processor of its
  // own when there are enough.
  cpu_set_t sets[kMaxThreads - 1];
  pthread_attr_t placed;
  if (threads > 1 && placeHelpers(threads - 1, sets) && pthread_attr_init(&placed) == 0)
    attributes = &placed;
#endif
  int64_t started = 0;
  for (; started + 1 < threads; ++started) {
    args[started] = Helper{&s, started + 1};
#if defined(CK_PLACED_THREADS)
    if (attributes &&
        pthread_attr_setaffinity_np(attributes, sizeof sets[started], &sets[started]) != 0) {
      pthread_attr_destroy(attributes);
      attributes = nullptr;
    }
#endif
    if (pthread_create(&helpers[started], attributes, helperMain, &args[started]) != 0) break;
  }
  if (attributes) pthread_attr_destroy(attributes);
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
