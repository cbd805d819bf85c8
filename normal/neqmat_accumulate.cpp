// Block accumulation of neqmat.
//
// For a block with z = (z0; z1), x = (x0; x1), s = z1'z1, t = z1'x1,
// g = z0^2 - s, eta = 1/g, rho = 1/z0 and r = rho*x0,
//   inv(L(z)) = eta*[z0, -z1'; -z1, (g/z0)*I + z1*z1'/z0],
// and with a0 the first column of A_k, w_z = A_k*[0; z1], w_x = A_k*[0; x1],
// A_k*inv(L(z))*L(x)*A_k' is the sum of eight terms, in this order:
//   1  + r * AAT_k
//   2  + ((s*r - t)*eta) * a0*a0'
//   3  + ((s*rho)*eta) * a0*w_x'
//   4  + rho * (a0*w_x' + w_x*a0')
//   5  + ((rho*eta)*t) * w_z*a0'
//   6  - (x0*eta) * (w_z*a0' + a0*w_z')
//   7  - eta * w_z*w_x'
//   8  + (r*eta) * w_z*w_z'
// Every output entry takes, block after block in the order of blk, exactly
// these operations: o = P*c + o for an added term, o = o - P*c for a
// subtracted one, P the entry of a rank-one product formed as the single
// product u_i*v_j (which is what any host's product holds there, up to the
// sign of a zero, which changes no entry: an entry is never -0), and a
// symmetrized entry as the entry on or above the diagonal plus the one below
// it. So the result does not depend on the order in which entries are
// visited or on how they are shared among threads. The products that sum
// (w_z, w_x, s and t) are the host's.
//
// The output is visited in tiles; each tile takes all blocks while it is in
// cache, so AAT is read once. Column strips of tiles are shared among threads.
#include "normal/neqmat_accumulate.h"

#include <float.h>
#include <math.h>
#include <stdlib.h>
#include <string.h>
#if defined(__linux__)
#include <sched.h>
#endif

#include <atomic>
#include <thread>

namespace {

const int64_t kMaxThreads = 256;

// One block as the tiles take it.
struct TileBlock {
  double c[8];       // coefficients of terms 1 to 8
  const double* a0;  // m entries each, when allTerms
  const double* wx;
  const double* wz;
  const double* aat;  // dense AAT_k; null for sparse AAT
  int64_t aatColumn;  // first column of AAT_k in AAT
  int64_t allTerms;   // 1: the block takes terms 2 to 8 too
};
const size_t kBlockDoubles = sizeof(TileBlock) / sizeof(double);
static_assert(sizeof(TileBlock) % sizeof(double) == 0, "block table rows are whole doubles");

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

// What every tile needs: the output, the blocks and a sparse AAT's arrays
// (null for dense AAT, whose blocks carry their own pointers).
struct TileWork {
  double* out;
  int64_t m;
  const TileBlock* blocks;
  int64_t p;
  const mwIndex* jc;
  const mwIndex* ir;
  const double* pr;
};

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

// The strips of tiles, taken by the threads one after another.
struct SharedStrips {
  TileWork work;
  int64_t tileRows;
  int64_t tileCols;
  int64_t strips;
  mwIndex* cursors;  // p*tileCols per thread, or null
  std::atomic<int64_t> next;
};

void takeStrips(SharedStrips* s, int64_t thread) {
  const TileWork& w = s->work;
  mwIndex* cursors = s->cursors ? s->cursors + thread * w.p * s->tileCols : nullptr;
  for (;;) {
    const int64_t strip = s->next.fetch_add(1);
    if (strip >= s->strips) return;
    const int64_t j0 = strip * s->tileCols;
    const int64_t j1 = j0 + s->tileCols < w.m ? j0 + s->tileCols : w.m;
    if (cursors)
      for (int64_t k = 0; k < w.p; ++k)
        for (int64_t j = j0; j < j1; ++j)
          cursors[k * (j1 - j0) + (j - j0)] = w.jc[w.blocks[k].aatColumn + j];
    for (int64_t i0 = 0; i0 < w.m; i0 += s->tileRows)
      addBlocksToTile(w, i0, i0 + s->tileRows < w.m ? i0 + s->tileRows : w.m, j0, j1, cursors);
  }
}

// Runs the strips on threads threads, the calling one among them. A thread
// that cannot be started leaves its share to the others.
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

int64_t usableProcessors() {
#if defined(__linux__)
  cpu_set_t set;
  if (sched_getaffinity(0, sizeof set, &set) == 0 && CPU_COUNT(&set) > 0) return CPU_COUNT(&set);
#endif
  const unsigned n = std::thread::hardware_concurrency();
  return n > 0 ? (int64_t)n : 1;
}

inline bool finite(double d) { return fabs(d) <= DBL_MAX; }

// The coefficients of the eight terms from the block's scalars.
void setCoefficients(double* c, double x0, double rho, double sigma, double eta, double tau) {
  const double r = rho * x0;
  c[0] = r;
  c[1] = (sigma * r - tau) * eta;
  c[2] = (sigma * rho) * eta;
  c[3] = rho;
  c[4] = (rho * eta) * tau;
  c[5] = x0 * eta;
  c[6] = eta;
  c[7] = r * eta;
}

// True when terms 2 to 8 of a block of one entry add only zeros of either
// sign, so that leaving them out changes no entry. There s = t = 0 and
// w_z = w_x = a0*0, so every product but a0*a0' is a zero of either sign
// when a0 is finite, and a0_i*a0_j is finite when the largest |a0_i| squared
// is; each coefficient but term 1's is finite and, for terms 2, 3 and 5, a
// zero. Adding +0 or -0 to an entry, or subtracting it, leaves the entry as
// it was unless the entry is -0; an entry starts at +0 and a sum or
// difference is -0 only when the entry already was, so no entry is ever -0.
bool onlyZerosBeyondTermOne(const double* c, const double* values, int64_t count) {
  for (int e = 1; e < 8; ++e)
    if (!finite(c[e])) return false;
  double largest = 0.0;
  for (int64_t i = 0; i < count; ++i) {
    const double v = fabs(values[i]);
    if (!(v <= DBL_MAX)) return false;
    if (v > largest) largest = v;
  }
  return finite(largest * largest);
}

}  // namespace

