// M = neqmat(A, AAT, x, z, blk): M = sum_k A_k * inv(L(z_k)) * L(x_k) * A_k',
// A_k the k-th column block of A, AAT_k = A_k * A_k' supplied by the caller
// as the k-th m x m block of AAT.
//
// With a0 the first column of A_k, w_z = A_k*[0; z1], w_x = A_k*[0; x1],
// s = z1'z1, t = z1'x1, r = x0/z0 and eta = 1/(z0^2 - s), one block adds
//   r*AAT_k + (s*r - t)*eta*a0*a0' + (s/z0)*eta*a0*w_x' + (a0*w_x' + w_x*a0')/z0
//   + (eta*t/z0)*w_z*a0' - x0*eta*(w_z*a0' + a0*w_z') - eta*w_z*w_x' + r*eta*w_z*w_z'.
// Every matrix and vector product comes from the host. Once a block's products
// are in hand, all its terms reach the output in one pass over the m*m
// entries, each entry taking the same additions in the same order as term by
// term; the products are destroyed after that pass, so memory does not grow
// with the number of blocks.
#include <string.h>

#include "host/views.h"

namespace {

const char* const kCommand = "neqmat";

// A block's terms for the passes that add them to out: the m x m products
// (P = a0*a0', K = a0*w_x', L = w_z*a0', W = w_z*w_x', Q = w_z*w_z'), AAT_k
// when dense, and the coefficients of the eight terms. A pass adds the terms
// of the products it is given; a product not in hand is null.
struct BlockTerms {
  const double* aat;
  const double* P;
  const double* K;
  const double* L;
  const double* W;
  const double* Q;
  double c[8];  // coefficients of terms 1 to 8
};

// Which terms one pass adds (template flags).
enum : unsigned {
  termAAT = 1u,  // term 1, dense AAT only (sparse AAT is added entry by entry)
  termP = 2u,    // term 2
  termK = 4u,    // terms 3 and 4
  termL = 8u,    // terms 5 and 6
  termW = 16u,   // term 7
  termQ = 32u,   // term 8
  termsOfProducts = termP | termK | termL | termW | termQ,
};

// The five products of a block are taken together, and all terms added in
// one pass, when they fit in this many bytes; larger ones are taken one at a
// time, each added in a pass of its own and destroyed before the next is
// asked for, so that the host reuses its memory while it is still in cache.
// Either way every entry receives the same additions in the same order.
const size_t kOnePassBytes = (size_t)2 << 20;

// Passes with K or L need transposed entries. Up to kPanelRows rows the
// columns are taken whole, kPanel at a time, with the panel's rows of K and L
// copied into contiguous scratch first (long runs down the columns for the
// input AAT_k; K and L are small enough then to stay in cache). Larger ones
// are taken in square tiles, a tile above the diagonal together with its
// mirror tile below it: the two hold each other's transposed entries, so
// every array is read once.
const size_t kPanelRows = 256;
const size_t kPanel = 8;
const size_t kTile = 32;

// One entry's additions, in this order: + AAT_k*c1, + P*c2, + K*c3,
// + (K + K')*c4, + L*c5, - (L + L')*c6, - W*c7, + Q*c8, each only when its
// flag is among the pass's terms. kSym and lSym are the symmetrized
// entries. T is a double or a pair of doubles: a pair takes the same IEEE
// operations on each of its two doubles.
template <typename T, unsigned terms>
inline T updatedEntry(T o, T aat, T p, T k, T kSym, T l, T lSym, T w, T q, const T* c) {
  if (terms & termAAT) o = aat * c[0] + o;
  if (terms & termP) o = p * c[1] + o;
  if (terms & termK) {
    o = k * c[2] + o;
    o = kSym * c[3] + o;
  }
  if (terms & termL) {
    o = l * c[4] + o;
    o = o - lSym * c[5];
  }
  if (terms & termW) o = o - w * c[6];
  if (terms & termQ) o = q * c[7] + o;
  return o;
}

#if defined(__GNUC__)
typedef double Pair __attribute__((vector_size(16)));
inline Pair loadPair(const double* p) {
  Pair v;
  memcpy(&v, p, sizeof v);
  return v;
}
#endif

// A run of n consecutive entries of one column, starting at entry index at:
// o, aat and the products at the entries themselves, kMirror and lMirror at
// their transposed positions. A symmetrized entry is the sum of the entry
// above the diagonal and the one below it, in that order, whichever of the
// two it is: aboveDiagonal tells which this run holds (the diagonal counts
// as above; its entry is then added to itself, which is the entry times 2).
// Coefficients of the eight terms, single and in pairs.
struct Coefficients {
  double c[8];
#if defined(__GNUC__)
  Pair pairs[8];
#endif
};

template <unsigned terms, bool aboveDiagonal>
void updateRun(double* o, const BlockTerms& t, size_t at, const double* kMirror,
               const double* lMirror, size_t n, const Coefficients& coefficients) {
  const double* c = coefficients.c;
  const double* A = (terms & termAAT) ? t.aat + at : nullptr;
  const double* P = (terms & termP) ? t.P + at : nullptr;
  const double* K = (terms & termK) ? t.K + at : nullptr;
  const double* L = (terms & termL) ? t.L + at : nullptr;
  const double* W = (terms & termW) ? t.W + at : nullptr;
  const double* Q = (terms & termQ) ? t.Q + at : nullptr;
  size_t i = 0;
#if defined(__GNUC__)
  const Pair zero = {0.0, 0.0};
  const Pair* cp = coefficients.pairs;
  for (; i + 2 <= n; i += 2) {
    Pair k = zero, km = zero, l = zero, lm = zero;
    if (terms & termK) {
      k = loadPair(K + i);
      km = loadPair(kMirror + i);
    }
    if (terms & termL) {
      l = loadPair(L + i);
      lm = loadPair(lMirror + i);
    }
    const Pair r = updatedEntry<Pair, terms>(
        loadPair(o + i), (terms & termAAT) ? loadPair(A + i) : zero,
        (terms & termP) ? loadPair(P + i) : zero, k, aboveDiagonal ? k + km : km + k, l,
        aboveDiagonal ? l + lm : lm + l, (terms & termW) ? loadPair(W + i) : zero,
        (terms & termQ) ? loadPair(Q + i) : zero, cp);
    memcpy(o + i, &r, sizeof r);
  }
#endif
  for (; i < n; ++i) {
    const double k = (terms & termK) ? K[i] : 0.0, km = (terms & termK) ? kMirror[i] : 0.0;
    const double l = (terms & termL) ? L[i] : 0.0, lm = (terms & termL) ? lMirror[i] : 0.0;
    o[i] = updatedEntry<double, terms>(
        o[i], (terms & termAAT) ? A[i] : 0.0, (terms & termP) ? P[i] : 0.0, k,
        aboveDiagonal ? k + km : km + k, l, aboveDiagonal ? l + lm : lm + l,
        (terms & termW) ? W[i] : 0.0, (terms & termQ) ? Q[i] : 0.0, c);
  }
}

// mirror[(i - i0) + (j - j0)*kTile] = P(j, i) for the tile of rows i0 ... i1 - 1
// and columns j0 ... j1 - 1.
void copyMirror(double* mirror, const double* P, size_t m, size_t i0, size_t i1, size_t j0,
                size_t j1) {
  for (size_t i = i0; i < i1; ++i)
    for (size_t j = j0; j < j1; ++j) mirror[(i - i0) + (j - j0) * kTile] = P[j + i * m];
}

// The tile of rows i0 ... i1 - 1 and columns j0 ... j1 - 1, its transposed
// entries of K and L in kMirror and lMirror.
template <unsigned terms>
void updateTile(double* out, const BlockTerms& t, size_t m, size_t i0, size_t i1, size_t j0,
                size_t j1, const double* kMirror, const double* lMirror, const Coefficients& c) {
  for (size_t j = j0; j < j1; ++j) {
    const size_t column = j * m;
    const double* km = kMirror + (j - j0) * kTile;
    const double* lm = lMirror + (j - j0) * kTile;
    // Rows i0 ... split - 1 lie on or above the diagonal, the rest below.
    const size_t split = j + 1 < i0 ? i0 : (j + 1 > i1 ? i1 : j + 1);
    const size_t above = split - i0;
    updateRun<terms, true>(out + column + i0, t, column + i0, km, lm, above, c);
    updateRun<terms, false>(out + column + split, t, column + split, km + above, lm + above,
                            i1 - split, c);
  }
}

// Adds the given terms of one block to every entry of out in one pass.
template <unsigned terms>
void addTerms(double* out, const BlockTerms& t, size_t m) {
  Coefficients c;
  for (int e = 0; e < 8; ++e) {
    c.c[e] = t.c[e];
#if defined(__GNUC__)
    c.pairs[e] = Pair{t.c[e], t.c[e]};
#endif
  }
  if (!(terms & (termK | termL))) {
    // No transposed entries needed: one run over all entries in storage order.
    updateRun<terms, true>(out, t, 0, nullptr, nullptr, m * m, c);
    return;
  }
  if (m <= kPanelRows) {
    double kRows[kPanelRows * kPanel], lRows[kPanelRows * kPanel];
    for (size_t j0 = 0; j0 < m; j0 += kPanel) {
      const size_t j1 = j0 + kPanel < m ? j0 + kPanel : m;
      // kRows[i + (j - j0)*m] = K(j, i), likewise for L.
      for (size_t i = 0; i < m; ++i)
        for (size_t j = j0; j < j1; ++j) {
          if (terms & termK) kRows[i + (j - j0) * m] = t.K[j + i * m];
          if (terms & termL) lRows[i + (j - j0) * m] = t.L[j + i * m];
        }
      for (size_t j = j0; j < j1; ++j) {
        const size_t column = j * m;
        const double* km = kRows + (j - j0) * m;
        const double* lm = lRows + (j - j0) * m;
        // Rows 0 ... j lie on or above the diagonal, the rest below.
        updateRun<terms, true>(out + column, t, column, km, lm, j + 1, c);
        updateRun<terms, false>(out + column + j + 1, t, column + j + 1, km + j + 1, lm + j + 1,
                                m - j - 1, c);
      }
    }
    return;
  }
  double kUpper[kTile * kTile], lUpper[kTile * kTile], kLower[kTile * kTile], lLower[kTile * kTile];
  for (size_t j0 = 0; j0 < m; j0 += kTile) {
    const size_t j1 = j0 + kTile < m ? j0 + kTile : m;
    for (size_t i0 = 0; i0 <= j0; i0 += kTile) {
      const size_t i1 = i0 + kTile < m ? i0 + kTile : m;
      // The tile (i0, j0) and, off the diagonal, its mirror (j0, i0).
      if (terms & termK) copyMirror(kUpper, t.K, m, i0, i1, j0, j1);
      if (terms & termL) copyMirror(lUpper, t.L, m, i0, i1, j0, j1);
      updateTile<terms>(out, t, m, i0, i1, j0, j1, kUpper, lUpper, c);
      if (i0 == j0) continue;
      if (terms & termK) copyMirror(kLower, t.K, m, j0, j1, i0, i1);
      if (terms & termL) copyMirror(lLower, t.L, m, j0, j1, i0, i1);
      updateTile<terms>(out, t, m, j0, j1, i0, i1, kLower, lLower, c);
    }
  }
}

// The host product a*b, a rows x cols array; the caller destroys the result.
mxArray* hostProduct(mxArray* a, mxArray* b, size_t rows, size_t cols) {
  return checkedHostCall(kCommand, CK_HOST_PRODUCT, a, b, rows, cols);
}

// The single value of the host product a*b.
double hostScalarProduct(mxArray* a, mxArray* b) {
  mxArray* result = hostProduct(a, b, 1, 1);
  double value = mxGetPr(result)[0];
  mxDestroyArray(result);
  return value;
}

// Adds the m x m block contributions of every cone block into out (m x m,
// zero on entry). A and AAT are sparse exactly when their index arrays are
// present; e is the byte size of one value.
void accumulateNormalMatrix(double* out, const SparseMatrixView& A, const SparseMatrixView& AAT,
                            const double* x, const double* z, int64_t m, const double* blk,
                            int64_t p, int32_t nMax, size_t e) {
  const size_t mm = (size_t)m;
  const bool onePass = 5 * mm * mm * sizeof(double) <= kOnePassBytes;
  mxArray* blockA = mxCreateDoubleMatrix(mm, (mwSize)nMax, mxREAL);
  mxArray* firstCol = mxCreateDoubleMatrix(mm, 1, mxREAL);
  mxArray* mRow = mxCreateDoubleMatrix(1, mm, mxREAL);
  mxArray* mCol = mxCreateDoubleMatrix(mm, 1, mxREAL);
  mxArray* xTail = mxCreateDoubleMatrix((mwSize)nMax, 1, mxREAL);
  mxArray* zTail = mxCreateDoubleMatrix((mwSize)nMax, 1, mxREAL);
  double* blockAData = mxGetPr(blockA);
  double* firstColData = mxGetPr(firstCol);
  double* mRowData = mxGetPr(mRow);
  double* mColData = mxGetPr(mCol);
  double* xTailData = mxGetPr(xTail);
  double* zTailData = mxGetPr(zTail);

  const bool sparseA = A.ir != nullptr;
  const bool sparseAAT = AAT.ir != nullptr;
  size_t aPos = 0, tPos = 0;  // value positions in A and AAT
  int64_t cA = 0, cT = 0;     // column counters of sparse A and AAT
  for (int64_t k = 0; k < p; ++k) {
    const int32_t nk = blockSize(blk[k]);
    const size_t nkm = (size_t)nk * mm;

    // A_k into blockA; sparse A is expanded for the block's columns only.
    if (sparseA) {
      memset(blockAData, 0, nkm * e);
      for (int32_t j = 0; j < nk; ++j) {
        double* column = blockAData + (size_t)j * mm;
        for (mwIndex q = A.jc[cA + j]; q < A.jc[cA + j + 1]; ++q) column[A.ir[q]] = A.pr[aPos++];
      }
      cA += nk;
    } else {
      memcpy(blockAData, A.pr + aPos, nkm * e);
    }
    mxSetM(blockA, mm);
    mxSetN(blockA, (mwSize)nk);
    memcpy(firstColData, blockAData, mm * e);

    memcpy(zTailData, z, (size_t)nk * e);
    const double z0 = zTailData[0];
    zTailData[0] = 0.0;
    const double rho = 1.0 / z0;
    memcpy(xTailData, zTailData, (size_t)nk * e);
    mxSetM(zTail, 1);
    mxSetN(zTail, (mwSize)nk);
    mxSetM(xTail, (mwSize)nk);
    mxSetN(xTail, 1);
    const double sigma = hostScalarProduct(zTail, xTail);
    const double eta = 1.0 / (z0 * z0 - sigma);
    memcpy(xTailData, x, (size_t)nk * e);
    const double x0 = xTailData[0];
    xTailData[0] = 0.0;
    const double tau = hostScalarProduct(zTail, xTail);
    const double r = rho * x0;

    // Sparse AAT takes its term 1 entry by entry first; the passes add the
    // rest (and term 1 of a dense AAT, with term 2).
    BlockTerms t;
    t.aat = nullptr;
    t.P = t.K = t.L = t.W = t.Q = nullptr;
    t.c[0] = r;
    t.c[1] = (sigma * r - tau) * eta;
    t.c[2] = (sigma * rho) * eta;
    t.c[3] = rho;
    t.c[4] = (rho * eta) * tau;
    t.c[5] = x0 * eta;
    t.c[6] = eta;
    t.c[7] = r * eta;
    if (sparseAAT) {
      for (size_t j = 0; j < mm; ++j) {
        double* column = out + j * mm;
        for (mwIndex q = AAT.jc[cT + (int64_t)j]; q < AAT.jc[cT + (int64_t)j + 1]; ++q) {
          column[AAT.ir[q]] = AAT.pr[tPos] * r + column[AAT.ir[q]];
          ++tPos;
        }
      }
      cT += m;
    } else {
      t.aat = AAT.pr + tPos;
    }

    // P = a0*a0'.
    mxSetM(firstCol, mm);
    mxSetN(firstCol, 1);
    memcpy(mRowData, firstColData, mm * e);
    mxArray* P = hostProduct(firstCol, mRow, mm, mm);
    t.P = mxGetPr(P);
    if (!onePass) {
      if (t.aat)
        addTerms<termAAT | termP>(out, t, mm);
      else
        addTerms<termP>(out, t, mm);
      mxDestroyArray(P);
    }

    // w_z into mCol, w_x' into mRow.
    mxSetM(zTail, (mwSize)nk);
    mxSetN(zTail, 1);
    mxArray* w = hostProduct(blockA, zTail, mm, 1);
    memcpy(mColData, mxGetPr(w), mm * e);
    mxDestroyArray(w);
    w = hostProduct(blockA, xTail, mm, 1);
    memcpy(mRowData, mxGetPr(w), mm * e);
    mxDestroyArray(w);

    // K = a0*w_x', L = w_z*a0', W = w_z*w_x', Q = w_z*w_z'.
    mxArray* K = hostProduct(firstCol, mRow, mm, mm);
    t.K = mxGetPr(K);
    if (!onePass) {
      addTerms<termK>(out, t, mm);
      mxDestroyArray(K);
    }
    mxSetM(firstCol, 1);
    mxSetN(firstCol, mm);
    mxArray* L = hostProduct(mCol, firstCol, mm, mm);
    t.L = mxGetPr(L);
    if (!onePass) {
      addTerms<termL>(out, t, mm);
      mxDestroyArray(L);
    }
    mxArray* W = hostProduct(mCol, mRow, mm, mm);
    t.W = mxGetPr(W);
    if (!onePass) {
      addTerms<termW>(out, t, mm);
      mxDestroyArray(W);
    }
    memcpy(firstColData, mColData, mm * e);
    mxArray* Q = hostProduct(mCol, firstCol, mm, mm);
    t.Q = mxGetPr(Q);
    if (!onePass) {
      addTerms<termQ>(out, t, mm);
      mxDestroyArray(Q);
    } else {
      if (t.aat)
        addTerms<termAAT | termsOfProducts>(out, t, mm);
      else
        addTerms<termsOfProducts>(out, t, mm);
      mxDestroyArray(P);
      mxDestroyArray(K);
      mxDestroyArray(L);
      mxDestroyArray(W);
      mxDestroyArray(Q);
    }

    if (!sparseA) aPos += nkm;
    if (!sparseAAT) tPos += mm * mm;
    x += nk;
    z += nk;
  }
  mxDestroyArray(blockA);
  mxDestroyArray(firstCol);
  mxDestroyArray(mRow);
  mxDestroyArray(mCol);
  mxDestroyArray(xTail);
  mxDestroyArray(zTail);
}

}  // namespace

