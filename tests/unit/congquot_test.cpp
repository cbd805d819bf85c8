// congquot on random block-diagonal data: the Lyapunov property of its
// blocks (twin in Octave: tests/octave/test_congquot.m), straight copy
// against scatter, and the memory a call holds. Malformed compressed-column
// arrays and stored zero divisors are rows of tests/cases/congquot.cases.
#include <gtest/gtest.h>
#include <math.h>
#include <string.h>

#include <random>

#include "tests/support/compressed.h"
#include "tests/support/plugins.h"

namespace {

// One diagonal block, n x n column-major.
struct Block {
  int n = 0;
  std::vector<double> values;
};

double& at(Block& b, int r, int c) { return b.values[(size_t)(r + c * b.n)]; }
double at(const Block& b, int r, int c) { return b.values[(size_t)(r + c * b.n)]; }

Block zeros(int n) {
  Block b;
  b.n = n;
  b.values.assign((size_t)n * n, 0.0);
  return b;
}

Block product(const Block& x, const Block& y) {
  Block z = zeros(x.n);
  for (int c = 0; c < x.n; ++c)
    for (int r = 0; r < x.n; ++r) {
      double s = 0;
      for (int i = 0; i < x.n; ++i) s += at(x, r, i) * at(y, i, c);
      at(z, r, c) = s;
    }
  return z;
}

Block randomBlock(std::mt19937& rng, int n) {
  std::uniform_real_distribution<double> u(-1.0, 1.0);
  Block b = zeros(n);
  for (double& v : b.values) v = u(rng);
  return b;
}

// A random orthogonal matrix: the product of n Householder reflections.
Block randomOrthogonal(std::mt19937& rng, int n) {
  std::normal_distribution<double> g;
  Block q = zeros(n);
  for (int i = 0; i < n; ++i) at(q, i, i) = 1.0;
  for (int k = 0; k < n; ++k) {
    std::vector<double> v((size_t)n);
    double norm = 0;
    for (double& x : v) {
      x = g(rng);
      norm += x * x;
    }
    Block h = zeros(n);
    for (int c = 0; c < n; ++c)
      for (int r = 0; r < n; ++r) at(h, r, c) = (r == c ? 1.0 : 0.0) - 2.0 * v[r] * v[c] / norm;
    q = product(q, h);
  }
  return q;
}

// Block-diagonal n x n sparse matrix; entries equal to zero are left out
// when dropZeros is set, otherwise every block entry is stored.
mxArray* blockDiagonal(const std::vector<Block>& blocks, int n, bool dropZeros) {
  std::vector<compressed::Entry> entries;
  int d = 0;
  for (const Block& b : blocks) {
    for (int c = 0; c < b.n; ++c)
      for (int r = 0; r < b.n; ++r)
        if (!dropZeros || at(b, r, c) != 0.0) entries.push_back({d + r, d + c, at(b, r, c)});
    d += b.n;
  }
  return compressed::make(compressed::fromEntries(n, n, entries));
}

mxArray* sizes(const std::vector<Block>& blocks) {
  std::vector<double> s;
  for (const Block& b : blocks) s.push_back(b.n);
  return subhost::makeDense(1, s.size(), s);
}

// Runs congquot on owned arguments; returns the result's dense values.
struct CallResult {
  subhost::Outcome outcome;
  std::vector<double> dense;
  int64_t arraysLeft;  // arrays the call left behind besides its result
};

CallResult congquot(mxArray* a, mxArray* q, mxArray* e, mxArray* blk) {
  CallResult run;
  int64_t before = subhost::memoryStats().liveArrays;
  run.outcome = plugins::run("congquot", 1, {a, q, e, blk});
  run.arraysLeft = subhost::memoryStats().liveArrays - before - (run.outcome.result ? 1 : 0);
  if (run.outcome.result) {
    run.dense = subhost::denseValues(run.outcome.result);
    subhost::destroy(run.outcome.result);
    run.outcome.result = nullptr;
  }
  subhost::destroy(a);
  subhost::destroy(q);
  subhost::destroy(e);
  subhost::destroy(blk);
  return run;
}

// A eigen-basis problem per block: X = Q diag(lambda) Q', E(i, j) =
// lambda_i + lambda_j with every lambda in [1, 3].
struct Problem {
  std::vector<Block> a, q, e, x;
};

Problem lyapunovProblem(std::mt19937& rng, const std::vector<int>& blockSizes, bool symmetricA) {
  std::uniform_real_distribution<double> u(1.0, 3.0);
  Problem p;
  for (int n : blockSizes) {
    Block a = randomBlock(rng, n);
    if (symmetricA)
      for (int c = 0; c < n; ++c)
        for (int r = 0; r < c; ++r) at(a, r, c) = at(a, c, r);
    Block q = randomOrthogonal(rng, n);
    std::vector<double> lambda((size_t)n);
    for (double& l : lambda) l = u(rng);
    Block e = zeros(n), scaled = q;
    for (int c = 0; c < n; ++c)
      for (int r = 0; r < n; ++r) {
        at(e, r, c) = lambda[r] + lambda[c];
        at(scaled, r, c) *= lambda[c];
      }
    Block qt = zeros(n);
    for (int c = 0; c < n; ++c)
      for (int r = 0; r < n; ++r) at(qt, r, c) = at(q, c, r);
    p.a.push_back(a);
    p.q.push_back(q);
    p.e.push_back(e);
    p.x.push_back(product(scaled, qt));
  }
  return p;
}

TEST(CongquotLyapunov, BlocksSolveTheirEquation) {
  std::mt19937 rng(20240611);
  const std::vector<int> blockSizes = {1, 4, 2, 7, 3, 5};
  for (bool symmetricA : {true, false}) {
    SCOPED_TRACE(symmetricA ? "symmetric A" : "non-symmetric A");
    Problem p = lyapunovProblem(rng, blockSizes, symmetricA);
    const int n = 25;  // two trailing rows and columns outside every block
    CallResult run = congquot(blockDiagonal(p.a, n, false), blockDiagonal(p.q, n, false),
                              blockDiagonal(p.e, n, false), sizes(p.a));
    ASSERT_EQ(run.outcome.ending, subhost::Ending::Returned) << run.outcome.message;
    ASSERT_EQ(run.dense.size(), (size_t)n * n);
    int d = 0;
    for (size_t k = 0; k < blockSizes.size(); ++k) {
      const int m = blockSizes[k];
      Block z = zeros(m);
      for (int c = 0; c < m; ++c)
        for (int r = 0; r < m; ++r) at(z, r, c) = run.dense[(size_t)(d + r + (d + c) * n)];
      Block xz = product(p.x[k], z), zx = product(z, p.x[k]);
      double worst = 0;
      for (size_t i = 0; i < z.values.size(); ++i)
        worst = fmax(worst, fabs(xz.values[i] + zx.values[i] - p.a[k].values[i]));
      EXPECT_LT(worst, 1e-13 * m) << "block " << k << " of size " << m;
      d += m;
    }
    // Nothing outside the blocks.
    std::vector<int> blockOf((size_t)n, -1);
    for (int i = 0, k = 0, next = blockSizes[0]; i < d; ++i) {
      while (i >= next) next += blockSizes[(size_t)++k];
      blockOf[(size_t)i] = k;
    }
    for (int c = 0; c < n; ++c)
      for (int r = 0; r < n; ++r)
        if (blockOf[(size_t)r] != blockOf[(size_t)c] || blockOf[(size_t)c] < 0) {
          EXPECT_EQ(run.dense[(size_t)(r + c * n)], 0.0) << r << ", " << c;
        }
  }
}

// The same blocks once stored in full (zeros stored) and once with the
// zeros left out give bit-identical results: straight copy and scatter
// read the same A_k and Q_k, whatever the order of the two kinds of block.
TEST(CongquotCopy, FullAndScatteredBlocksAgree) {
  std::mt19937 rng(7);
  std::bernoulli_distribution hole(0.35);
  const std::vector<int> blockSizes = {3, 1, 4, 2, 5};
  Problem p = lyapunovProblem(rng, blockSizes, false);
  for (size_t k = 0; k < blockSizes.size(); ++k) {
    for (double& v : p.a[k].values)
      if (hole(rng)) v = 0.0;
    // Q of every second block becomes a signed permutation with holes.
    if (k % 2 == 1) {
      Block perm = zeros(blockSizes[k]);
      for (int c = 0; c < perm.n; ++c) at(perm, (c + 1) % perm.n, c) = c % 2 ? -1.0 : 1.0;
      p.q[k] = perm;
    }
  }
  const int n = 16;
  struct Variant {
    bool dropA, dropQ;
  };
  std::vector<double> reference;
  for (Variant v :
       {Variant{false, false}, Variant{true, false}, Variant{false, true}, Variant{true, true}}) {
    SCOPED_TRACE(std::string("A ") + (v.dropA ? "scattered" : "full") + ", Q " +
                 (v.dropQ ? "scattered" : "full"));
    CallResult run = congquot(blockDiagonal(p.a, n, v.dropA), blockDiagonal(p.q, n, v.dropQ),
                              blockDiagonal(p.e, n, false), sizes(p.a));
    ASSERT_EQ(run.outcome.ending, subhost::Ending::Returned) << run.outcome.message;
    if (reference.empty()) {
      reference = run.dense;
      continue;
    }
    ASSERT_EQ(run.dense.size(), reference.size());
    EXPECT_EQ(memcmp(run.dense.data(), reference.data(), reference.size() * sizeof(double)), 0);
  }
  // The scattered blocks really are scattered.
  mxArray* sparseA = blockDiagonal(p.a, n, true);
  EXPECT_LT(mxGetJc(sparseA)[n], 3 * 3 + 1 + 4 * 4 + 2 * 2 + 5 * 5);
  subhost::destroy(sparseA);
}

// Memory held during a call: the output, the two scratch arrays and at most
// two block-sized host results at a time, however many blocks there are.
TEST(CongquotMemory, PeakDoesNotGrowWithBlockCount) {
  std::mt19937 rng(99);
  const int size = 8;
  int64_t extra[2] = {0, 0};
  const int counts[2] = {3, 60};
  for (int t = 0; t < 2; ++t) {
    Problem p = lyapunovProblem(rng, std::vector<int>((size_t)counts[t], size), false);
    const int n = counts[t] * size;
    mxArray* args[4] = {blockDiagonal(p.a, n, false), blockDiagonal(p.q, n, false),
                        blockDiagonal(p.e, n, false), sizes(p.a)};
    subhost::resetPeak();
    subhost::MemoryStats before = subhost::memoryStats();
    subhost::Outcome out = plugins::run("congquot", 1, {args[0], args[1], args[2], args[3]});
    subhost::MemoryStats after = subhost::memoryStats();
    ASSERT_EQ(out.ending, subhost::Ending::Returned) << out.message;
    EXPECT_EQ(after.hostCalls - before.hostCalls, 6 * counts[t]);
    EXPECT_EQ(after.liveArrays, before.liveArrays + 1);
    // Above the arguments and the output.
    extra[t] = after.peakBytes - after.liveBytes;
    EXPECT_LE(extra[t], (int64_t)(4 * size * size * sizeof(double)));
    subhost::destroy(out.result);
    for (mxArray* a : args) subhost::destroy(a);
  }
  EXPECT_EQ(extra[0], extra[1]);
}

// A host failure part-way through the blocks abandons the call without
// leaving an array behind.
TEST(CongquotMemory, HostFailureLeavesNothing) {
  std::mt19937 rng(5);
  Problem p = lyapunovProblem(rng, {2, 3, 30}, false);
  const int n = 35;
  mxArray* args[4] = {blockDiagonal(p.a, n, false), blockDiagonal(p.q, n, false),
                      blockDiagonal(p.e, n, false), sizes(p.a)};
  subhost::MemoryStats before = subhost::memoryStats();
  // Room for the output, the scratch arrays and one host result of the big
  // block, not for two.
  const int64_t stored = 2 * 2 + 3 * 3 + 30 * 30;
  const int64_t output = stored * (8 + sizeof(mwIndex)) + (n + 1) * sizeof(mwIndex);
  subhost::setMemoryLimit(before.liveBytes + output + 3 * 30 * 30 * 8 + 30 * 30 * 4);
  subhost::Outcome out = plugins::run("congquot", 1, {args[0], args[1], args[2], args[3]});
  subhost::setMemoryLimit(0);
  subhost::MemoryStats after = subhost::memoryStats();
  EXPECT_EQ(out.ending, subhost::Ending::HostError);
  EXPECT_EQ(out.result, nullptr);
  EXPECT_GT(after.hostCalls - before.hostCalls, 6 * 2) << "failed in a later block";
  EXPECT_EQ(after.liveArrays, before.liveArrays);
  EXPECT_EQ(after.liveBytes, before.liveBytes);
  for (mxArray* a : args) subhost::destroy(a);
}

}  // namespace
