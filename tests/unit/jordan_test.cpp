// jprod and jquot on random data: against plain arrow-matrix arithmetic,
// against each other, and the memory they leave behind. The twin in Octave
// of the first two: tests/octave/test_jordan.m.
#include <gtest/gtest.h>
#include <math.h>
#include <string.h>

#include <random>

#include "tests/support/cones.h"
#include "tests/support/plugins.h"

namespace {

struct ConeData {
  std::vector<double> blk;
  std::vector<double> x;
  std::vector<double> v;
};

// Mixed block sizes, size-1 blocks included; x strictly inside the cone
// (x0 > |x1|) so that every L(x_k) is invertible.
ConeData randomCone(std::mt19937& rng, int blocks) {
  std::uniform_int_distribution<int> size(1, 9);
  std::uniform_real_distribution<double> u(-1.0, 1.0);
  ConeData d;
  for (int k = 0; k < blocks; ++k) {
    int n = k % 4 == 0 ? 1 : size(rng);
    d.blk.push_back(n);
    cones::appendInteriorBlock(rng, n, 0.1, 0.9, d.x);
    for (int i = 0; i < n; ++i) d.v.push_back(10.0 * u(rng));
  }
  return d;
}

// L(x) * v for one block, written out.
void arrowTimes(const double* x, const double* v, int n, double* y) {
  y[0] = x[0] * v[0];
  for (int i = 1; i < n; ++i) y[0] += x[i] * v[i];
  for (int i = 1; i < n; ++i) y[i] = x[0] * v[i] + x[i] * v[0];
}

// Condition estimate of L(x) for x inside the cone: its eigenvalues are
// x0 +- |x1| and x0.
double arrowCondition(const double* x, int n) {
  double norm = 0;
  for (int i = 1; i < n; ++i) norm += x[i] * x[i];
  norm = sqrt(norm);
  return (x[0] + norm) / (x[0] - norm);
}

std::vector<double> callJordan(const char* name, const ConeData& d, const std::vector<double>& v) {
  mxArray* x = subhost::makeDense(d.x.size(), 1, d.x);
  mxArray* vv = subhost::makeDense(v.size(), 1, v);
  mxArray* blk = subhost::makeDense(1, d.blk.size(), d.blk);
  subhost::Outcome out = plugins::run(name, 1, {x, vv, blk});
  EXPECT_EQ(out.ending, subhost::Ending::Returned) << out.message;
  std::vector<double> y = out.result ? subhost::denseValues(out.result) : std::vector<double>();
  if (out.result) subhost::destroy(out.result);
  subhost::destroy(x);
  subhost::destroy(vv);
  subhost::destroy(blk);
  return y;
}

TEST(JordanCommands, MatchArrowMatrixArithmeticOnRandomBlocks) {
  std::mt19937 rng(7);
  for (int trial = 0; trial < 20; ++trial) {
    ConeData d = randomCone(rng, 2 + trial % 12);
    std::vector<double> prod = callJordan("jprod", d, d.v);
    std::vector<double> quot = callJordan("jquot", d, d.v);
    ASSERT_EQ(prod.size(), d.v.size());
    ASSERT_EQ(quot.size(), d.v.size());
    size_t at = 0;
    for (double size : d.blk) {
      int n = (int)size;
      std::vector<double> want(n);
      arrowTimes(&d.x[at], &d.v[at], n, want.data());
      std::vector<double> solved = cones::solveRowMajor(
          cones::arrowMatrix(&d.x[at], n), std::vector<double>(&d.v[at], &d.v[at] + n), n, 1);
      double cond = arrowCondition(&d.x[at], n);
      for (int i = 0; i < n; ++i) {
        double xs = 0, vs = 0;
        for (int j = 0; j < n; ++j) {
          xs += fabs(d.x[at + j]);
          vs += fabs(d.v[at + j]);
        }
        double scale = xs * vs;
        EXPECT_NEAR(prod[at + i], want[i], 8 * DBL_EPSILON * scale) << "block at " << at;
        EXPECT_NEAR(quot[at + i], solved[i], 64 * DBL_EPSILON * cond * (1 + fabs(solved[i])))
            << "block at " << at;
      }
      at += (size_t)n;
    }
  }
}

TEST(JordanCommands, QuotientUndoesProduct) {
  std::mt19937 rng(11);
  for (int trial = 0; trial < 20; ++trial) {
    ConeData d = randomCone(rng, 2 + trial);
    std::vector<double> back = callJordan("jquot", d, callJordan("jprod", d, d.v));
    ASSERT_EQ(back.size(), d.v.size());
    size_t at = 0;
    for (double size : d.blk) {
      int n = (int)size;
      double cond = arrowCondition(&d.x[at], n);
      double vmax = 0;
      for (int i = 0; i < n; ++i) vmax = fmax(vmax, fabs(d.v[at + i]));
      for (int i = 0; i < n; ++i)
        EXPECT_NEAR(back[at + i], d.v[at + i], 32 * DBL_EPSILON * cond * vmax);
      at += (size_t)n;
    }
  }
}

// Blocks of 1 to 40 entries, several hundred of them, which a call takes
// a chunk at a time: each block must have the bits it has in a call of one
// to four blocks (at least two entries; a call of one block takes a path
// of its own), whatever chunk it falls in. Values of any sign, zeros among
// them.
TEST(JordanCommands, ManyBlocksGiveTheBitsOfTheirBlocksTakenFewAtATime) {
  std::mt19937 rng(5);
  std::uniform_int_distribution<int> size(1, 40);
  std::uniform_real_distribution<double> u(-1.0, 1.0);
  ConeData all;
  for (int k = 0; k < 700; ++k) {
    const int n = k % 3 == 0 ? 1 + k % 4 : size(rng);
    all.blk.push_back(n);
    for (int i = 0; i < n; ++i) {
      all.x.push_back(i % 7 == 3 ? 0.0 : u(rng) * pow(10.0, 4 * u(rng)));
      all.v.push_back(i % 5 == 2 ? -0.0 : u(rng) * pow(10.0, 4 * u(rng)));
    }
  }
  for (const char* name : {"jprod", "jquot"}) {
    const std::vector<double> y = callJordan(name, all, all.v);
    ASSERT_EQ(y.size(), all.x.size());
    size_t at = 0, k = 0;
    for (size_t group = 0; k < all.blk.size(); ++group) {
      ConeData few;
      while (k < all.blk.size() && (few.x.size() < 2 || few.blk.size() < 1 + group % 4)) {
        const size_t n = (size_t)all.blk[k++];
        few.blk.push_back((double)n);
        few.x.insert(few.x.end(), &all.x[at + few.x.size()], &all.x[at + few.x.size()] + n);
      }
      few.v.assign(&all.v[at], &all.v[at] + few.x.size());
      if (few.x.size() < 2) break;  // a last block of one entry
      const std::vector<double> want = callJordan(name, few, few.v);
      ASSERT_EQ(want.size(), few.x.size());
      EXPECT_EQ(memcmp(&y[at], want.data(), want.size() * sizeof(double)), 0)
          << name << ": the blocks from entry " << at;
      at += few.x.size();
    }
  }
}

// A size that balances another passes the sum test but cannot be used; the
// call must fail cleanly, with nothing created.
TEST(JordanCommands, FailedCallsLeaveNothingAndSuccessLeavesOnlyTheResult) {
  for (const char* name : {"jprod", "jquot"}) {
    mxArray* x = subhost::makeDense(4, 1, {3, 1, 1, 1});
    mxArray* bad = subhost::makeDense(1, 3, {-1, 3, 2});
    mxArray* good = subhost::makeDense(1, 2, {2, 2});
    subhost::MemoryStats before = subhost::memoryStats();
    subhost::Outcome failed = plugins::run(name, 1, {x, x, bad});
    EXPECT_EQ(failed.ending, subhost::Ending::CommandError);
    EXPECT_EQ(subhost::memoryStats().liveArrays, before.liveArrays);
    EXPECT_EQ(subhost::memoryStats().liveBytes, before.liveBytes);
    subhost::Outcome ok = plugins::run(name, 1, {x, x, good});
    ASSERT_EQ(ok.ending, subhost::Ending::Returned) << ok.message;
    EXPECT_EQ(subhost::memoryStats().liveArrays, before.liveArrays + 1);
    EXPECT_EQ(subhost::memoryStats().liveBytes, before.liveBytes + 4 * 8);
    subhost::destroy(ok.result);
    subhost::destroy(x);
    subhost::destroy(bad);
    subhost::destroy(good);
  }
}

// Host results are freed as the blocks go, so the memory a call holds does
// not grow with the number of blocks.
TEST(JordanCommands, PeakMemoryDoesNotGrowWithBlockCount) {
  for (const char* name : {"jprod", "jquot"}) {
    int64_t peaks[2];
    int counts[2] = {10, 1000};
    for (int c = 0; c < 2; ++c) {
      int blocks = counts[c];
      std::vector<double> ones((size_t)(3 * blocks), 1.0), sizes((size_t)blocks, 3.0);
      for (size_t i = 0; i < ones.size(); i += 3) ones[i] = 2.0;
      mxArray* x = subhost::makeDense(ones.size(), 1, ones);
      mxArray* blk = subhost::makeDense(sizes.size(), 1, sizes);
      subhost::resetPeak();
      int64_t base = subhost::memoryStats().liveBytes;
      subhost::Outcome out = plugins::run(name, 1, {x, x, blk});
      ASSERT_EQ(out.ending, subhost::Ending::Returned) << out.message;
      // Beyond the output: two 3-element scratch arrays and one result.
      peaks[c] = subhost::memoryStats().peakBytes - base - (int64_t)ones.size() * 8;
      subhost::destroy(out.result);
      subhost::destroy(x);
      subhost::destroy(blk);
    }
    EXPECT_EQ(peaks[0], peaks[1]) << name;
    EXPECT_LE(peaks[1], 3 * 3 * 8) << name;
  }
}

}  // namespace
