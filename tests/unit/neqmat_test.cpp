// neqmat on random data against explicit arrow-matrix arithmetic, in every
// storage of A and AAT, and memory facts (the bits against the eight passes:
// neqmat_bits_test.cpp; malformed sparse inputs: tests/cases/neqmat.cases).
// The twin in Octave: tests/octave/test_neqmat.m.
#include <gtest/gtest.h>
#include <math.h>

#include <random>

#include "normal/neqmat_accumulate.h"
#include "tests/support/compressed.h"
#include "tests/support/cones.h"
#include "tests/support/plugins.h"

namespace {

struct NormalProblem {
  int m = 0;
  std::vector<int> sizes;
  std::vector<double> A;    // m x n, column-major
  std::vector<double> AAT;  // m x (m*p), column-major
  std::vector<double> x;
  std::vector<double> z;
  int n() const {
    int s = 0;
    for (int k : sizes) s += k;
    return s;
  }
};

// A cone vector with the given blocks, each strictly inside the cone
// (first entry above the norm of the rest by at least 0.5).
std::vector<double> interiorCone(std::mt19937& rng, const std::vector<int>& sizes) {
  std::vector<double> v;
  for (int n : sizes) cones::appendInteriorBlock(rng, n, 0.5, 1.0, v);
  return v;
}

// Columns s ... s+nk-1 of A times their transpose.
std::vector<double> blockGram(const NormalProblem& P, int s, int nk) {
  int m = P.m;
  std::vector<double> G((size_t)(m * m), 0.0);
  for (int j = 0; j < m; ++j)
    for (int i = 0; i < m; ++i)
      for (int c = s; c < s + nk; ++c) G[i + j * m] += P.A[i + c * m] * P.A[j + c * m];
  return G;
}

// Random A with about a third of its entries zero (so that sparse storage
// leaves gaps), interior x and z, and AAT_k = A_k*A_k'.
NormalProblem randomProblem(std::mt19937& rng, int m, const std::vector<int>& sizes) {
  std::uniform_real_distribution<double> u(-1.0, 1.0);
  NormalProblem P;
  P.m = m;
  P.sizes = sizes;
  int n = P.n();
  for (int i = 0; i < m * n; ++i) {
    double a = u(rng);
    P.A.push_back(fabs(a) < 0.33 ? 0.0 : 2.0 * a);
  }
  P.x = interiorCone(rng, sizes);
  P.z = interiorCone(rng, sizes);
  int s = 0;
  for (int nk : sizes) {
    std::vector<double> G = blockGram(P, s, nk);
    P.AAT.insert(P.AAT.end(), G.begin(), G.end());
    s += nk;
  }
  return P;
}

// sum_k A_k * inv(L(z_k)) * L(x_k) * A_k', plus r_k * (AAT_k - A_k*A_k')
// for the supplied AAT: the value the command is to give for any AAT.
std::vector<double> reference(const NormalProblem& P) {
  int m = P.m;
  std::vector<double> M((size_t)(m * m), 0.0);
  int s = 0, k = 0;
  for (int nk : P.sizes) {
    std::vector<double> Y = cones::solveRowMajor(cones::arrowMatrix(&P.z[s], nk),
                                                 cones::arrowMatrix(&P.x[s], nk), nk, nk);
    // A_k * Y * A_k'
    std::vector<double> AY((size_t)(m * nk), 0.0);  // m x nk, column-major
    for (int j = 0; j < nk; ++j)
      for (int c = 0; c < nk; ++c)
        for (int i = 0; i < m; ++i) AY[i + j * m] += P.A[i + (s + c) * m] * Y[c * nk + j];
    for (int j = 0; j < m; ++j)
      for (int i = 0; i < m; ++i)
        for (int c = 0; c < nk; ++c) M[i + j * m] += AY[i + c * m] * P.A[j + (s + c) * m];
    std::vector<double> G = blockGram(P, s, nk);
    double r = P.x[s] / P.z[s];
    for (int i = 0; i < m * m; ++i) M[i] += r * (P.AAT[(size_t)k * m * m + i] - G[i]);
    s += nk;
    ++k;
  }
  return M;
}

struct CallResult {
  subhost::Outcome outcome;
  std::vector<double> values;
  int64_t peakAboveInputs;  // peak bytes during the call beyond what lived before
  int64_t hostCalls;
  int64_t arraysLeft;  // arrays alive right after the call, beyond those before it
};

CallResult callNeqmat(const NormalProblem& P, bool sparseA, bool sparseAAT) {
  size_t m = (size_t)P.m, n = (size_t)P.n(), p = P.sizes.size();
  mxArray* A = compressed::stored(m, n, P.A, sparseA);
  mxArray* AAT = compressed::stored(m, m * p, P.AAT, sparseAAT);
  mxArray* x = subhost::makeDense(n, 1, P.x);
  mxArray* z = subhost::makeDense(n, 1, P.z);
  std::vector<double> blk(P.sizes.begin(), P.sizes.end());
  mxArray* b = subhost::makeDense(1, p, blk);
  subhost::resetPeak();
  subhost::MemoryStats before = subhost::memoryStats();
  CallResult r;
  r.outcome = plugins::run("neqmat", 1, {A, AAT, x, z, b});
  subhost::MemoryStats after = subhost::memoryStats();
  r.peakAboveInputs = after.peakBytes - before.liveBytes;
  r.hostCalls = after.hostCalls - before.hostCalls;
  r.arraysLeft = after.liveArrays - before.liveArrays;
  if (r.outcome.result) {
    r.values = subhost::denseValues(r.outcome.result);
    EXPECT_EQ(mxGetM(r.outcome.result), m);
    EXPECT_EQ(mxGetN(r.outcome.result), m);
    EXPECT_FALSE(mxIsSparse(r.outcome.result));
    subhost::destroy(r.outcome.result);
    r.outcome.result = nullptr;
  }
  for (mxArray* a : {A, AAT, x, z, b}) subhost::destroy(a);
  return r;
}

double largest(const std::vector<double>& v) {
  double s = 0;
  for (double d : v) s = fmax(s, fabs(d));
  return s;
}

const std::vector<std::vector<int>> kStructures = {
    {1, 1}, {2}, {5}, {1, 4, 1, 2}, {3, 1, 1, 6, 2}, {1, 1, 1, 1, 1, 1, 1}, {7, 7},
};

TEST(NeqmatValues, MatchArrowMatrixReferenceInEveryStorage) {
  std::mt19937 rng(2024);
  for (int m : {1, 3, 8}) {
    for (const std::vector<int>& sizes : kStructures) {
      NormalProblem P = randomProblem(rng, m, sizes);
      std::vector<double> want = reference(P);
      double tol = 1e-12 * (1.0 + largest(want));
      std::vector<double> first;
      for (int storage = 0; storage < 4; ++storage) {
        bool sparseA = storage & 1, sparseAAT = storage & 2;
        SCOPED_TRACE("m=" + std::to_string(m) + " blocks=" + std::to_string(sizes.size()) +
                     " sparse A=" + std::to_string(sparseA) +
                     " sparse AAT=" + std::to_string(sparseAAT));
        CallResult got = callNeqmat(P, sparseA, sparseAAT);
        ASSERT_EQ(got.outcome.ending, subhost::Ending::Returned) << got.outcome.message;
        ASSERT_EQ(got.values.size(), want.size());
        for (size_t i = 0; i < want.size(); ++i) EXPECT_NEAR(got.values[i], want[i], tol) << i;
        if (storage == 0) first = got.values;
        for (size_t i = 0; i < first.size(); ++i)
          EXPECT_NEAR(got.values[i], first[i], 1e-14 * (1.0 + largest(first))) << i;
      }
    }
  }
}

// A supplied AAT_k other than A_k*A_k' enters through r*AAT_k; with x = z
// (r = 1) every other term cancels and the result is the sum of the blocks.
TEST(NeqmatValues, FollowSuppliedBlocksOfAAT) {
  std::mt19937 rng(77);
  std::uniform_real_distribution<double> u(-3.0, 3.0);
  for (const std::vector<int>& sizes : kStructures) {
    NormalProblem P = randomProblem(rng, 5, sizes);
    for (double& t : P.AAT) t = u(rng);  // not symmetric, not a Gram matrix
    std::vector<double> want = reference(P);
    NormalProblem same = P;
    same.x = same.z;
    std::vector<double> blockSum(25, 0.0);
    for (size_t i = 0; i < same.AAT.size(); ++i) blockSum[i % 25] += same.AAT[i];
    for (int storage = 0; storage < 4; ++storage) {
      bool sparseA = storage & 1, sparseAAT = storage & 2;
      SCOPED_TRACE("blocks=" + std::to_string(sizes.size()) +
                   " storage=" + std::to_string(storage));
      CallResult got = callNeqmat(P, sparseA, sparseAAT);
      ASSERT_EQ(got.outcome.ending, subhost::Ending::Returned) << got.outcome.message;
      for (size_t i = 0; i < want.size(); ++i)
        EXPECT_NEAR(got.values[i], want[i], 1e-12 * (1.0 + largest(want))) << i;
      CallResult sum = callNeqmat(same, sparseA, sparseAAT);
      ASSERT_EQ(sum.outcome.ending, subhost::Ending::Returned) << sum.outcome.message;
      for (size_t i = 0; i < blockSum.size(); ++i)
        EXPECT_NEAR(sum.values[i], blockSum[i], 1e-12 * (1.0 + largest(blockSum))) << i;
    }
  }
}

// No m x m array beside the output: a call holds the output, three vectors
// of m per block (a0 of sparse A, w_x, w_z), a copy of the widest block of
// A, a row of the block table per block, the tile scratch and the host
// products' results of m entries; it asks the host for four products per block of two or more
// entries and none for a block of one, and leaves only the output behind.
TEST(NeqmatMemory, NoSquareTemporaries) {
  std::mt19937 rng(5);
  const int m = 60, nMax = 4;
  const int64_t output = (int64_t)m * m * 8;
  for (int storage = 0; storage < 4; ++storage)
    for (int p : {1, 6}) {
      SCOPED_TRACE("storage=" + std::to_string(storage) + " p=" + std::to_string(p));
      std::vector<int> sizes((size_t)p, nMax);
      int wide = p;
      for (size_t k = 1; k < sizes.size(); k += 2) {
        sizes[k] = 1 + (int)k % nMax;
        wide -= sizes[k] == 1;
      }
      CallResult got = callNeqmat(randomProblem(rng, m, sizes), storage & 1, storage & 2);
      ASSERT_EQ(got.outcome.ending, subhost::Ending::Returned) << got.outcome.message;
      EXPECT_EQ(got.arraysLeft, 1) << "only the output may outlive the call";
      EXPECT_EQ(got.hostCalls, 4 * wide);
      // The scratch: a cursor per column of a strip and block (one
      // thread), and the rows of a compact block gathered (four vectors of
      // half the rows).
      const int64_t scratch = defaultNormalTiling().tileCols * p + 4 * (m / 2 + 1);
      const int64_t bound =
          8 * (3 * (int64_t)m * p + (int64_t)m * nMax + 2 * nMax + 16 * p + m + scratch);
      EXPECT_GT(got.peakAboveInputs, output);
      EXPECT_LE(got.peakAboveInputs, output + bound);
      EXPECT_LT(bound, output) << "the bound would let an m x m temporary pass";
    }
}

}  // namespace