extern "C" void mexFunction(int nlhs, mxArray* plhs[], int nrhs, const mxArray* prhs[]) {
  if (nrhs != 5) return failCount(kCommand, "five input arguments.");
  if (nlhs != 1) return failCount(kCommand, "one output argument.");
  const mxArray* A = prhs[0];
  const mxArray* AAT = prhs[1];
  const mxArray* x = prhs[2];
  const mxArray* z = prhs[3];
  const mxArray* blk = prhs[4];

  const int64_t m = (int64_t)mxGetM(A), n = (int64_t)mxGetN(A);
  if (m == 0 || n == 0) return failWith(kCommand, "A is empty.");
  if (n < 2) return failWith(kCommand, "vectors must have length at least two.");
  if ((int64_t)mxGetN(x) != 1) return failWith(kCommand, "x must a column vector.");
  if ((int64_t)mxGetM(x) != n)
    return failWith(kCommand, "dimension of x is incompatible with size of A.");
  if (mxIsSparse(x)) return failWith(kCommand, "x must be full.");
  if ((int64_t)mxGetN(z) != 1) return failWith(kCommand, "z must a column vector.");
  if ((int64_t)mxGetM(z) != n)
    return failWith(kCommand, "dimension of z is incompatible with size of A.");
  if (mxIsSparse(z)) return failWith(kCommand, "z must be full.");
  const int64_t p = largerDimension(blk);
  if (p < 1) return failWith(kCommand, "block structure vector is empty.");
  int64_t aatColumns;
  if (__builtin_mul_overflow(m, p, &aatColumns) || (int64_t)mxGetN(AAT) != aatColumns ||
      (int64_t)mxGetM(AAT) != m)
    return failWith(kCommand, "AAT has wrong dimensions.");
  BlockStructure b = readBlockStructure(blk);
  if (b.readProblem) return failWith(kCommand, b.readProblem);
  if (b.sum != n) return failWith(kCommand, "block structure is incompatible with length of x.");
  // Past the fixed tests: what the computation itself needs.
  if (b.minSize < 1) return failWith(kCommand, "block sizes must be at least one.");
  if (!mxIsDouble(A)) return failWith(kCommand, "A must be double.");
  if (!mxIsDouble(AAT)) return failWith(kCommand, "AAT must be double.");
  if (!mxIsDouble(x)) return failWith(kCommand, "x must be double.");
  if (!mxIsDouble(z)) return failWith(kCommand, "z must be double.");
  const SparseMatrixView aView = storageView(A);
  const SparseMatrixView aatView = storageView(AAT);
  if (aView.ir && !wellFormedPattern(aView))
    return failWith(kCommand, "A has an invalid sparse pattern.");
  if (aatView.ir && !wellFormedPattern(aatView))
    return failWith(kCommand, "AAT has an invalid sparse pattern.");

  const size_t e = mxGetElementSize(x);
  plhs[0] = mxCreateDoubleMatrix((mwSize)m, (mwSize)m, mxREAL);
  accumulateNormalMatrix(mxGetPr(plhs[0]), aView, aatView, mxGetPr(x), mxGetPr(z), m, b.data, p,
                         b.maxSize, e);
}
