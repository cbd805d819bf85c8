// The sparse LDL' and its order: solutions of random quasi-definite
// systems [-D1, A'; A, D2] in several orders, the pivot correction, the
// smallest sizes, malformed input, the order a permutation that cuts
// fill, and a refactorization with the bits of a fresh one.
#include <gtest/gtest.h>
#include <math.h>
#include <string.h>

#include <algorithm>
#include <numeric>
#include <random>
#include <vector>

#include "solver/sparse/ldl.h"
#include "tests/support/plain_minimum_degree.h"

namespace {

using conesolver::sparse::Ldl;
using conesolver::sparse::minimumDegreeOrder;
using conesolver::sparse::Upper;

// Builds the upper triangle from (row, column, value) triples, each
// column's rows ascending with the diagonal last; duplicates summed.
struct Triples {
  int64_t n;
  std::vector<int64_t> r, c;
  std::vector<double> v;
  void add(int64_t i, int64_t j, double x) {
    r.push_back(std::min(i, j));
    c.push_back(std::max(i, j));
    v.push_back(x);
  }
  Upper upper() const {
    std::vector<int64_t> at(r.size());
    std::iota(at.begin(), at.end(), 0);
    std::sort(at.begin(), at.end(),
              [&](int64_t a, int64_t b) { return c[a] != c[b] ? c[a] < c[b] : r[a] < r[b]; });
    Upper u;
    u.n = n;
    u.p.assign(n + 1, 0);
    for (int64_t q : at) {
      if (!u.i.empty() && u.i.back() == r[q] && u.p[c[q] + 1] > 0) {
        u.x.back() += v[q];
        continue;
      }
      u.i.push_back(r[q]);
      u.x.push_back(v[q]);
      ++u.p[c[q] + 1];
    }
    for (int64_t j = 0; j < n; ++j) u.p[j + 1] += u.p[j];
    return u;
  }
};

// [-D1, A'; A, D2]: A m x n with about perColumn entries a column, D1 and
// D2 positive diagonals spanning six orders of magnitude; the signs of
// the pivots -1 then +1.
Upper quasiDefinite(int64_t n, int64_t m, int64_t perColumn, unsigned seed,
                    std::vector<signed char>& sign) {
  std::mt19937_64 gen(seed);
  std::uniform_real_distribution<double> u(-1.0, 1.0);
  std::uniform_int_distribution<int64_t> row(0, m - 1);
  Triples t{n + m, {}, {}, {}};
  for (int64_t j = 0; j < n; ++j)
    for (int64_t e = 0; e < perColumn; ++e) t.add(n + row(gen), j, u(gen));
  sign.assign(n + m, 1);
  for (int64_t j = 0; j < n + m; ++j) {
    const double d = pow(10.0, 3.0 * u(gen));
    if (j < n) sign[j] = -1;
    t.add(j, j, j < n ? -d : d);
  }
  return t.upper();
}

// y = a*x for the symmetric matrix whose upper triangle is a.
std::vector<double> multiply(const Upper& a, const std::vector<double>& x) {
  std::vector<double> y(a.n, 0.0);
  for (int64_t j = 0; j < a.n; ++j)
    for (int64_t q = a.p[j]; q < a.p[j + 1]; ++q) {
      const int64_t i = a.i[q];
      y[i] += a.x[q] * x[j];
      if (i != j) y[j] += a.x[q] * x[i];
    }
  return y;
}

// |a*x - b| / (|a| |x| + |b|), max norms (|a| the largest entry).
double residual(const Upper& a, const std::vector<double>& x, const std::vector<double>& b) {
  const std::vector<double> ax = multiply(a, x);
  double r = 0, na = 0, nx = 0, nb = 0;
  for (int64_t k = 0; k < a.n; ++k) {
    r = std::max(r, fabs(ax[k] - b[k]));
    nx = std::max(nx, fabs(x[k]));
    nb = std::max(nb, fabs(b[k]));
  }
  for (double v : a.x) na = std::max(na, fabs(v));
  return r / (na * nx + nb);
}

std::vector<double> randomVector(int64_t n, unsigned seed) {
  std::mt19937_64 gen(seed);
  std::uniform_real_distribution<double> u(-1.0, 1.0);
  std::vector<double> b(n);
  for (double& v : b) v = u(gen);
  return b;
}

bool isPermutation(std::vector<int64_t> p, int64_t n) {
  std::sort(p.begin(), p.end());
  for (int64_t k = 0; k < (int64_t)p.size(); ++k)
    if (p[k] != k) return false;
  return (int64_t)p.size() == n;
}

enum class Order { natural, random, minimumDegree };

struct SolveCase {
  int64_t n, m, perColumn;
  Order order;
};

TEST(SparseLdl, SolvesQuasiDefiniteSystemsInEveryOrder) {
  const SolveCase cases[] = {
      {1, 1, 1, Order::natural},           {5, 3, 2, Order::random},
      {40, 25, 3, Order::natural},         {40, 25, 3, Order::random},
      {40, 25, 3, Order::minimumDegree},   {300, 200, 3, Order::random},
      {300, 200, 3, Order::minimumDegree}, {200, 300, 8, Order::minimumDegree},
      {1000, 50, 2, Order::minimumDegree},
  };
  unsigned seed = 1;
  for (const SolveCase& c : cases) {
    ++seed;
    std::vector<signed char> sign;
    const Upper a = quasiDefinite(c.n, c.m, c.perColumn, seed, sign);
    std::vector<int64_t> perm;
    if (c.order != Order::minimumDegree) {
      perm.resize(a.n);
      std::iota(perm.begin(), perm.end(), 0);
      if (c.order == Order::random) std::shuffle(perm.begin(), perm.end(), std::mt19937(seed));
    }
    Ldl f;
    ASSERT_TRUE(f.analyse(a, perm)) << c.n << " x " << c.m;
    EXPECT_TRUE(isPermutation(f.order(), a.n));
    int64_t corrected = -1;
    ASSERT_TRUE(f.factor(a.x.data(), sign.data(), 1e-14, 1e-7, &corrected));
    EXPECT_EQ(corrected, 0);
    const std::vector<double> b = randomVector(a.n, seed);
    std::vector<double> x = b;
    f.solve(x.data());
    EXPECT_LT(residual(a, x, b), 1e-13) << c.n << " x " << c.m << " order " << (int)c.order;
  }
}

// A pivot of the wrong sign or too small is replaced and counted; its
// row's solution then follows the replacement. A non-finite pivot fails.
TEST(SparseLdl, CorrectsPivotsOfTheWrongSign) {
  // [2 1; 1 0.5] is singular: the second pivot is 0 in the natural order.
  Triples t{3, {}, {}, {}};
  t.add(0, 0, 2.0);
  t.add(0, 1, 1.0);
  t.add(1, 1, 0.5);
  t.add(2, 2, -3.0);  // must be negative: fine
  const Upper a = t.upper();
  const std::vector<int64_t> natural = {0, 1, 2};
  Ldl f;
  ASSERT_TRUE(f.analyse(a, natural));
  const signed char sign[] = {1, 1, -1};
  int64_t corrected = 0;
  ASSERT_TRUE(f.factor(a.x.data(), sign, 1e-12, 1e-6, &corrected));
  EXPECT_EQ(corrected, 1);
  EXPECT_EQ(f.pivots()[1], 1e-6);
  // Pivot 2 asked positive: -3 replaced by +1e-6, a second correction.
  const signed char allPositive[] = {1, 1, 1};
  ASSERT_TRUE(f.factor(a.x.data(), allPositive, 1e-12, 1e-6, &corrected));
  EXPECT_EQ(corrected, 2);
  EXPECT_EQ(f.pivots()[2], 1e-6);
  // The solution of the regularized system [2 1; 1 0.5+1e-6] for b = [1; 1].
  std::vector<double> b = {1.0, 1.0, 1e-6};
  f.solve(b.data());
  EXPECT_NEAR(b[1], 0.5 / 1e-6, 1e-3);
  EXPECT_NEAR(b[2], 1.0, 1e-12);
  std::vector<double> bad = a.x;
  bad[0] = NAN;
  EXPECT_FALSE(f.factor(bad.data(), sign, 1e-12, 1e-6, &corrected));
}

TEST(SparseLdl, EmptyAndOneByOne) {
  Upper empty;
  empty.p = {0};
  Ldl f;
  ASSERT_TRUE(f.analyse(empty, {}));
  int64_t corrected = -1;
  EXPECT_TRUE(f.factor(nullptr, nullptr, 0.0, 1.0, &corrected));
  EXPECT_EQ(corrected, 0);
  EXPECT_EQ(f.factorNonzeros(), 0);
  EXPECT_TRUE(f.order().empty());
  f.solve(nullptr);

  Upper one;
  one.n = 1;
  one.p = {0, 1};
  one.i = {0};
  one.x = {4.0};
  const signed char sign[] = {1};
  ASSERT_TRUE(f.analyse(one, {}));
  ASSERT_TRUE(f.factor(one.x.data(), sign, 0.0, 1.0, &corrected));
  double b = 8.0;
  f.solve(&b);
  EXPECT_EQ(b, 2.0);
  EXPECT_EQ(f.factorNonzeros(), 0);
}

TEST(SparseLdl, RefusesMalformedPatternsAndOrders) {
  Triples t{3, {}, {}, {}};
  t.add(0, 0, 1.0);
  t.add(0, 2, 1.0);
  t.add(1, 1, 1.0);
  t.add(2, 2, 1.0);
  const Upper good = t.upper();
  Upper below = good, pointers = good, outside = good;
  below.i[1] = 2, below.i[2] = 1;  // column 1 gets row 2 (> 1)
  pointers.p[2] = 0;               // column pointers decrease
  outside.i[1] = -1;
  Ldl f;
  int64_t corrected;
  EXPECT_FALSE(f.factor(good.x.data(), nullptr, 0.0, 1.0, &corrected));  // not analysed
  EXPECT_TRUE(f.analyse(good, {2, 0, 1}));
  for (const Upper* a : {&below, &pointers, &outside}) EXPECT_FALSE(f.analyse(*a, {}));
  const std::vector<std::vector<int64_t>> orders = {{0, 1}, {0, 1, 1}, {0, 1, 3}, {-1, 0, 1}};
  for (const auto& perm : orders) EXPECT_FALSE(f.analyse(good, perm));
  EXPECT_FALSE(f.factor(good.x.data(), nullptr, 0.0, 1.0, &corrected));
}

// The order is a permutation on patterns with empty columns, a dense row
// and isolated blocks, and it cuts the fill of an arrow pointing the
// wrong way (dense first row: natural order fills all of L).
TEST(SparseLdl, MinimumDegreeOrderIsAPermutationThatCutsFill) {
  const int64_t n = 400;
  Triples arrow{n, {}, {}, {}}, mixed{n, {}, {}, {}};
  for (int64_t j = 0; j < n; ++j) {
    arrow.add(j, j, 4.0);
    if (j > 0) arrow.add(0, j, 1.0);
    if (j % 7 == 3) continue;  // empty columns
    mixed.add(j, j, 4.0);
    if (j % 5) mixed.add(j - 1, j, 1.0);
    if (j % 3 == 0) mixed.add(11, j, 1.0);  // a dense row and column
  }
  for (const Triples* t : {&arrow, &mixed}) {
    std::vector<int64_t> perm;
    minimumDegreeOrder(t->upper(), perm);
    EXPECT_TRUE(isPermutation(perm, n));
  }
  std::vector<int64_t> natural(n);
  std::iota(natural.begin(), natural.end(), 0);
  Ldl byNatural, byDegree;
  ASSERT_TRUE(byNatural.analyse(arrow.upper(), natural));
  ASSERT_TRUE(byDegree.analyse(arrow.upper(), {}));
  EXPECT_EQ(byNatural.factorNonzeros(), n * (n - 1) / 2);
  EXPECT_EQ(byDegree.factorNonzeros(), n - 1);
}

// Patterns of cone programs and a grid: the approximate order's fill
// close to that of the plain minimum-degree order (exact degrees), far
// below the natural order's where that one fills.
Upper grid(int64_t k) {
  Triples t{k * k, {}, {}, {}};
  for (int64_t r = 0; r < k; ++r)
    for (int64_t c = 0; c < k; ++c) {
      const int64_t j = r * k + c;
      t.add(j, j, 4.0);
      if (c + 1 < k) t.add(j, j + 1, -1.0);
      if (r + 1 < k) t.add(j, j + k, -1.0);
    }
  return t.upper();
}

// [I, G'; G, -W]: G m x n, 3 entries a column in rows near the column's
// place (banded) or anywhere; W diagonal, or one 3 x 3 block a cone.
Upper coneKkt(int64_t n, int64_t m, bool banded, bool cones, unsigned seed) {
  std::mt19937_64 gen(seed);
  Triples t{n + m, {}, {}, {}};
  for (int64_t j = 0; j < n; ++j) {
    t.add(j, j, 1.0);
    for (int e = 0; e < 3; ++e) {
      int64_t r = (int64_t)(gen() % (uint64_t)m);
      if (banded) r = std::min<int64_t>(m - 1, j * m / n + (int64_t)(gen() % 20));
      t.add(j, n + r, 0.5);
    }
  }
  for (int64_t r = 0; r < m; ++r) {
    t.add(n + r, n + r, -1.0);
    if (cones && r % 3) t.add(n + r - 1, n + r, -0.1);
    if (cones && r % 3 == 2) t.add(n + r - 2, n + r, -0.1);
  }
  return t.upper();
}

TEST(SparseLdl, FillCloseToThePlainMinimumDegreeOrder) {
  std::vector<signed char> sign;
  struct Case {
    const char* name;
    Upper a;
  };
  const Case cases[] = {
      {"grid 30 x 30", grid(30)},
      {"random LP", coneKkt(300, 600, false, false, 1)},
      {"banded LP", coneKkt(1000, 2000, true, false, 2)},
      {"3-cones", coneKkt(600, 900, false, true, 3)},
      {"random quasi-definite", quasiDefinite(400, 300, 4, 4, sign)},
  };
  for (const Case& c : cases) {
    std::vector<int64_t> natural(c.a.n);
    std::iota(natural.begin(), natural.end(), 0);
    Ldl byNatural, byPlain, byOrder;
    ASSERT_TRUE(byNatural.analyse(c.a, natural));
    ASSERT_TRUE(byPlain.analyse(c.a, plainMinimumDegree(c.a)));
    ASSERT_TRUE(byOrder.analyse(c.a, {}));
    const double plain = (double)byPlain.factorNonzeros();
    EXPECT_LE((double)byOrder.factorNonzeros(), 1.1 * plain) << c.name;
  }
}

// New values into the kept analysis give the bits of an object analysed
// and factored afresh, and after a failed factorization as well.
TEST(SparseLdl, RefactorGivesTheBitsOfAFreshFactorization) {
  std::vector<signed char> sign;
  const Upper a = quasiDefinite(150, 100, 3, 7, sign);
  Upper other = quasiDefinite(150, 100, 3, 7, sign);
  std::mt19937_64 gen(9);
  std::uniform_real_distribution<double> u(0.5, 2.0);
  for (double& v : other.x) v *= u(gen);
  Ldl kept, fresh;
  ASSERT_TRUE(kept.analyse(a, {}));
  int64_t corrected;
  ASSERT_TRUE(kept.factor(a.x.data(), sign.data(), 1e-14, 1e-7, &corrected));
  std::vector<double> bad = a.x;
  bad[bad.size() / 2] = INFINITY;
  EXPECT_FALSE(kept.factor(bad.data(), sign.data(), 1e-14, 1e-7, &corrected));
  ASSERT_TRUE(kept.factor(other.x.data(), sign.data(), 1e-14, 1e-7, &corrected));
  ASSERT_TRUE(fresh.analyse(other, {}));
  ASSERT_TRUE(fresh.factor(other.x.data(), sign.data(), 1e-14, 1e-7, &corrected));
  ASSERT_EQ(kept.order(), fresh.order());
  const std::vector<double> b = randomVector(other.n, 3);
  std::vector<double> x1 = b, x2 = b;
  kept.solve(x1.data());
  fresh.solve(x2.data());
  EXPECT_EQ(memcmp(x1.data(), x2.data(), x1.size() * sizeof(double)), 0);
  EXPECT_LT(residual(other, x1, b), 1e-13);
}

}  // namespace
