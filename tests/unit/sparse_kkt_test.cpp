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

// A in both storages: dense (nd = n) and compressed (nd = 0).
void fill(Problem& P, const std::vector<double>& dense, int64_t m, int64_t n, bool compressed) {
  P.m = m;
  P.n = n;
  P.nd = compressed ? 0 : n;
  P.A = compressed ? std::vector<double>() : dense;
  P.sp.assign(1, 0);
  P.si.clear();
  P.sx.clear();
  if (compressed)
    for (int64_t j = 0; j < n; ++j) {
      for (int64_t i = 0; i < m; ++i)
        if (dense[(size_t)(i + j * m)] != 0) {
          P.si.push_back(i);
          P.sx.push_back(dense[(size_t)(i + j * m)]);
        }
      P.sp.push_back((int64_t)P.si.size());
    }
  P.b.assign((size_t)m, 0);
  P.c.assign((size_t)n, 0);
}

double maxAbs(const std::vector<double>& u) {
  double t = 0;
  for (double v : u) t = fmax(t, fabs(v));
  return t;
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

  Problem Ps, Pd;
  fill(Ps, A, m, n, true);
  fill(Pd, A, m, n, false);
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

}  // namespace
