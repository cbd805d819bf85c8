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
// The output is visited in tiles (normal/neqmat_tiles.cpp); each tile takes
// all blocks while it is in cache, so AAT is read once. Column strips of
// tiles are shared among threads (how many: normal/neqmat_threads.cpp).
#include "normal/neqmat_accumulate.h"

#include <float.h>
#include <math.h>
#include <string.h>

#include "host/blas_threads.h"
#include "normal/neqmat_tiles.h"

namespace {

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

// Makes a block of all eight terms compact when that changes no entry:
// every coefficient of terms 2 to 8 finite, every entry of a0, w_x and w_z
// finite, and at most half the rows active (some entry of a0, w_x or w_z
// there nonzero). Every product of terms 2 to 8 at entry (i, j) has one
// factor from row i and one from row j; when either row is inactive it is
// a zero of either sign times finite factors, the symmetrized sums of such
// products are zeros too, and adding or subtracting a zero leaves the entry
// as it was (an entry is never -0, as onlyZerosBeyondTermOne says). So the
// tiles need take only the active rows times the active columns. The
// compact form (the rows, then a0, w_x and w_z at them: at most 2m doubles)
// is gathered in scratch (4*(m/2 + 1) doubles) and goes into slot, the
// block's 2m or 3m doubles, which it then holds.
bool makeCompact(TileBlock& b, int64_t m, double* slot, double* scratch) {
  for (int e = 1; e < 8; ++e)
    if (!finite(b.c[e])) return false;
  const int64_t most = m / 2;
  int64_t* rows = (int64_t*)(void*)scratch;
  double* a0 = scratch + most + 1;
  double* wx = a0 + most + 1;
  double* wz = wx + most + 1;
  int64_t n = 0;
  for (int64_t i = 0; i < m; ++i) {
    const double a = b.a0[i], x = b.wx[i], w = b.wz[i];
    if (!finite(a) || !finite(x) || !finite(w)) return false;
    if (a == 0.0 && x == 0.0 && w == 0.0) continue;
    if (n == most) return false;
    rows[n] = i;
    a0[n] = a;
    wx[n] = x;
    wz[n] = w;
    ++n;
  }
  int64_t* compactRows = (int64_t*)(void*)slot;
  double* values = slot + n;
  for (int64_t q = 0; q < n; ++q) compactRows[q] = rows[q];
  memcpy(values, a0, (size_t)n * sizeof *values);
  memcpy(values + n, wx, (size_t)n * sizeof *values);
  memcpy(values + 2 * n, wz, (size_t)n * sizeof *values);
  b.rows = compactRows;
  b.active = n;
  b.a0 = values;
  b.wx = values + n;
  b.wz = values + 2 * n;
  return true;
}

// What the block table holds: blocks taking all eight terms (general), of
// two or more entries (wide), and the widest one's size.
struct BlockCounts {
  int64_t general;
  int64_t wide;
  int32_t widest;
};

// Each block's place in AAT and, for a block of one entry, which needs no
// host product, its coefficients and whether it takes more than term 1.
BlockCounts tabulateBlocks(TileBlock* blocks, const SparseMatrixView& A,
                           const SparseMatrixView& AAT, const double* x, const double* z, int64_t m,
                           const double* blk, int64_t p) {
  const size_t mm = (size_t)m;
  const bool sparseA = A.ir != nullptr, sparseAAT = AAT.ir != nullptr;
  BlockCounts counts = {0, 0, 0};
  int64_t column = 0;
  for (int64_t k = 0; k < p; ++k) {
    const int32_t nk = blockSize(blk[k]);
    TileBlock& b = blocks[k];
    b.aatColumn = k * m;
    b.aat = sparseAAT ? nullptr : AAT.pr + (size_t)k * mm * mm;
    b.rows = nullptr;
    b.active = 0;
    if (nk > 1) {
      b.allTerms = 1;
      ++counts.general;
      ++counts.wide;
      if (nk > counts.widest) counts.widest = nk;
    } else {
      const double z0 = z[column], x0 = x[column];
      const double rho = 1.0 / z0, sigma = 0.0 * 0.0, tau = 0.0 * 0.0;
      const double eta = 1.0 / (z0 * z0 - sigma);
      setCoefficients(b.c, x0, rho, sigma, eta, tau);
      const double* values = sparseA ? A.pr + A.jc[column] : A.pr + (size_t)column * mm;
      const int64_t count = sparseA ? (int64_t)(A.jc[column + 1] - A.jc[column]) : m;
      b.allTerms = !onlyZerosBeyondTermOne(b.c, values, count);
      counts.general += b.allTerms;
    }
    column += nk;
  }
  return counts;
}

// Host arrays for the products of the blocks of two or more entries: A_k
// and the tails of z_k and x_k, room for the widest block.
struct ProductScratch {
  mxArray* blockA;
  mxArray* xTail;
  mxArray* zTail;
};

// a0, w_x and w_z of a block of one entry that takes all eight terms, from
// slot on (a0 there only for sparse A); returns the slot after them.
double* oneEntryVectors(TileBlock& b, const SparseMatrixView& A, int64_t column, size_t mm,
                        double* slot) {
  const double* a0;
  if (A.ir) {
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
  return slot + 2 * mm;
}

// The coefficients, a0, w_z and w_x of a block of nk >= 2 entries from
// column on, by host products, from slot on; returns the slot after them.
double* wideBlockVectors(TileBlock& b, const SparseMatrixView& A, const double* x, const double* z,
                         int64_t column, int32_t nk, size_t mm, size_t e, double* slot,
                         const ProductScratch& h) {
  double* blockAData = mxGetPr(h.blockA);
  double* xTailData = mxGetPr(h.xTail);
  double* zTailData = mxGetPr(h.zTail);
  const bool sparseA = A.ir != nullptr;
  // A_k into blockA; sparse A is expanded for the block's columns only,
  // into zeros (blockA is created so, and each block sets its entries
  // back to zero once its products are made).
  if (sparseA) {
    for (int32_t j = 0; j < nk; ++j) {
      double* col = blockAData + (size_t)j * mm;
      for (mwIndex q = A.jc[column + j]; q < A.jc[column + j + 1]; ++q) col[A.ir[q]] = A.pr[q];
    }
  } else {
    memcpy(blockAData, A.pr + (size_t)column * mm, (size_t)nk * mm * e);
  }
  mxSetM(h.blockA, mm);
  mxSetN(h.blockA, (mwSize)nk);

  memcpy(zTailData, z + column, (size_t)nk * e);
  const double z0 = zTailData[0];
  zTailData[0] = 0.0;
  const double rho = 1.0 / z0;
  memcpy(xTailData, zTailData, (size_t)nk * e);
  mxSetM(h.zTail, 1);
  mxSetN(h.zTail, (mwSize)nk);
  mxSetM(h.xTail, (mwSize)nk);
  mxSetN(h.xTail, 1);
  const double sigma = hostScalarProduct(kNeqmatCommand, h.zTail, h.xTail);
  const double eta = 1.0 / (z0 * z0 - sigma);
  memcpy(xTailData, x + column, (size_t)nk * e);
  const double x0 = xTailData[0];
  xTailData[0] = 0.0;
  const double tau = hostScalarProduct(kNeqmatCommand, h.zTail, h.xTail);
  setCoefficients(b.c, x0, rho, sigma, eta, tau);

  if (sparseA) {
    memcpy(slot, blockAData, mm * e);
    b.a0 = slot;
    slot += mm;
  } else {
    b.a0 = A.pr + (size_t)column * mm;
  }
  mxSetM(h.zTail, (mwSize)nk);
  mxSetN(h.zTail, 1);
  mxArray* w = hostProduct(kNeqmatCommand, h.blockA, h.zTail, mm, 1);
  memcpy(slot, mxGetPr(w), mm * e);
  mxDestroyArray(w);
  b.wz = slot;
  slot += mm;
  w = hostProduct(kNeqmatCommand, h.blockA, h.xTail, mm, 1);
  memcpy(slot, mxGetPr(w), mm * e);
  mxDestroyArray(w);
  b.wx = slot;
  slot += mm;
  if (sparseA)
    for (int32_t j = 0; j < nk; ++j) {
      double* col = blockAData + (size_t)j * mm;
      for (mwIndex q = A.jc[column + j]; q < A.jc[column + j + 1]; ++q) col[A.ir[q]] = 0.0;
    }
  return slot;
}

// The vectors of every block that takes all eight terms, in consecutive
// slots, each block made compact where that changes no entry; compact and
// compactWork are set to how many are, and their active entries together.
void allBlockVectors(TileBlock* blocks, const SparseMatrixView& A, const double* x, const double* z,
                     int64_t m, const double* blk, int64_t p, size_t e, double* slot,
                     double* scratch, const ProductScratch& h, int64_t& compact,
                     double& compactWork) {
  compact = 0;
  compactWork = 0.0;
  int64_t column = 0;
  for (int64_t k = 0; k < p; ++k) {
    const int32_t nk = blockSize(blk[k]);
    TileBlock& b = blocks[k];
    double* const start = slot;
    const int64_t first = column;
    column += nk;
    if (nk > 1)
      slot = wideBlockVectors(b, A, x, z, first, nk, (size_t)m, e, slot, h);
    else if (b.allTerms)
      slot = oneEntryVectors(b, A, first, (size_t)m, slot);
    else
      continue;  // term 1 alone: no vectors
    if (makeCompact(b, m, start, scratch)) {
      ++compact;
      compactWork += (double)b.active * (double)b.active;
    }
  }
}

// Tiles at least 1 x 1 and no taller than m, and the column strips they
// make.
void shapeStrips(SharedStrips& s, const NormalTiling& tiling, int64_t m) {
  s.tileRows = tiling.tileRows > 0 ? (tiling.tileRows < m ? tiling.tileRows : m) : 1;
  if (s.tileRows < 1) s.tileRows = 1;
  s.tileCols = tiling.tileCols > 0 ? tiling.tileCols : 1;
  s.strips = (m + s.tileCols - 1) / s.tileCols;
  s.next = 0;
}

// Sparse AAT: the groups of strips each block may change (TileWork::acts):
// a block of all eight terms every strip, one of term 1 alone those whose
// columns hold entries of its AAT_k, so that the strips pass over the others
// without reading them (most blocks of one entry of a sparse A hold entries
// in few columns).
mxArray* actingBlocks(SharedStrips& s, int64_t m) {
  const TileWork& w = s.work;
  mxArray* array = mxCreateDoubleMatrix((size_t)w.p, 1, mxREAL);
  uint64_t* acts = (uint64_t*)(void*)mxGetPr(array);
  for (int64_t k = 0; k < w.p; ++k) {
    const TileBlock& b = w.blocks[k];
    if (b.allTerms) {
      acts[k] = ~(uint64_t)0;
      continue;
    }
    uint64_t bits = 0;
    for (int64_t strip = 0; strip < s.strips; ++strip) {
      const int64_t j0 = strip * s.tileCols, j1 = j0 + s.tileCols < m ? j0 + s.tileCols : m;
      if (w.jc[b.aatColumn + j0] != w.jc[b.aatColumn + j1])
        bits |= (uint64_t)1 << stripGroup(strip, s.strips);
    }
    acts[k] = bits;
  }
  s.work.acts = acts;
  return array;
}

// Runs the strips on threads with their scratch: the cursors into sparse
// AAT's columns when tiles are cut within a column.
void runStripsWithScratch(SharedStrips& s, int64_t threads, int64_t m, int64_t p) {
  mxArray* cursorArray = nullptr;
  s.cursors = nullptr;
  if (s.work.ir && s.tileRows < m) {
    const size_t count = (size_t)threads * (size_t)p * (size_t)s.tileCols;
    const size_t doubles = (count * sizeof(mwIndex) + sizeof(double) - 1) / sizeof(double);
    cursorArray = mxCreateDoubleMatrix(doubles, 1, mxREAL);
    s.cursors = (mwIndex*)(void*)mxGetPr(cursorArray);
  }
  {
    // More than one thread: the BLAS's idle threads ended first, so that
    // they do not spin on the cores these take (host/blas_threads.h).
    BlasThreads blas(0, threads > 1);
    runStrips(s, threads);
  }
  if (cursorArray) mxDestroyArray(cursorArray);
}

}  // namespace

mxArray* accumulateNormalMatrix(const SparseMatrixView& A, const SparseMatrixView& AAT,
                                const double* x, const double* z, int64_t m, const double* blk,
                                int64_t p, size_t e, const NormalTiling& tiling) {
  const size_t mm = (size_t)m;
  const bool sparseAAT = AAT.ir != nullptr;
  mxArray* table = mxCreateDoubleMatrix(kBlockDoubles, (mwSize)p, mxREAL);
  TileBlock* blocks = (TileBlock*)(void*)mxGetPr(table);
  const BlockCounts counts = tabulateBlocks(blocks, A, AAT, x, z, m, blk, p);

  // w_x, w_z and, for sparse A, a0 of every block of all eight terms.
  const int64_t perBlock = A.ir ? 3 : 2;
  const int64_t general = counts.general;
  mxArray* vectors =
      general ? mxCreateDoubleMatrix(mm, (mwSize)(perBlock * general), mxREAL) : nullptr;
  mxArray* compactScratch =
      general ? mxCreateDoubleMatrix((mwSize)(4 * (m / 2 + 1)), 1, mxREAL) : nullptr;
  ProductScratch h = {nullptr, nullptr, nullptr};
  if (counts.wide) {
    h.blockA = mxCreateDoubleMatrix(mm, (mwSize)counts.widest, mxREAL);
    h.xTail = mxCreateDoubleMatrix((mwSize)counts.widest, 1, mxREAL);
    h.zTail = mxCreateDoubleMatrix((mwSize)counts.widest, 1, mxREAL);
  }
  int64_t compact = 0;
  double compactWork = 0.0;
  allBlockVectors(blocks, A, x, z, m, blk, p, e, vectors ? mxGetPr(vectors) : nullptr,
                  compactScratch ? mxGetPr(compactScratch) : nullptr, h, compact, compactWork);
  if (compactScratch) mxDestroyArray(compactScratch);
  if (counts.wide) {
    mxDestroyArray(h.blockA);
    mxDestroyArray(h.xTail);
    mxDestroyArray(h.zTail);
  }

  mxArray* output = mxCreateUninitNumericMatrix(mm, mm, mxDOUBLE_CLASS, mxREAL);
  SharedStrips s;
  s.work = TileWork{mxGetPr(output), m, blocks, p, AAT.jc, AAT.ir, AAT.pr, nullptr};
  if (!sparseAAT) s.work.jc = s.work.ir = nullptr;
  // Blocks that take all eight terms on every entry.
  const int64_t full = general - compact;
  shapeStrips(s, tiling, m);
  mxArray* acts = sparseAAT ? actingBlocks(s, m) : nullptr;
  const int64_t threads = threadCount(tiling, AAT, m, p, full, compactWork, s.strips);
  s.version = tiling.vectors;
  runStripsWithScratch(s, threads, m, p);
  if (acts) mxDestroyArray(acts);
  if (vectors) mxDestroyArray(vectors);
  mxDestroyArray(table);
  return output;
}
