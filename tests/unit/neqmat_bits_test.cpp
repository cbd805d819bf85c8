// neqmat to the bit against the eight passes of tests/support/neqmat_oracle.h:
// the plug-in at several thread counts, and the accumulation itself with
// small tiles, so that every path (tile edges, cursors into sparse AAT,
// blocks of one entry with and without their other terms) is reached on
// small fixtures. Random values carry NaN, Inf and -0 where a case says so.
// The twin in Octave: bit_cases in tests/octave/test_neqmat.m.
#include <gtest/gtest.h>
#include <math.h>
#include <stdlib.h>

#include <random>
#include <string>

#include "normal/neqmat_accumulate.h"
#include "normal/neqmat_tiles.h"
#include "tests/support/compressed.h"
#include "tests/support/environment.h"
#include "tests/support/neqmat_oracle.h"
#include "tests/support/plugins.h"
#include "tests/support/result_log.h"

namespace {

// Changes to one block's data after the random fill.
enum class Edit {
  ZeroZ0,      // z0 = 0: rho infinite
  Boundary,    // z = (5; 3, 4, 0, ...): gamma = 0, eta infinite
  HugeA0,      // a0 entries near 1e200: a0*a0' overflows
  TinyZ0,      // z0 = 1e-170: z0^2 underflows, eta infinite
  HugeZ0,      // z0 = 1e200: eta = 0, every coefficient finite
  InfiniteX0,  // x0 = Inf
  NaNInA0,     // one a0 entry NaN
  NegativeX0,  // x0 < 0: r < 0, products of either sign of zero
  FewRows,     // A_k nonzero in every third row only, -0 in some others:
               // a0, w_z and w_x zero on most rows (a compact block)
  NoRows,      // A_k zero, -0 in some rows: no active row at all
  FewColumns,  // AAT_k zero but in every seventh column: with sparse AAT,
               // strips that hold none of its entries pass over it
};

struct Case {
  int m;
  std::vector<int> sizes;
  bool specials;  // NaN, Inf and -0 sprinkled over A and AAT
  std::vector<std::pair<int, Edit>> edits;
};

const std::vector<Case> kCases = {
    {1, {1, 1}, false, {}},
    {1, {2, 1}, false, {{0, Edit::NegativeX0}}},
    {3, {1, 4, 1}, true, {}},
    {13, {1, 9, 1, 1, 2}, false, {{3, Edit::NegativeX0}}},
    {17, {3, 1, 1, 6}, true, {{1, Edit::HugeZ0}}},
    {20, {1, 1, 1, 12, 1}, false, {{0, Edit::HugeA0}, {4, Edit::NaNInA0}}},
    {9, {1, 2, 1}, false, {{2, Edit::TinyZ0}}},
    {21, {4, 1, 3}, false, {{0, Edit::ZeroZ0}, {1, Edit::ZeroZ0}}},
    {37, {5, 1, 2}, false, {{0, Edit::Boundary}, {1, Edit::InfiniteX0}}},
    {64, {1, 7, 1, 1}, true, {{2, Edit::HugeZ0}, {3, Edit::NegativeX0}}},
    {70, {20, 1, 1, 1, 3}, false, {}},
    // Compact blocks beside full ones; inside them products that overflow,
    // a NaN in a row that was zero, infinite coefficients.
    {1, {2, 1}, false, {{0, Edit::NoRows}}},
    {30, {3, 1, 4, 2}, false, {{0, Edit::FewRows}, {1, Edit::FewRows}, {2, Edit::FewRows}}},
    {41,
     {6, 1, 5, 2},
     true,
     {{0, Edit::HugeA0},
      {0, Edit::FewRows},
      {1, Edit::NoRows},
      {2, Edit::FewRows},
      {2, Edit::NegativeX0}}},
    {40,
     {1, 1, 3, 1, 2},
     false,
     {{0, Edit::FewColumns}, {1, Edit::FewColumns}, {3, Edit::FewColumns}}},
    {26,
     {4, 3, 1, 2},
     false,
     {{0, Edit::FewRows},
      {0, Edit::NaNInA0},
      {1, Edit::FewRows},
      {1, Edit::InfiniteX0},
      {2, Edit::FewRows},
      {3, Edit::NoRows},
      {3, Edit::ZeroZ0}}},
};

std::string describe(const Case& c) {
  std::string s = "m=" + std::to_string(c.m) + " sizes=";
  for (int k : c.sizes) s += std::to_string(k) + ",";
  return s;
}

// The five arguments of a case in one storage (bit 0: sparse A, bit 1:
// sparse AAT). AAT is random, not A_k*A_k': both sides take it as given.
struct Arguments {
  std::vector<mxArray*> arrays;
  std::vector<const mxArray*> in() const { return {arrays.begin(), arrays.end()}; }
  ~Arguments() {
    for (mxArray* a : arrays) subhost::destroy(a);
  }
};

void fill(Arguments& args, const Case& c, int storage, uint32_t seed) {
  std::mt19937 rng(seed);
  std::uniform_real_distribution<double> u(-1.0, 1.0);
  const size_t m = (size_t)c.m, p = c.sizes.size();
  size_t n = 0;
  for (int s : c.sizes) n += (size_t)s;
  std::vector<double> A(m * n), AAT(m * m * p), x, z, blk;
  for (double& v : A) v = u(rng) < -0.3 ? 0.0 : u(rng);
  for (double& v : AAT) v = u(rng) < -0.5 ? 0.0 : 3.0 * u(rng);
  if (c.specials) {
    const double special[] = {NAN, INFINITY, -INFINITY, -0.0};
    for (int t = 0; t < 8; ++t) {
      A[rng() % A.size()] = special[t % 4];
      AAT[rng() % AAT.size()] = special[(t + 1) % 4];
    }
  }
  for (std::vector<double>* v : {&x, &z})
    for (int s : c.sizes) {
      double norm = 0.0;
      std::vector<double> tail;
      for (int i = 1; i < s; ++i) {
        tail.push_back(u(rng));
        norm += tail.back() * tail.back();
      }
      v->push_back(sqrt(norm) + 1.5 + u(rng));
      v->insert(v->end(), tail.begin(), tail.end());
    }
  std::vector<size_t> first;
  for (size_t k = 0, s = 0; k < p; s += (size_t)c.sizes[k], ++k) first.push_back(s);
  for (const std::pair<int, Edit>& e : c.edits) {
    const size_t f = first[(size_t)e.first], nk = (size_t)c.sizes[(size_t)e.first];
    double* a0 = &A[f * m];
    switch (e.second) {
      case Edit::ZeroZ0:
        z[f] = 0.0;
        break;
      case Edit::Boundary:
        z[f] = 5.0;
        for (size_t i = 1; i < nk; ++i) z[f + i] = i == 1 ? 3.0 : (i == 2 ? 4.0 : 0.0);
        break;
      case Edit::HugeA0:
        for (size_t i = 0; i < m; ++i) a0[i] = 1e200 * (1.0 + u(rng));
        break;
      case Edit::TinyZ0:
        z[f] = 1e-170;
        break;
      case Edit::HugeZ0:
        z[f] = 1e200;
        break;
      case Edit::InfiniteX0:
        x[f] = INFINITY;
        break;
      case Edit::NaNInA0:
        a0[m / 2] = NAN;
        break;
      case Edit::NegativeX0:
        x[f] = -x[f];
        break;
      case Edit::FewColumns:
        for (size_t j = 0; j < m; ++j)
          if (j % 7 != 3)
            for (size_t i = 0; i < m; ++i) AAT[i + (j + (size_t)e.first * m) * m] = 0.0;
        break;
      case Edit::FewRows:
      case Edit::NoRows:
        for (size_t j = f; j < f + nk; ++j)
          for (size_t i = 0; i < m; ++i)
            if (e.second == Edit::NoRows || i % 3 != 0) A[i + j * m] = i % 4 == 1 ? -0.0 : 0.0;
        break;
    }
  }
  for (int s : c.sizes) blk.push_back(s);
  args.arrays = {compressed::stored(m, n, A, storage & 1),
                 compressed::stored(m, m * p, AAT, storage & 2), subhost::makeDense(n, 1, x),
                 subhost::makeDense(n, 1, z), subhost::makeDense(1, p, blk)};
}

// The result values, or empty with a failure when the call did not return.
std::vector<double> resultOf(subhost::Outcome o) {
  EXPECT_EQ(o.ending, subhost::Ending::Returned) << o.message;
  if (!o.result) return {};
  std::vector<double> v = subhost::denseValues(o.result);
  subhost::destroy(o.result);
  return v;
}

void expectSameBits(const std::vector<double>& got, const std::vector<double>& want) {
  ASSERT_EQ(got.size(), want.size());
  const int64_t at = oracle::firstDifference(got.data(), want.data(), got.size());
  EXPECT_EQ(at, -1) << "entry " << at << ": " << got[(size_t)(at < 0 ? 0 : at)] << " vs "
                    << want[(size_t)(at < 0 ? 0 : at)];
}

const subhost::Command& eightPasses() {
  static const subhost::Command c = subhost::linkedCommand("eight", oracle::neqmatEightPasses);
  return c;
}

class ThreadsVariable {
 public:
  explicit ThreadsVariable(const char* value) { environment::set("CONEKERNELS_THREADS", value); }
  ~ThreadsVariable() { environment::remove("CONEKERNELS_THREADS"); }
};

// Calls check(args, want, name) for every case in every storage of A and
// AAT, want being the eight passes' result on args (logged under name).
template <typename Check>
void forEveryCase(uint32_t seed, Check check) {
  for (const Case& c : kCases)
    for (int storage = 0; storage < 4; ++storage) {
      const std::string name =
          describe(c) + " storage=" + std::to_string(storage) + " seed=" + std::to_string(seed);
      SCOPED_TRACE(name);
      Arguments args;
      fill(args, c, storage, seed++);
      const std::vector<double> want = resultOf(subhost::call(eightPasses(), 1, args.in()));
      result_log::values(name + " eight passes", want);
      check(args, want, name);
    }
}

TEST(NeqmatBits, PluginMatchesEightPassesAtEveryThreadCount) {
  forEveryCase(1, [](Arguments& args, const std::vector<double>& want, const std::string& name) {
    for (const char* threads : {"1", "2", "7", ""}) {
      SCOPED_TRACE(std::string("CONEKERNELS_THREADS=") + threads);
      ThreadsVariable t(threads);
      const std::vector<double> got = resultOf(plugins::run("neqmat", 1, args.in()));
      result_log::values(name + " threads=" + threads, got);
      expectSameBits(got, want);
    }
  });
}

// The accumulation called directly, with the tiling of the current case.
NormalTiling currentTiling;

void tiledNeqmat(int, mxArray* plhs[], int, const mxArray* prhs[]) {
  const SparseMatrixView A = storageView(prhs[0]), AAT = storageView(prhs[1]);
  const BlockStructure b = readBlockStructure(prhs[4]);
  plhs[0] = accumulateNormalMatrix(A, AAT, mxGetPr(prhs[2]), mxGetPr(prhs[3]), A.m, b.data, b.count,
                                   sizeof(double), currentTiling);
}

TEST(NeqmatBits, SmallTilesMatchEightPasses) {
  const subhost::Command tiled = subhost::linkedCommand("tiled", tiledNeqmat);
  // Rows x columns, threads: tiles smaller than m in both directions (with
  // sparse AAT, several row tiles a strip: the cursors; with dense AAT, the
  // next row tile's first block asked for by the last block of a tile),
  // whole columns, one tile for everything, and more threads than strips;
  // each in every version of the tile loops that the processor runs.
  const NormalTiling tilings[] = {
      {1, 1, 1, 1, 0}, {4, 3, 2, 1, 0},    {5, 2, 3, 1, 0},
      {8, 8, 0, 1, 0}, {1000, 4, 4, 1, 0}, {7, 1000, 9, 1, 0},
  };
  std::vector<int64_t> versions;
  for (int64_t v : {kTilesGeneric, kTilesAvx2, kTilesAvx512})
    if (tileVersionRuns(v)) versions.push_back(v);
  forEveryCase(100, [&](Arguments& args, const std::vector<double>& want, const std::string&) {
    for (const NormalTiling& t : tilings)
      for (int64_t version : versions) {
        SCOPED_TRACE("tile " + std::to_string(t.tileRows) + "x" + std::to_string(t.tileCols) +
                     " threads " + std::to_string(t.threads) + " version " +
                     std::to_string(version));
        currentTiling = t;
        currentTiling.vectors = version;
        expectSameBits(resultOf(subhost::call(tiled, 1, args.in())), want);
      }
  });
}

// The IEEE cases reach the output: a block of one entry whose a0*a0'
// overflows may not leave its other terms out (they add Inf*0 = NaN), nor
// may one with an infinite coefficient.
TEST(NeqmatBits, NonFiniteCasesReachTheOutput) {
  const struct {
    Case c;
    bool nan;  // some entry NaN (else some entry infinite)
  } table[] = {
      {{6, {1, 3}, false, {{0, Edit::HugeA0}}}, true},
      {{6, {1, 3}, false, {{0, Edit::TinyZ0}}}, true},
      {{6, {2, 1}, false, {{1, Edit::ZeroZ0}}}, false},
      {{6, {3, 2}, false, {{0, Edit::Boundary}}}, false},
  };
  for (const auto& row : table) {
    SCOPED_TRACE(describe(row.c));
    Arguments args;
    fill(args, row.c, 0, 7);
    const std::vector<double> got = resultOf(plugins::run("neqmat", 1, args.in()));
    result_log::values(describe(row.c) + " non-finite", got);
    bool nan = false, inf = false;
    for (double v : got) {
      nan = nan || isnan(v);
      inf = inf || isinf(v);
    }
    EXPECT_TRUE(row.nan ? nan : (inf || nan));
    expectSameBits(got, resultOf(subhost::call(eightPasses(), 1, args.in())));
  }
}

TEST(NeqmatThreads, CountFromTheVariable) {
  const struct {
    const char* text;
    int64_t threads;
  } table[] = {
      {nullptr, 0}, {"", 0},   {"1", 1},  {"8", 8},  {"256", 256}, {"257", 0},
      {"0", 0},     {"-2", 0}, {"4x", 0}, {" 4", 0}, {"3.5", 0},   {"99999999999999999999", 0},
  };
  for (const auto& row : table)
    EXPECT_EQ(threadsFromText(row.text), row.threads) << (row.text ? row.text : "(unset)");
}

}  // namespace
