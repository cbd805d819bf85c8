// neqmat adds each block's terms in one pass (or, for large m, one pass per
// product); this compares it bit for bit with the term-by-term order (ten
// passes, K and L symmetrized in place), computed here from the same host
// products in the substitute host.
#include <gtest/gtest.h>
#include <math.h>
#include <string.h>

#include <random>

#include "host/views.h"
#include "tests/support/plugins.h"

namespace {

// Product first, sum second, on purpose: the test compares bytes, and when both operands are NaN
// the operand order can decide which NaN is kept.
void addTerm(double* out, const double* P, double c, size_t count) {
  for (size_t i = 0; i < count; ++i) out[i] = P[i] * c + out[i];
}

// A subtraction of its own, not addTerm with -c, which gives the same numbers but may leave a NaN
// with other bits.
void subtractTerm(double* out, const double* P, double c, size_t count) {
  for (size_t i = 0; i < count; ++i) out[i] = out[i] - P[i] * c;
}

// Turns the column-major m x m P into P + P'. Both mirrors are read before either is written, and
// j starts above i so that no pair is summed twice: {1, 2, 3, 4} with m = 2 becomes {2, 5, 5, 8}.
void symmetrizeInPlace(double* P, size_t m) {
  for (size_t i = 0; i < m; ++i) {
    P[i + i * m] = P[i + i * m] * 2.0;
    for (size_t j = i + 1; j < m; ++j) {
      double s = P[i + j * m] + P[j + i * m];
      P[i + j * m] = s;
      P[j + i * m] = s;
    }
  }
}

// The shapes come from the operands' current M and N, so stepByStep must set those first: column
// times row gives a matrix, row times column a 1 x 1 dot product.
mxArray* product(mxArray* a, mxArray* b) {
  mxArray* operands[2] = {a, b};
  mxArray* r = nullptr;
  mexCallMATLAB(1, &r, 2, operands, CK_HOST_PRODUCT);
  return r;
}

// The term-by-term order as a command of its own: same arguments as
// neqmat, no argument checks.
void stepByStep(int, mxArray* plhs[], int, const mxArray* prhs[]) {
  const SparseMatrixView A = storageView(prhs[0]);
  const SparseMatrixView AAT = storageView(prhs[1]);
  const double* x = mxGetPr(prhs[2]);
  const double* z = mxGetPr(prhs[3]);
  const BlockStructure b = readBlockStructure(prhs[4]);
  const size_t m = (size_t)A.m, count = m * m, e = sizeof(double);
  plhs[0] = mxCreateDoubleMatrix(m, m, mxREAL);
  double* out = mxGetPr(plhs[0]);
  // The scratch arrays are allocated once for the widest block; each block then only resets their
  // dimensions, never beyond that size.
  mxArray* blockA = mxCreateDoubleMatrix(m, (size_t)b.maxSize, mxREAL);
  mxArray* firstCol = mxCreateDoubleMatrix(m, 1, mxREAL);
  mxArray* mRow = mxCreateDoubleMatrix(1, m, mxREAL);
  mxArray* mCol = mxCreateDoubleMatrix(m, 1, mxREAL);
  mxArray* xTail = mxCreateDoubleMatrix((size_t)b.maxSize, 1, mxREAL);
  mxArray* zTail = mxCreateDoubleMatrix((size_t)b.maxSize, 1, mxREAL);
  double *bA = mxGetPr(blockA), *fc = mxGetPr(firstCol), *mr = mxGetPr(mRow);
  double *mc = mxGetPr(mCol), *xt = mxGetPr(xTail), *zt = mxGetPr(zTail);
  // aPos and tPos run through the values of A and AAT across all blocks; cA and cT count the
  // columns passed, which only the sparse branches need to index jc.
  size_t aPos = 0, tPos = 0;
  int64_t cA = 0, cT = 0;
  for (int64_t k = 0; k < b.count; ++k) {
    const size_t nk = (size_t)blockSize(b.data[k]);
    if (A.ir) {
      // Only stored entries are written below, so values of the previous block would otherwise
      // survive in the gaps.
      memset(bA, 0, nk * m * e);
      for (size_t j = 0; j < nk; ++j)
        for (mwIndex q = A.jc[cA + (int64_t)j]; q < A.jc[cA + (int64_t)j + 1]; ++q)
          bA[(size_t)A.ir[q] + j * m] = A.pr[aPos++];
      cA += (int64_t)nk;
    } else {
      memcpy(bA, A.pr + aPos, nk * m * e);
      aPos += nk * m;
    }
    mxSetM(blockA, m);
    mxSetN(blockA, nk);
    memcpy(fc, bA, m * e);
    memcpy(zt, z, nk * e);
    const double z0 = zt[0];
    // With a zero in front, dot products over all nk entries see only the tail, and a block of one
    // entry needs no special case: its sigma and tau are 0.
    zt[0] = 0.0;
    const double rho = 1.0 / z0;
    // xTail holds the tail of z just for sigma = |z1|^2; x replaces it below for tau = z1'*x1.
    memcpy(xt, zt, nk * e);
    mxSetM(zTail, 1);
    mxSetN(zTail, nk);
    mxSetM(xTail, nk);
    mxSetN(xTail, 1);
    const double sigma = mxGetPr(product(zTail, xTail))[0];
    // For z = (2; 1) and x = (3; 1): rho = 1/2, sigma = 1, eta = 1/3, tau = 1, r = 3/2. The a0*a0'
    // coefficient below is then (1.5 - 1)/3 = 1/6, and r + 1/6 = 5/3 is the leading entry of
    // inv(L(z))*L(x).
    const double eta = 1.0 / (z0 * z0 - sigma);
    memcpy(xt, x, nk * e);
    const double x0 = xt[0];
    xt[0] = 0.0;
    const double tau = mxGetPr(product(zTail, xTail))[0];
    const double r = rho * x0;
    // Entries not stored are skipped, not added as zeros: with r infinite a stored zero would give
    // 0*Inf = NaN, so the two branches can differ there.
    if (AAT.ir) {
      for (size_t j = 0; j < m; ++j)
        for (mwIndex q = AAT.jc[cT + (int64_t)j]; q < AAT.jc[cT + (int64_t)j + 1]; ++q)
          out[(size_t)AAT.ir[q] + j * m] = AAT.pr[tPos++] * r + out[(size_t)AAT.ir[q] + j * m];
      cT += (int64_t)m;
    } else {
      addTerm(out, AAT.pr + tPos, r, count);
      tPos += count;
    }
    // The previous block left firstCol as a row; the outer products a0*a0' and a0*w_x' need it as
    // a column.
    mxSetM(firstCol, m);
    mxSetN(firstCol, 1);
    memcpy(mr, fc, m * e);
    addTerm(out, mxGetPr(product(firstCol, mRow)), (sigma * r - tau) * eta, count);
    mxSetM(zTail, nk);
    mxSetN(zTail, 1);
    // mCol becomes w_z = A_k*(0; z1) and mRow becomes w_x = A_k*(0; x1). This overwrites the a0'
    // in mRow, so the a0*a0' term has to come first.
    memcpy(mc, mxGetPr(product(blockA, zTail)), m * e);
    memcpy(mr, mxGetPr(product(blockA, xTail)), m * e);
    double* K = mxGetPr(product(firstCol, mRow));
    // K = a0*w_x' has to be added as it is before symmetrizeInPlace destroys it; the same holds
    // for L = w_z*a0' below.
    addTerm(out, K, (sigma * rho) * eta, count);
    symmetrizeInPlace(K, m);
    addTerm(out, K, rho, count);
    mxSetM(firstCol, 1);
    mxSetN(firstCol, m);
    double* L = mxGetPr(product(mCol, firstCol));
    addTerm(out, L, (rho * eta) * tau, count);
    symmetrizeInPlace(L, m);
    subtractTerm(out, L, x0 * eta, count);
    subtractTerm(out, mxGetPr(product(mCol, mRow)), eta, count);
    // firstCol is still 1 x m and now carries w_z' for the last term. a0 is lost here, so no
    // product with it may follow.
    memcpy(fc, mc, m * e);
    addTerm(out, mxGetPr(product(mCol, firstCol)), r * eta, count);
    x += nk;
    z += nk;
  }
}

// Compressed columns with ascending rows; jc gets n + 1 entries, and an empty column repeats the
// last one. For m = n = 2 and d = {0, 5, 0, 0}: jc = {0, 1, 1}, ir = {1}, pr = {5}.
mxArray* sparseCopy(size_t m, size_t n, const std::vector<double>& d) {
  std::vector<mwIndex> jc(1, 0), ir;
  std::vector<double> pr;
  for (size_t j = 0; j < n; ++j) {
    for (size_t i = 0; i < m; ++i)
      if (d[i + j * m] != 0.0) {
        ir.push_back((mwIndex)i);
        pr.push_back(d[i + j * m]);
      }
    jc.push_back((mwIndex)ir.size());
  }
  return subhost::makeSparse(m, n, jc, ir, pr);
}

// Random problem: A with about a third of its entries zero, AAT random
// (it need not be A_k*A_k': both orders take it as given), x and z inside
// the cone except where zeroZ0 puts z0 = 0 in the last block.
std::vector<mxArray*> randomArguments(std::mt19937& rng, size_t m, const std::vector<int>& sizes,
                                      bool sparseA, bool sparseAAT, bool zeroZ0) {
  std::uniform_real_distribution<double> u(-1.0, 1.0);
  size_t n = 0;
  for (int s : sizes) n += (size_t)s;
  std::vector<double> A(m * n), AAT(m * m * sizes.size()), x, z, blk;
  for (double& v : A) v = u(rng) < -0.3 ? 0.0 : u(rng);
  for (double& v : AAT) v = u(rng) < -0.5 ? 0.0 : u(rng);
  for (std::vector<double>* c : {&x, &z})
    for (int s : sizes) {
      double norm = 0.0;
      std::vector<double> tail;
      for (int i = 1; i < s; ++i) {
        tail.push_back(u(rng));
        norm += tail.back() * tail.back();
      }
      // u is at least -1, so the head exceeds the norm of the tail by at least about 0.5.
      c->push_back(sqrt(norm) + 0.5 + u(rng) + 1.0);
      c->insert(c->end(), tail.begin(), tail.end());
    }
  // The head of the last block: sizes {3, 5} give n = 8 and z[3] = 0.
  if (zeroZ0) z[n - (size_t)sizes.back()] = 0.0;
  for (int s : sizes) blk.push_back(s);
  const size_t aatCols = m * sizes.size();
  // The order is that of the command's arguments: A, AAT, x, z, block sizes. The caller destroys
  // all five.
  return {sparseA ? sparseCopy(m, n, A) : subhost::makeDense(m, n, A),
          sparseAAT ? sparseCopy(m, aatCols, AAT) : subhost::makeDense(m, aatCols, AAT),
          subhost::makeDense(n, 1, x), subhost::makeDense(n, 1, z),
          subhost::makeDense(1, sizes.size(), blk)};
}

TEST(NeqmatOnePass, BitForBitTheTermByTermOrder) {
  const subhost::Command reference = subhost::linkedCommand("steps", stepByStep);
  struct Case {
    size_t m;
    std::vector<int> sizes;
    bool zeroZ0;
  } cases[] = {
      {1, {2, 1}, false},
      {5, {3, 1, 4}, false},
      {33, {1, 7, 2, 5}, false},
      {70, {6, 1, 9}, false},
      {64, {4, 4}, false},
      {40, {3, 5}, true},
      // Products too large for one pass: each taken and added on its own.
      {240, {3, 1}, false},
      {260, {2, 4}, true},
  };
  // One generator serves all cases and storages, so each run gets new data, and adding a case
  // changes the data of those after it.
  std::mt19937 rng(23);
  for (const Case& c : cases)
    for (int storage = 0; storage < 4; ++storage) {
      SCOPED_TRACE("m=" + std::to_string(c.m) + " storage=" + std::to_string(storage));
      std::vector<mxArray*> args =
          randomArguments(rng, c.m, c.sizes, storage & 1, storage & 2, c.zeroZ0);
      std::vector<const mxArray*> in(args.begin(), args.end());
      subhost::Outcome got = plugins::run("neqmat", 1, in);
      subhost::Outcome want = subhost::call(reference, 1, in);
      ASSERT_EQ(got.ending, subhost::Ending::Returned) << got.message;
      ASSERT_EQ(want.ending, subhost::Ending::Returned) << want.message;
      std::vector<double> g = subhost::denseValues(got.result),
                          w = subhost::denseValues(want.result);
      ASSERT_EQ(g.size(), c.m * c.m);
      ASSERT_EQ(w.size(), g.size());
      size_t differing = 0;
      // Bytes are compared because == would accept -0 for +0 and reject a NaN that matches itself.
      for (size_t i = 0; i < g.size(); ++i) differing += memcmp(&g[i], &w[i], sizeof(double)) != 0;
      EXPECT_EQ(differing, 0u);
      // Guards the case itself: without a non-finite entry, the agreement would say nothing about
      // an infinite rho.
      if (c.zeroZ0) {
        EXPECT_TRUE(isnan(g[0]) || isinf(g[0])) << "z0 = 0 must reach the output";
      }
      subhost::destroy(got.result);
      subhost::destroy(want.result);
      for (mxArray* a : args) subhost::destroy(a);
    }
}

}  // namespace
