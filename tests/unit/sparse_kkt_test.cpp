// The sparse KKT backend against the equations it solves and against the
// dense normal equations, for a scaling at random interior points of
// free, linear, second-order and rotated cones, small blocks (scaled in
// the KKT matrix) and large ones (a diagonal plus low rank with extra
// rows).
#include <gtest/gtest.h>
#include <math.h>

#include <random>
#include <vector>

#include "solver/cones/cone_set.h"
#include "solver/linsys/linear_system.h"
#include "solver/problem.h"

namespace {

using conesolver::ConeSet;
using conesolver::ConeSizes;
using conesolver::Problem;
using conesolver::Product;

// A in both storages: its first nd columns dense, the rest compressed.
void fill(Problem& P, const std::vector<double>& dense, int64_t m, int64_t n, int64_t nd) {
  P.m = m;
  P.n = n;
  P.nd = nd;
  P.A.assign(dense.begin(), dense.begin() + m * nd);
  P.sp.assign(1, 0);
  P.si.clear();
  P.sx.clear();
  {
    for (int64_t j = nd; j < n; ++j) {
      for (int64_t i = 0; i < m; ++i)
        if (dense[(size_t)(i + j * m)] != 0) {
          P.si.push_back(i);
          P.sx.push_back(dense[(size_t)(i + j * m)]);
        }
      P.sp.push_back((int64_t)P.si.size());
    }
  }
  P.b.assign((size_t)m, 0);
  P.c.assign((size_t)n, 0);
}

double maxAbs(const std::vector<double>& u) {
  double t = 0;
  for (double v : u) t = fmax(t, fabs(v));
  return t;
}

// The KKT backend's solve for random right sides: A*u = g, u =
// W'*W*(A'*v - r) + s on the cones and A'*v = r on the free variables,
// and the dense normal equations' answer (their free variables weighted,
// not exact).
void expectSameSolves(const std::vector<double>& A, int64_t m, int64_t n, const ConeSizes& k,
                      ConeSet& K, std::mt19937& gen) {
  std::normal_distribution<double> normal;
  Problem Ps, Pd;
  fill(Ps, A, m, n, 0);
  fill(Pd, A, m, n, k.denseEntries());
  for (const auto& c : K.cones()) c->analyse(Ps);
  auto sparse = conesolver::makeSparseKkt();
  auto dense = conesolver::makeDenseNormal();
  bool weak = false;
  ASSERT_TRUE(sparse->analyse(Ps, K));
  ASSERT_TRUE(sparse->factor(Ps, K, 0, &weak));
  ASSERT_TRUE(dense->analyse(Pd, K));
  ASSERT_TRUE(dense->factor(Pd, K, 0, &weak));

  std::vector<double> r((size_t)n), s((size_t)n, 0), g((size_t)m);
  for (double& v : r) v = normal(gen);
  for (int64_t j = k.f; j < n; ++j) s[(size_t)j] = normal(gen);
  for (double& v : g) v = normal(gen);
  // the method's vectors are symmetric on the semidefinite blocks
  int64_t at = n;
  for (auto q = k.s.rbegin(); q != k.s.rend(); ++q) {
    at -= *q * *q;
    for (int64_t a = 0; a < *q; ++a)
      for (int64_t b = 0; b < a; ++b) {
        r[(size_t)(at + b + a * *q)] = r[(size_t)(at + a + b * *q)];
        s[(size_t)(at + b + a * *q)] = s[(size_t)(at + a + b * *q)];
      }
  }
  std::vector<double> us((size_t)n), vs((size_t)m), ud((size_t)n), vd((size_t)m);
  sparse->solve(Ps, K, r.data(), s.data(), g.data(), us.data(), vs.data());
  dense->solve(Pd, K, r.data(), s.data(), g.data(), ud.data(), vd.data());

  // A*u = g; u = W'*W*(A'*v - r) + s on the cones, A'*v = r on the free
  std::vector<double> au((size_t)m), atv((size_t)n), hu((size_t)n);
  Ps.timesA(us.data(), au.data());
  for (int64_t i = 0; i < m; ++i) au[(size_t)i] -= g[(size_t)i];
  EXPECT_LE(maxAbs(au), 1e-10 * maxAbs(g));
  Ps.timesAt(vs.data(), atv.data());
  for (int64_t j = 0; j < n; ++j) atv[(size_t)j] -= r[(size_t)j];
  K.apply(Product::W2, atv.data(), hu.data());
  double worst = 0, worstFree = 0;
  for (int64_t j = 0; j < n; ++j) {
    if (j < k.f)
      worstFree = fmax(worstFree, fabs(atv[(size_t)j]));
    else
      worst = fmax(worst, fabs(hu[(size_t)j] + s[(size_t)j] - us[(size_t)j]));
  }
  EXPECT_LE(worst, 1e-9 * maxAbs(us));
  EXPECT_LE(worstFree, 1e-9 * maxAbs(r));
  // the dense equations (their free variables weighted, not exact)
  for (int64_t j = 0; j < n; ++j) ud[(size_t)j] -= us[(size_t)j];
  for (int64_t i = 0; i < m; ++i) vd[(size_t)i] -= vs[(size_t)i];
  EXPECT_LE(maxAbs(ud), 1e-5 * maxAbs(us));
  EXPECT_LE(maxAbs(vd), 1e-5 * maxAbs(vs));
}

TEST(SparseKkt, SolvesTheNewtonEquationsOfEveryConeKind) {
  std::mt19937 gen(7);
  std::normal_distribution<double> normal;
  std::uniform_real_distribution<double> uniform(0.5, 2);
  ConeSizes k;
  k.f = 3;
  k.l = 5;
  k.q = {4, 330, 1};
  k.r = {3, 330};
  const int64_t n = k.entries();
  // rows: 20 meeting every kind, and one row of its own for each of 320
  // entries of the large blocks (so that their dense part would be large)
  const int64_t big0 = k.f + k.l + 4, big1 = big0 + 330 + 1 + 3;
  const int64_t m = 20 + 640;
  std::vector<double> A((size_t)(m * n), 0);
  for (int64_t j = 0; j < n; ++j)
    for (int64_t i = 0; i < 20; ++i)
      if (j < k.f || (i + j) % 7 == 0) A[(size_t)(i + j * m)] = normal(gen);
  for (int64_t t = 0; t < 320; ++t) {
    A[(size_t)(20 + t + (big0 + t) * m)] = uniform(gen);
    A[(size_t)(340 + t + (big1 + t) * m)] = uniform(gen);
  }
  // interior x and z
  auto interior = [&](std::vector<double>& u) {
    u.assign((size_t)n, 0);
    int64_t at = 0;
    for (int64_t j = 0; j < k.f; ++j) u[(size_t)at++] = normal(gen);
    for (int64_t j = 0; j < k.l; ++j) u[(size_t)at++] = uniform(gen);
    for (int64_t q : k.q) {
      double t = 0;
      for (int64_t i = 1; i < q; ++i)
        t += (u[(size_t)(at + i)] = normal(gen)) * u[(size_t)(at + i)];
      u[(size_t)at] = sqrt(t) + uniform(gen);
      at += q;
    }
    for (int64_t q : k.r) {
      double t = 0;
      for (int64_t i = 2; i < q; ++i)
        t += (u[(size_t)(at + i)] = normal(gen)) * u[(size_t)(at + i)];
      u[(size_t)at] = u[(size_t)(at + 1)] = sqrt(t / 2) + uniform(gen);
      at += q;
    }
  };
  std::vector<double> x, z;
  interior(x);
  interior(z);
  ConeSet K(k);
  ASSERT_TRUE(K.setScaling(x.data(), z.data()));

  expectSameSolves(A, m, n, k, K, gen);
}

// Semidefinite blocks (which the rule keeps on the dense path) through
// the same interface: their scaled columns dense in the KKT matrix.
TEST(SparseKkt, SolvesWithSemidefiniteBlocks) {
  std::mt19937 gen(11);
  std::normal_distribution<double> normal;
  ConeSizes k;
  k.f = 1;
  k.l = 2;
  k.s = {3, 2};
  const int64_t n = k.entries(), m = 6;
  std::vector<double> A((size_t)(m * n));
  for (double& a : A) a = normal(gen);
  // the blocks' columns (p, r) and (r, p) alike
  int64_t at = k.f + k.l;
  for (int64_t q : k.s) {
    for (int64_t p = 0; p < q; ++p)
      for (int64_t r = 0; r < p; ++r)
        for (int64_t i = 0; i < m; ++i)
          A[(size_t)(i + (at + r + p * q) * m)] = A[(size_t)(i + (at + p + r * q) * m)];
    at += q * q;
  }
  // interior x and z: B*B' + I on the blocks
  auto interior = [&](std::vector<double>& u) {
    u.assign((size_t)n, 0);
    u[0] = normal(gen);
    u[1] = 1.5;
    u[2] = 0.7;
    int64_t o = k.f + k.l;
    for (int64_t q : k.s) {
      std::vector<double> B((size_t)(q * q));
      for (double& b : B) b = normal(gen);
      for (int64_t c = 0; c < q; ++c)
        for (int64_t i = 0; i < q; ++i) {
          double t = i == c ? 1 : 0;
          for (int64_t h = 0; h < q; ++h) t += B[(size_t)(i + h * q)] * B[(size_t)(c + h * q)];
          u[(size_t)(o + i + c * q)] = t;
        }
      o += q * q;
    }
  };
  std::vector<double> x, z;
  interior(x);
  interior(z);
  ConeSet K(k);
  ASSERT_TRUE(K.setScaling(x.data(), z.data()));
  expectSameSolves(A, m, n, k, K, gen);
}

}  // namespace
