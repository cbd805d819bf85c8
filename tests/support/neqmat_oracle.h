// The neqmat result computed the long way, as the yardstick of the tests and
// of the benchmark's check: per block the scalars, five m x m host products
// and eight passes over the output, one per term, K and L symmetrized in
// place. A command of its own for the substitute host (same arguments as
// neqmat, no argument checks); each product result is destroyed once added.
#ifndef CONEKERNELS_TESTS_NEQMAT_ORACLE_H
#define CONEKERNELS_TESTS_NEQMAT_ORACLE_H

#include <string.h>

#include "host/views.h"

namespace oracle {

inline void addTerm(double* out, const double* P, double c, size_t count) {
  for (size_t i = 0; i < count; ++i) out[i] = P[i] * c + out[i];
}

inline void subtractTerm(double* out, const double* P, double c, size_t count) {
  for (size_t i = 0; i < count; ++i) out[i] = out[i] - P[i] * c;
}

// P + P' in place: the diagonal doubled, each pair (i, j), i < j, set to
// P(i, j) + P(j, i).
inline void symmetrize(double* P, size_t m) {
  for (size_t i = 0; i < m; ++i) {
    P[i + i * m] = P[i + i * m] * 2.0;
    for (size_t j = i + 1; j < m; ++j) {
      const double s = P[i + j * m] + P[j + i * m];
      P[i + j * m] = s;
      P[j + i * m] = s;
    }
  }
}

inline mxArray* product(mxArray* a, mxArray* b) {
  mxArray* operands[2] = {a, b};
  mxArray* r = nullptr;
  mexCallMATLAB(1, &r, 2, operands, CK_HOST_PRODUCT);
  return r;
}

inline double scalarProduct(mxArray* a, mxArray* b) {
  mxArray* r = product(a, b);
  const double v = mxGetPr(r)[0];
  mxDestroyArray(r);
  return v;
}

// out += P*c (or -= when subtract), then P destroyed.
inline void addProduct(double* out, mxArray* P, double c, size_t count, bool subtract = false) {
  if (subtract)
    subtractTerm(out, mxGetPr(P), c, count);
  else
    addTerm(out, mxGetPr(P), c, count);
  mxDestroyArray(P);
}

inline void neqmatEightPasses(int, mxArray* plhs[], int, const mxArray* prhs[]) {
  const SparseMatrixView A = storageView(prhs[0]);
  const SparseMatrixView AAT = storageView(prhs[1]);
  const double* x = mxGetPr(prhs[2]);
  const double* z = mxGetPr(prhs[3]);
  const BlockStructure b = readBlockStructure(prhs[4]);
  const size_t m = (size_t)A.m, count = m * m, e = sizeof(double);
  plhs[0] = mxCreateDoubleMatrix(m, m, mxREAL);
  double* out = mxGetPr(plhs[0]);
  const size_t nMax = (size_t)b.maxSize;
  mxArray* blockA = mxCreateDoubleMatrix(m, nMax, mxREAL);
  mxArray* firstCol = mxCreateDoubleMatrix(m, 1, mxREAL);
  mxArray* mRow = mxCreateDoubleMatrix(1, m, mxREAL);
  mxArray* mCol = mxCreateDoubleMatrix(m, 1, mxREAL);
  mxArray* xTail = mxCreateDoubleMatrix(nMax, 1, mxREAL);
  mxArray* zTail = mxCreateDoubleMatrix(nMax, 1, mxREAL);
  double *bA = mxGetPr(blockA), *fc = mxGetPr(firstCol), *mr = mxGetPr(mRow);
  double *mc = mxGetPr(mCol), *xt = mxGetPr(xTail), *zt = mxGetPr(zTail);
  size_t aPos = 0, tPos = 0;
  int64_t cA = 0, cT = 0;
  for (int64_t k = 0; k < b.count; ++k) {
    const size_t nk = (size_t)blockSize(b.data[k]);
    if (A.ir) {
      memset(bA, 0, nk * m * e);
      for (size_t j = 0; j < nk; ++j)
        for (mwIndex q = A.jc[cA + (int64_t)j]; q < A.jc[cA + (int64_t)j + 1]; ++q)
          bA[(size_t)A.ir[q] + j * m] = A.pr[aPos++];
      cA += (int64_t)nk;
    } else {
      memcpy(bA, A.pr + aPos, nk * m * e);
    }
    mxSetM(blockA, m);
    mxSetN(blockA, nk);
    memcpy(fc, bA, m * e);
    memcpy(zt, z, nk * e);
    const double z0 = zt[0];
    zt[0] = 0.0;
    const double rho = 1.0 / z0;
    memcpy(xt, zt, nk * e);
    mxSetM(zTail, 1);
    mxSetN(zTail, nk);
    mxSetM(xTail, nk);
    mxSetN(xTail, 1);
    const double sigma = scalarProduct(zTail, xTail);
    const double eta = 1.0 / (z0 * z0 - sigma);
    memcpy(xt, x, nk * e);
    const double x0 = xt[0];
    xt[0] = 0.0;
    const double tau = scalarProduct(zTail, xTail);
    const double r = rho * x0;
    // Term 1.
    if (AAT.ir) {
      for (size_t j = 0; j < m; ++j)
        for (mwIndex q = AAT.jc[cT + (int64_t)j]; q < AAT.jc[cT + (int64_t)j + 1]; ++q) {
          double& o = out[(size_t)AAT.ir[q] + j * m];
          o = AAT.pr[tPos++] * r + o;
        }
      cT += (int64_t)m;
    } else {
      addTerm(out, AAT.pr + tPos, r, count);
      tPos += count;
    }
    // Term 2, a0*a0'.
    mxSetM(firstCol, m);
    mxSetN(firstCol, 1);
    memcpy(mr, fc, m * e);
    addProduct(out, product(firstCol, mRow), (sigma * r - tau) * eta, count);
    // w_z into mCol, w_x' into mRow.
    mxSetM(zTail, nk);
    mxSetN(zTail, 1);
    mxArray* w = product(blockA, zTail);
    memcpy(mc, mxGetPr(w), m * e);
    mxDestroyArray(w);
    w = product(blockA, xTail);
    memcpy(mr, mxGetPr(w), m * e);
    mxDestroyArray(w);
    // Terms 3 and 4, K = a0*w_x'.
    mxArray* K = product(firstCol, mRow);
    addTerm(out, mxGetPr(K), (sigma * rho) * eta, count);
    symmetrize(mxGetPr(K), m);
    addProduct(out, K, rho, count);
    // Terms 5 and 6, L = w_z*a0'.
    mxSetM(firstCol, 1);
    mxSetN(firstCol, m);
    mxArray* L = product(mCol, firstCol);
    addTerm(out, mxGetPr(L), (rho * eta) * tau, count);
    symmetrize(mxGetPr(L), m);
    addProduct(out, L, x0 * eta, count, true);
    // Term 7, w_z*w_x'; term 8, w_z*w_z'.
    addProduct(out, product(mCol, mRow), eta, count, true);
    memcpy(fc, mc, m * e);
    addProduct(out, product(mCol, firstCol), r * eta, count);
    if (!A.ir) aPos += nk * m;
    x += nk;
    z += nk;
  }
  for (mxArray* a : {blockA, firstCol, mRow, mCol, xTail, zTail}) mxDestroyArray(a);
}

// Entries equal to the bit, any NaN matching any NaN; the index of the first
// that differs, or -1.
inline int64_t firstDifference(const double* got, const double* want, size_t count) {
  for (size_t i = 0; i < count; ++i) {
    if (got[i] != got[i] && want[i] != want[i]) continue;
    if (memcmp(&got[i], &want[i], sizeof(double)) != 0) return (int64_t)i;
  }
  return -1;
}

}  // namespace oracle

#endif
