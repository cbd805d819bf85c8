// M = neqmat(A, AAT, x, z, blk): M = sum_k A_k * inv(L(z_k)) * L(x_k) * A_k',
// A_k the k-th column block of A, AAT_k = A_k * A_k' supplied by the caller
// as the k-th m x m block of AAT.
//
// With a0 the first column of A_k, w_z = A_k*[0; z1], w_x = A_k*[0; x1],
// s = z1'z1, t = z1'x1, r = x0/z0 and eta = 1/(z0^2 - s), one block adds
//   r*AAT_k + (s*r - t)*eta*a0*a0' + (s/z0)*eta*a0*w_x' + (a0*w_x' + w_x*a0')/z0
//   + (eta*t/z0)*w_z*a0' - x0*eta*(w_z*a0' + a0*w_z') - eta*w_z*w_x' + r*eta*w_z*w_z'.
// Every matrix and vector product comes from the host. Each product result is
// destroyed once it has been added, so memory does not grow with the number
// of blocks.
#include <string.h>

#include "host/views.h"

namespace {

const char* const kCommand = "neqmat";

// out += c * P over the m*m values, in storage order.
void addScaled(double* out, const double* P, double c, size_t count) {
  for (size_t i = 0; i < count; ++i) out[i] = P[i] * c + out[i];
}

// out -= c * P over the m*m values, in storage order.
void subtractScaled(double* out, const double* P, double c, size_t count) {
  for (size_t i = 0; i < count; ++i) out[i] = out[i] - P[i] * c;
}

// P becomes P + P' in place (P is m x m).
void symmetrize(double* P, size_t m) {
  for (size_t i = 0; i < m; ++i) {
    P[i + i * m] = P[i + i * m] * 2.0;
    for (size_t j = i + 1; j < m; ++j) {
      double s = P[i + j * m] + P[j + i * m];
      P[i + j * m] = s;
      P[j + i * m] = s;
    }
  }
}

// The host product a*b; the caller destroys the result.
mxArray* hostProduct(mxArray* a, mxArray* b) {
  mxArray* operands[2] = {a, b};
  mxArray* result = nullptr;
  mexCallMATLAB(1, &result, 2, operands, CK_HOST_PRODUCT);
  return result;
}

// The single value of the host product a*b.
double hostScalarProduct(mxArray* a, mxArray* b) {
  mxArray* result = hostProduct(a, b);
  double value = mxGetPr(result)[0];
  mxDestroyArray(result);
  return value;
}

// Adds (or subtracts) the product a*b with coefficient c, then frees it.
void addProduct(double* out, mxArray* a, mxArray* b, double c, size_t count) {
  mxArray* result = hostProduct(a, b);
  addScaled(out, mxGetPr(result), c, count);
  mxDestroyArray(result);
}

void subtractProduct(double* out, mxArray* a, mxArray* b, double c, size_t count) {
  mxArray* result = hostProduct(a, b);
  subtractScaled(out, mxGetPr(result), c, count);
  mxDestroyArray(result);
}

// Adds the m x m block contributions of every cone block into out (m x m,
// zero on entry). A and AAT are sparse exactly when their index arrays are
// present; e is the byte size of one value.
void accumulateNormalMatrix(double* out, const SparseMatrixView& A, const SparseMatrixView& AAT,
                            const double* x, const double* z, int64_t m, const double* blk,
                            int64_t p, int32_t nMax, size_t e) {
  const size_t mm = (size_t)m;
  const size_t count = mm * mm;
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

    // Term 1: r * AAT_k, sparse AAT entry by entry.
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
      addScaled(out, AAT.pr + tPos, r, count);
    }

    // Term 2: a0*a0'.
    mxSetM(firstCol, mm);
    mxSetN(firstCol, 1);
    memcpy(mRowData, firstColData, mm * e);
    addProduct(out, firstCol, mRow, (sigma * r - tau) * eta, count);

    // w_z into mCol, w_x' into mRow.
    mxSetM(zTail, (mwSize)nk);
    mxSetN(zTail, 1);
    mxArray* w = hostProduct(blockA, zTail);
    memcpy(mColData, mxGetPr(w), mm * e);
    mxDestroyArray(w);
    w = hostProduct(blockA, xTail);
    memcpy(mRowData, mxGetPr(w), mm * e);
    mxDestroyArray(w);

    // Terms 3 and 4: a0*w_x', then a0*w_x' + w_x*a0'.
    mxArray* K = hostProduct(firstCol, mRow);
    double* KData = mxGetPr(K);
    addScaled(out, KData, (sigma * rho) * eta, count);
    symmetrize(KData, mm);
    addScaled(out, KData, rho, count);
    mxDestroyArray(K);

    // Terms 5 and 6: w_z*a0', then w_z*a0' + a0*w_z'.
    mxSetM(firstCol, 1);
    mxSetN(firstCol, mm);
    mxArray* L = hostProduct(mCol, firstCol);
    double* LData = mxGetPr(L);
    addScaled(out, LData, (rho * eta) * tau, count);
    symmetrize(LData, mm);
    subtractScaled(out, LData, x0 * eta, count);
    mxDestroyArray(L);

    // Term 7: w_z*w_x'.
    subtractProduct(out, mCol, mRow, eta, count);

    // Term 8: w_z*w_z'.
    memcpy(firstColData, mColData, mm * e);
    addProduct(out, mCol, firstCol, r * eta, count);

    if (!sparseA) aPos += nkm;
    if (!sparseAAT) tPos += count;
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

// True when the compressed-column arrays of a sparse matrix are those of a
// well-formed one over its first cols columns: starting at 0, never
// decreasing, row indices within 0 ... m-1 and strictly ascending in each
// column. The accumulation writes at the row indices, so nothing else is
// safe to use.
bool wellFormedSparse(const SparseMatrixView& s, int64_t cols) {
  if (s.jc[0] != 0) return false;
  for (int64_t c = 0; c < cols; ++c) {
    if (s.jc[c + 1] < s.jc[c]) return false;
    int64_t previous = -1;
    for (mwIndex q = s.jc[c]; q < s.jc[c + 1]; ++q) {
      int64_t row = (int64_t)s.ir[q];
      if (row <= previous || row >= s.m) return false;
      previous = row;
    }
  }
  return true;
}

}  // namespace

extern "C" void mexFunction(int nlhs, mxArray* plhs[], int nrhs, const mxArray* prhs[]) {
  if (nrhs != 5) {
    mexErrMsgTxt("neqmat requires five input arguments.");
    return;
  }
  if (nlhs != 1) {
    mexErrMsgTxt("neqmat requires one output argument.");
    return;
  }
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
  if (aView.ir && !wellFormedSparse(aView, n))
    return failWith(kCommand, "A has an invalid sparse pattern.");
  if (aatView.ir && !wellFormedSparse(aatView, aatColumns))
    return failWith(kCommand, "AAT has an invalid sparse pattern.");

  const size_t e = mxGetElementSize(x);
  plhs[0] = mxCreateDoubleMatrix((mwSize)m, (mwSize)m, mxREAL);
  accumulateNormalMatrix(mxGetPr(plhs[0]), aView, aatView, mxGetPr(x), mxGetPr(z), m, b.data, p,
                         b.maxSize, e);
}