int64_t threadsFromText(const char* text) {
  if (!text || !*text) return 0;
  int64_t value = 0;
  for (const char* c = text; *c; ++c) {
    if (*c < '0' || *c > '9') return 0;
    value = value * 10 + (*c - '0');
    if (value > kMaxThreads) return 0;
  }
  return value;
}

NormalTiling defaultNormalTiling() {
  NormalTiling t;
  t.tileRows = 2048;
  t.tileCols = 16;
  t.threads = threadsFromText(getenv("CONEKERNELS_THREADS"));
  t.minWorkPerThread = (int64_t)1 << 19;
  return t;
}

void accumulateNormalMatrix(double* out, const SparseMatrixView& A, const SparseMatrixView& AAT,
                            const double* x, const double* z, int64_t m, const double* blk,
                            int64_t p, size_t e, const NormalTiling& tiling) {
  const size_t mm = (size_t)m;
  const bool sparseA = A.ir != nullptr, sparseAAT = AAT.ir != nullptr;
  mxArray* table = mxCreateDoubleMatrix(kBlockDoubles, (mwSize)p, mxREAL);
  TileBlock* blocks = (TileBlock*)(void*)mxGetPr(table);

  // First the blocks of one entry, which need no host product: their
  // scalars, and whether they take more than term 1. Then the vectors
  // for every block that does.
  int64_t general = 0, wide = 0;
  int32_t widest = 0;
  {
    int64_t column = 0;
    for (int64_t k = 0; k < p; ++k) {
      const int32_t nk = blockSize(blk[k]);
      TileBlock& b = blocks[k];
      b.aatColumn = k * m;
      b.aat = sparseAAT ? nullptr : AAT.pr + (size_t)k * mm * mm;
      if (nk > 1) {
        b.allTerms = 1;
        ++general;
        ++wide;
        if (nk > widest) widest = nk;
      } else {
        const double z0 = z[column], x0 = x[column];
        const double rho = 1.0 / z0, sigma = 0.0 * 0.0, tau = 0.0 * 0.0;
        const double eta = 1.0 / (z0 * z0 - sigma);
        setCoefficients(b.c, x0, rho, sigma, eta, tau);
        const double* values = sparseA ? A.pr + A.jc[column] : A.pr + (size_t)column * mm;
        const int64_t count = sparseA ? (int64_t)(A.jc[column + 1] - A.jc[column]) : m;
        b.allTerms = !onlyZerosBeyondTermOne(b.c, values, count);
        general += b.allTerms;
      }
      column += nk;
    }
  }

  const int64_t perBlock = sparseA ? 3 : 2;  // w_x, w_z and, for sparse A, a0
  mxArray* vectors =
      general ? mxCreateDoubleMatrix(mm, (mwSize)(perBlock * general), mxREAL) : nullptr;
  double* slot = vectors ? mxGetPr(vectors) : nullptr;
  mxArray *blockA = nullptr, *xTail = nullptr, *zTail = nullptr;
  double *blockAData = nullptr, *xTailData = nullptr, *zTailData = nullptr;
  if (wide) {
    blockA = mxCreateDoubleMatrix(mm, (mwSize)widest, mxREAL);
    xTail = mxCreateDoubleMatrix((mwSize)widest, 1, mxREAL);
    zTail = mxCreateDoubleMatrix((mwSize)widest, 1, mxREAL);
    blockAData = mxGetPr(blockA);
    xTailData = mxGetPr(xTail);
    zTailData = mxGetPr(zTail);
  }
  int64_t column = 0;
  for (int64_t k = 0; k < p; ++k) {
    const int32_t nk = blockSize(blk[k]);
    TileBlock& b = blocks[k];
    const size_t nkm = (size_t)nk * mm;
    if (nk == 1) {
      if (b.allTerms) {
        const double* a0;
        if (sparseA) {
          for (mwIndex q = A.jc[column]; q < A.jc[column + 1]; ++q) slot[A.ir[q]] = A.pr[q];
          a0 = slot;
          slot += mm;
        } else {
          a0 = A.pr + (size_t)column * mm;
        }
        // w_z = w_x = A_k*0, as the host's product of an m x 1 and a 1 x 1.
        for (size_t i = 0; i < mm; ++i) slot[i] = slot[i + mm] = a0[i] * 0.0;
        b.a0 = a0;
        b.wx = slot;
        b.wz = slot + mm;
        slot += 2 * mm;
      }
      column += nk;
      continue;
    }
    // A_k into blockA; sparse A is expanded for the block's columns only.
    if (sparseA) {
      memset(blockAData, 0, nkm * e);
      for (int32_t j = 0; j < nk; ++j) {
        double* col = blockAData + (size_t)j * mm;
        for (mwIndex q = A.jc[column + j]; q < A.jc[column + j + 1]; ++q) col[A.ir[q]] = A.pr[q];
      }
    } else {
      memcpy(blockAData, A.pr + (size_t)column * mm, nkm * e);
    }
    mxSetM(blockA, mm);
    mxSetN(blockA, (mwSize)nk);

    memcpy(zTailData, z + column, (size_t)nk * e);
    const double z0 = zTailData[0];
    zTailData[0] = 0.0;
    const double rho = 1.0 / z0;
    memcpy(xTailData, zTailData, (size_t)nk * e);
    mxSetM(zTail, 1);
    mxSetN(zTail, (mwSize)nk);
    mxSetM(xTail, (mwSize)nk);
    mxSetN(xTail, 1);
    const double sigma = hostScalarProduct(kNeqmatCommand, zTail, xTail);
    const double eta = 1.0 / (z0 * z0 - sigma);
    memcpy(xTailData, x + column, (size_t)nk * e);
    const double x0 = xTailData[0];
    xTailData[0] = 0.0;
    const double tau = hostScalarProduct(kNeqmatCommand, zTail, xTail);
    setCoefficients(b.c, x0, rho, sigma, eta, tau);

    if (sparseA) {
      memcpy(slot, blockAData, mm * e);
      b.a0 = slot;
      slot += mm;
    } else {
      b.a0 = A.pr + (size_t)column * mm;
    }
    mxSetM(zTail, (mwSize)nk);
    mxSetN(zTail, 1);
    mxArray* w = hostProduct(kNeqmatCommand, blockA, zTail, mm, 1);
    memcpy(slot, mxGetPr(w), mm * e);
    mxDestroyArray(w);
    b.wz = slot;
    slot += mm;
    w = hostProduct(kNeqmatCommand, blockA, xTail, mm, 1);
    memcpy(slot, mxGetPr(w), mm * e);
    mxDestroyArray(w);
    b.wx = slot;
    slot += mm;
    column += nk;
  }
  if (wide) {
    mxDestroyArray(blockA);
    mxDestroyArray(xTail);
    mxDestroyArray(zTail);
  }

  SharedStrips s;
  s.work = TileWork{out, m, blocks, p, AAT.jc, AAT.ir, AAT.pr};
  if (!sparseAAT) s.work.jc = s.work.ir = nullptr;
  s.tileRows = tiling.tileRows > 0 ? tiling.tileRows : 1;
  s.tileCols = tiling.tileCols > 0 ? tiling.tileCols : 1;
  s.strips = (m + s.tileCols - 1) / s.tileCols;
  s.next = 0;
  int64_t threads = tiling.threads;
  if (threads <= 0) {
    // Entry updates: a block of all eight terms counts one an entry, a
    // block of term 1 alone an eighth (dense AAT) or its stored entries.
    const double entries = (double)m * (double)m;
    double work = entries * (double)general;
    if (sparseAAT)
      work += (double)AAT.jc[AAT.n] + (double)(p - general) * (double)m;
    else
      work += entries * (double)(p - general) / 8.0;
    const double wanted =
        work / (double)(tiling.minWorkPerThread > 0 ? tiling.minWorkPerThread : 1);
    const int64_t processors = usableProcessors();
    threads = wanted < (double)processors ? (int64_t)wanted : processors;
    if (threads < 1) threads = 1;
  }
  if (threads > kMaxThreads) threads = kMaxThreads;
  if (threads > s.strips) threads = s.strips;
  mxArray* cursorArray = nullptr;
  s.cursors = nullptr;
  if (sparseAAT && s.tileRows < m) {
    const size_t count = (size_t)threads * (size_t)p * (size_t)s.tileCols;
    const size_t doubles = (count * sizeof(mwIndex) + sizeof(double) - 1) / sizeof(double);
    cursorArray = mxCreateDoubleMatrix(doubles, 1, mxREAL);
    s.cursors = (mwIndex*)(void*)mxGetPr(cursorArray);
  }
  runStrips(s, threads);
  if (cursorArray) mxDestroyArray(cursorArray);
  if (vectors) mxDestroyArray(vectors);
  mxDestroyArray(table);
}
