// The semidefinite part of the normal matrix against trace(A_i*G*A_j*G)
// summed plainly, on a pattern that takes every way of summing (dense
// rows, rows that form G*A_i*G, rows summed by their entries), and the
// same bits for every number of threads.
#include "solver/cones/semidefinite_schur.h"

#include <gtest/gtest.h>
#include <math.h>
#include <string.h>

#include <random>
#include <vector>

#include "solver/problem.h"

namespace {

struct Pattern {
  conesolver::Problem P;
  std::vector<int64_t> orders;
  std::vector<double> G;                  // the blocks' G one after the other
  std::vector<std::vector<double>> rows;  // row i's full matrices, blocks concatenated
};

// Rows: `dense` with every entry, then `mid` with about `midEntries`
// symmetric pairs, then the rest with one entry (on the diagonal or a
// symmetric pair), in a shuffled order.
Pattern makePattern(int64_t m, int64_t dense, int64_t mid, int64_t midEntries,
                    const std::vector<int64_t>& orders, unsigned seed) {
  std::mt19937 gen(seed);
  std::uniform_real_distribution<double> u(-1, 1);
  Pattern t;
  t.orders = orders;
  int64_t n = 0;
  for (int64_t q : orders) n += q * q;
  t.rows.assign((size_t)m, std::vector<double>((size_t)n, 0));
  std::vector<int64_t> kind((size_t)m);
  for (int64_t i = 0; i < m; ++i) kind[(size_t)i] = i < dense ? 0 : i < dense + mid ? 1 : 2;
  std::shuffle(kind.begin(), kind.end(), gen);
  for (int64_t i = 0; i < m; ++i) {
    int64_t s = 0;
    for (int64_t q : orders) {
      double* A = t.rows[(size_t)i].data() + s;
      auto put = [&](int64_t p, int64_t r, double v) { A[p + r * q] = A[r + p * q] = v; };
      std::uniform_int_distribution<int64_t> at(0, q - 1);
      if (kind[(size_t)i] == 0) {
        for (int64_t r = 0; r < q; ++r)
          for (int64_t p = 0; p <= r; ++p) put(p, r, u(gen));
      } else {
        const int64_t e = kind[(size_t)i] == 1 ? midEntries : 1;
        for (int64_t k = 0; k < e; ++k) put(at(gen), at(gen), u(gen));
      }
      s += q * q;
    }
  }
  // compressed columns of the m x n matrix
  conesolver::Problem& P = t.P;
  P.m = m;
  P.n = n;
  P.nd = 0;
  P.sp.assign(1, 0);
  for (int64_t j = 0; j < n; ++j) {
    for (int64_t i = 0; i < m; ++i)
      if (t.rows[(size_t)i][(size_t)j] != 0) {
        P.si.push_back(i);
        P.sx.push_back(t.rows[(size_t)i][(size_t)j]);
      }
    P.sp.push_back((int64_t)P.si.size());
  }
  // G = F*F'/q + I per block
  for (int64_t q : orders) {
    std::vector<double> F((size_t)(q * q));
    for (double& f : F) f = u(gen);
    for (int64_t j = 0; j < q; ++j)
      for (int64_t i = 0; i < q; ++i) {
        double g = i == j ? 1 : 0;
        for (int64_t k = 0; k < q; ++k) g += F[(size_t)(i + k * q)] * F[(size_t)(j + k * q)] / q;
        t.G.push_back(g);
      }
  }
  return t;
}

// The lower triangle of sum over blocks of trace(A_i*G*A_j*G), plainly.
std::vector<double> plainNormal(const Pattern& t) {
  const int64_t m = t.P.m;
  std::vector<double> M((size_t)(m * m), 0);
  int64_t s = 0;
  for (int64_t q : t.orders) {
    const double* G = t.G.data() + s;
    std::vector<std::vector<double>> B((size_t)m, std::vector<double>((size_t)(q * q), 0));
    std::vector<double> T((size_t)(q * q));
    for (int64_t i = 0; i < m; ++i) {
      const double* A = t.rows[(size_t)i].data() + s;
      for (int64_t j = 0; j < q; ++j)
        for (int64_t r = 0; r < q; ++r) {
          double v = 0;
          for (int64_t k = 0; k < q; ++k) v += A[r + k * q] * G[k + j * q];
          T[(size_t)(r + j * q)] = v;
        }
      for (int64_t j = 0; j < q; ++j)
        for (int64_t r = 0; r < q; ++r) {
          double v = 0;
          for (int64_t k = 0; k < q; ++k) v += G[r + k * q] * T[(size_t)(k + j * q)];
          B[(size_t)i][(size_t)(r + j * q)] = v;
        }
    }
    for (int64_t j = 0; j < m; ++j)
      for (int64_t i = j; i < m; ++i) {
        const double* A = t.rows[(size_t)i].data() + s;
        double v = 0;
        for (int64_t k = 0; k < q * q; ++k) v += A[k] * B[(size_t)j][(size_t)k];
        M[(size_t)(i + j * m)] += v;
      }
    s += q * q;
  }
  return M;
}

std::vector<double> schurNormal(const Pattern& t, int64_t threads,
                                conesolver::SemidefiniteSchur::Counts* counts = nullptr) {
  conesolver::SemidefiniteSchur S;
  S.analyse(t.P, 0, t.orders, threads);
  if (counts) *counts = S.counts();
  std::vector<double> M((size_t)(t.P.m * t.P.m), 0);
  S.add(t.G.data(), M.data());
  return M;
}

TEST(semidefiniteSchur, EveryWayAgreesWithThePlainSum) {
  struct Case {
    int64_t m, dense, mid, midEntries;
    std::vector<int64_t> orders;
  };
  const Case cases[] = {
      {150, 8, 40, 25, {60}},      // all three kinds of rows in one block
      {90, 3, 20, 6, {30, 1, 7}},  // blocks of order 1 and small ones
      {40, 0, 0, 0, {12}},         // one entry a row only
  };
  bool sawDense = false, sawFormed = false, sawEntries = false;
  for (const Case& c : cases) {
    const Pattern t = makePattern(c.m, c.dense, c.mid, c.midEntries, c.orders, 7);
    const std::vector<double> want = plainNormal(t);
    conesolver::SemidefiniteSchur::Counts n;
    const std::vector<double> got = schurNormal(t, 1, &n);
    sawDense = sawDense || n.dense > 0;
    sawFormed = sawFormed || n.rankOne + n.product > 0;
    sawEntries = sawEntries || n.entries > 0;
    double top = 0;
    for (double w : want) top = fmax(top, fabs(w));
    for (int64_t j = 0; j < c.m; ++j)
      for (int64_t i = j; i < c.m; ++i)
        ASSERT_NEAR(got[(size_t)(i + j * c.m)], want[(size_t)(i + j * c.m)], 1e-12 * top)
            << "m " << c.m << " entry (" << i << ", " << j << ")";
    // the upper triangle is left alone
    for (int64_t j = 1; j < c.m; ++j)
      for (int64_t i = 0; i < j; ++i) ASSERT_EQ(got[(size_t)(i + j * c.m)], 0);
  }
  EXPECT_TRUE(sawDense && sawFormed && sawEntries);
}

TEST(semidefiniteSchur, SameBitsForEveryThreadCount) {
  const Pattern t = makePattern(200, 6, 60, 20, {50, 9}, 11);
  const std::vector<double> one = schurNormal(t, 1);
  for (int64_t threads : {2, 3, 8}) {
    const std::vector<double> many = schurNormal(t, threads);
    EXPECT_EQ(memcmp(one.data(), many.data(), one.size() * sizeof(double)), 0)
        << threads << " threads";
  }
}

}  // namespace
