// hquot on random block-diagonal data against a plain elementwise quotient,
// and the memory a call takes (malformed compressed-column arrays are rows
// of tests/cases/hquot.cases). The twin in Octave: tests/octave/test_hquot.m.
#include <gtest/gtest.h>
#include <math.h>
#include <string.h>

#include <algorithm>
#include <random>
#include <set>
#include <utility>

#include "tests/support/compressed.h"
#include "tests/support/plugins.h"

namespace {

// Stored positions (column, row), kept in storage order by std::set.
typedef std::set<std::pair<int64_t, int64_t>> Pattern;

typedef compressed::Columns Csc;

// Pairs the k-th position of the pattern with values[k], so values needs at least as many elements
// as the pattern. The set iterates by column, then row, which is the order fromEntries requires;
// the pair is swapped on the way because Entry takes the row first.
Csc compress(const Pattern& pattern, int64_t n, const std::vector<double>& values) {
  std::vector<compressed::Entry> entries;
  size_t k = 0;
  for (const auto& pos : pattern) entries.push_back({pos.second, pos.first, values[k++]});
  return compressed::fromEntries(n, n, entries);
}

// Compares bits, so 0.0 and -0.0 differ and a lost sign shows; NaNs match whatever their payload.
bool sameDouble(double a, double b) {
  return (isnan(a) && isnan(b)) || memcmp(&a, &b, sizeof a) == 0;
}

// Destroys its arrays when the scope ends, also when a failed ASSERT returns from the test early.
struct Owned {
  std::vector<mxArray*> arrays;
  mxArray* add(mxArray* a) {
    arrays.push_back(a);
    return a;
  }
  ~Owned() {
    for (mxArray* a : arrays) subhost::destroy(a);
  }
};

// Blocks of mixed sizes (size 1 included) with sizes written with a fraction
// that truncation drops; Evsum stores every block position and a few more,
// some of its stored values zero; A stores a subset of Evsum's positions,
// missing some block positions, at most S of them.
TEST(hquotSparse, MatchesQuotientOnThePatternOfA) {
  std::mt19937 rng(6061);
  std::uniform_real_distribution<double> u(-4.0, 4.0);
  std::uniform_int_distribution<int> size(1, 7);
  for (int trial = 0; trial < 60; ++trial) {
    int blocks = 1 + trial % 6;
    std::vector<double> blk;
    Pattern blockPositions;
    int64_t n = 0, s = 0;
    for (int k = 0; k < blocks; ++k) {
      // One block in five is forced to size 1, starting with the first block of trial 0.
      int nk = (trial + k) % 5 == 0 ? 1 : size(rng);
      // The fraction stays below 1, so truncation gives nk back: a fourth block of size 5 is
      // written as 5.75.
      blk.push_back(nk + 0.25 * (k % 4));
      for (int64_t c = n; c < n + nk; ++c)
        for (int64_t r = n; r < n + nk; ++r) blockPositions.insert({c, r});
      n += nk;
      // s sums the squares of the sizes, so blocks of 1 and 3 give 10. It caps the entries of A
      // and is the value capacity expected of the result.
      s += (int64_t)nk * nk;
    }
    Pattern ePattern = blockPositions;
    std::uniform_int_distribution<int64_t> any(0, n - 1);
    // Up to three more positions: one that falls inside a block or repeats another is absorbed by
    // the set.
    for (int extra = 0; extra < 3; ++extra) ePattern.insert({any(rng), any(rng)});
    std::vector<double> eValues;
    // Values 5, 22, 39 and so on are stored zeros, so some quotients are infinite, or NaN where A
    // also stores a zero.
    for (size_t k = 0; k < ePattern.size(); ++k)
      eValues.push_back(k % 17 == 5 ? 0.0 : u(rng) + (u(rng) > 0 ? 0.5 : -0.5));
    Pattern aPattern;
    // Keeps about seven positions in ten and stops at s entries.
    for (const auto& pos : ePattern)
      if ((int64_t)aPattern.size() < s && (rng() % 10 < 7)) aPattern.insert(pos);
    std::vector<double> aValues;
    for (size_t k = 0; k < aPattern.size(); ++k) aValues.push_back(k % 11 == 3 ? 0.0 : u(rng));

    Csc ac = compress(aPattern, n, aValues), ec = compress(ePattern, n, eValues);
    std::vector<double> eDense((size_t)(n * n), 0.0);
    // Spread out for lookup by position. A's positions are a subset of Evsum's, so each divisor
    // read below is a stored one.
    for (int64_t c = 0; c < n; ++c)
      for (mwIndex p = ec.jc[(size_t)c]; p < ec.jc[(size_t)c + 1]; ++p)
        eDense[(size_t)(ec.ir[(size_t)p] + c * n)] = ec.pr[(size_t)p];

    Owned own;
    const mxArray* a = own.add(subhost::makeSparse((size_t)n, (size_t)n, ac.jc, ac.ir, ac.pr));
    const mxArray* e = own.add(subhost::makeSparse((size_t)n, (size_t)n, ec.jc, ec.ir, ec.pr));
    bool column = trial % 2 == 0;
    // The sizes go in as a column in even trials and as a row in odd ones.
    const mxArray* b =
        own.add(subhost::makeDense(column ? blk.size() : 1, column ? 1 : blk.size(), blk));
    subhost::Outcome out = plugins::run("hquot", 1, {a, e, b});
    ASSERT_EQ(out.ending, subhost::Ending::Returned) << "trial " << trial << ": " << out.message;
    // Handed over before the checks below, so a failing ASSERT still frees the result.
    mxArray* r = own.add(out.result);
    SCOPED_TRACE("trial " + std::to_string(trial));
    ASSERT_TRUE(mxIsSparse(r));
    ASSERT_EQ((int64_t)mxGetM(r), n);
    ASSERT_EQ((int64_t)mxGetN(r), n);
    // The room is for s values even when A stores fewer.
    EXPECT_EQ(subhost::valueCapacity(r), (size_t)s * sizeof(double));
    std::vector<mwIndex> jc(mxGetJc(r), mxGetJc(r) + n + 1);
    ASSERT_EQ(jc, ac.jc);
    std::vector<mwIndex> ir(mxGetIr(r), mxGetIr(r) + ac.ir.size());
    ASSERT_EQ(ir, ac.ir);
    const double* pr = mxGetPr(r);
    int64_t p = 0;
    // The set runs in storage order, so p keeps step with the values of A and of the result. A
    // pair holds the column first, hence second + first * n.
    for (const auto& pos : aPattern) {
      double want = ac.pr[(size_t)p] / eDense[(size_t)(pos.second + pos.first * n)];
      EXPECT_TRUE(sameDouble(pr[p], want))
          << "(" << pos.second << "," << pos.first << "): " << pr[p] << " vs " << want;
      ++p;
    }
  }
}

// Upper triangles hold values that would show if they were read: NaN in A,
// zero in Evsum.
TEST(hquotDense, IsTheSymmetricQuotientOfTheLowerTriangles) {
  std::mt19937 rng(4101);
  std::uniform_real_distribution<double> u(-3.0, 3.0);
  const int64_t orders[] = {1, 2, 3, 5, 8, 13, 64, 65, 130};
  for (int64_t n : orders) {
    std::vector<double> av((size_t)(n * n)), ev((size_t)(n * n));
    for (int64_t j = 0; j < n; ++j)
      for (int64_t i = 0; i < n; ++i) {
        size_t at = (size_t)(i + j * n);
        bool lower = i >= j;
        // Zeros are planted in both triangles' data: A has one at (4,0), Evsum at (3,1), and from
        // order 64 on both have one at (26,2), which gives 0/0.
        av[at] = lower ? ((i + 2 * j) % 13 == 4 ? 0.0 : u(rng)) : NAN;
        ev[at] = lower ? ((i * j) % 7 == 3 ? 0.0 : u(rng)) : 0.0;
      }
    Owned own;
    const mxArray* a = own.add(subhost::makeDense((size_t)n, (size_t)n, av));
    const mxArray* e = own.add(subhost::makeDense((size_t)n, (size_t)n, ev));
    const mxArray* b =
        own.add(n % 2 ? subhost::makeDense(1, 1, {(double)n}) : subhost::makeDense(0, 0));
    // Order 3 asks for no outputs, and a result is still expected.
    subhost::Outcome out = plugins::run("hquot", n % 3 == 0 ? 0 : 1, {a, e, b});
    ASSERT_EQ(out.ending, subhost::Ending::Returned) << out.message;
    mxArray* r = own.add(out.result);
    SCOPED_TRACE("order " + std::to_string(n));
    ASSERT_FALSE(mxIsSparse(r));
    ASSERT_EQ((int64_t)mxGetM(r), n);
    ASSERT_EQ((int64_t)mxGetN(r), n);
    const double* pr = mxGetPr(r);
    int wrong = 0;
    for (int64_t j = 0; j < n; ++j)
      for (int64_t i = 0; i < n; ++i) {
        // Mirrors a position into the lower triangle: with n = 5, both (1,3) and (3,1) read index
        // 3 + 1 * 5 = 8.
        size_t low = (size_t)(std::max(i, j) + std::min(i, j) * n);
        double want = av[low] / ev[low];
        // Only the first five mismatches are printed, but wrong goes on counting them all.
        if (!sameDouble(pr[i + j * n], want) && ++wrong <= 5)
          ADD_FAILURE() << "(" << i << "," << j << "): " << pr[i + j * n] << " vs " << want;
      }
    EXPECT_EQ(wrong, 0);
  }
}

// The result is the only array a call creates: the peak of the call is the
// result itself, for either pass.
TEST(hquotMemory, ResultIsTheOnlyAllocation) {
  struct Input {
    const char* what;
    bool sparse;
  };
  const Input inputs[] = {{"sparse", true}, {"dense", false}};
  for (const Input& in : inputs) {
    SCOPED_TRACE(in.what);
    const int64_t n = 40;
    Owned own;
    const mxArray *a, *e, *b;
    if (in.sparse) {
      Pattern pattern;
      // Blocks of four along the diagonal: column 6 gets rows 4 to 7.
      for (int64_t c = 0; c < n; ++c)
        for (int64_t r = c - c % 4; r < c - c % 4 + 4; ++r) pattern.insert({c, r});
      std::vector<double> ones(pattern.size(), 2.0);
      Csc c = compress(pattern, n, ones);
      a = own.add(subhost::makeSparse((size_t)n, (size_t)n, c.jc, c.ir, c.pr));
      e = own.add(subhost::makeSparse((size_t)n, (size_t)n, c.jc, c.ir, c.pr));
      b = own.add(subhost::makeDense(1, (size_t)n / 4, std::vector<double>((size_t)n / 4, 4.0)));
    } else {
      a = own.add(subhost::makeDense((size_t)n, (size_t)n));
      e = own.add(subhost::makeDense((size_t)n, (size_t)n));
      b = own.add(subhost::makeDense(1, 1, {(double)n}));
    }
    // Reset once the inputs exist, so that memory used in building them cannot count as the call's
    // peak.
    subhost::resetPeak();
    subhost::MemoryStats before = subhost::memoryStats();
    subhost::Outcome out = plugins::run("hquot", 1, {a, e, b});
    subhost::MemoryStats after = subhost::memoryStats();
    ASSERT_EQ(out.ending, subhost::Ending::Returned) << out.message;
    own.add(out.result);
    EXPECT_EQ(after.liveArrays, before.liveArrays + 1);
    // A scratch array freed before the return would escape the count of live arrays, but it would
    // lift the peak above the final live bytes if it were held beside the result.
    EXPECT_EQ(after.peakBytes, after.liveBytes);
    EXPECT_GT(after.liveBytes, before.liveBytes);
    EXPECT_EQ(after.hostCalls, before.hostCalls);
  }
}

}  // namespace
