// The solver on problems whose answers are known: random strictly
// feasible problems of every cone kind (checked by their optimality
// conditions), rotated cones against their second-order form, the two
// kinds of certificates, dependent rows, data of any scale and the limits.
// The command's argument tests are rows of tests/cases/coneipm.cases.
#include <gtest/gtest.h>
#include <math.h>

#include <random>
#include <vector>

#include "solver/dense/dense_matrix.h"
#include "solver/solve.h"

namespace {

// A problem: A (m x n, column-major), b, c, K = [nf, nl, q...] and the
// orders s of semidefinite blocks (none when empty), r the rotated cones'
// sizes (after the second-order cones).
struct Problem {
  int64_t m, n;
  std::vector<double> A, b, c, K;
  std::vector<double> s = {};
  std::vector<double> r = {};
};

struct Result {
  conesolver::Result out;
  std::vector<double> x, y, z;
  std::string status() const { return conesolver::statusName(out.status); }
  int64_t iterations() const { return out.iter; }
};

Result solve(const Problem& p, int64_t maxit = 100) {
  conesolver::Input in;
  in.m = p.m;
  in.n = p.n;
  in.values = p.A.data();
  in.b = p.b.data();
  in.c = p.c.data();
  conesolver::ConeSizes k;
  k.f = (int64_t)p.K[0];
  k.l = (int64_t)p.K[1];
  for (size_t i = 2; i < p.K.size(); ++i) k.q.push_back((int64_t)p.K[i]);
  for (double q : p.r) k.r.push_back((int64_t)q);
  for (double q : p.s) k.s.push_back((int64_t)q);
  conesolver::Settings st;
  st.maxit = maxit;
  Result r;
  conesolver::solve(in, k, st, r.out);
  r.x = r.out.x;
  r.y = r.out.y;
  r.z = r.out.z;
  return r;
}

// The smallest eigenvalue of u's cone part (free entries skipped; a
// block's symmetric part).
double coneMin(const std::vector<double>& u, const std::vector<double>& K,
               const std::vector<double>& s = {}) {
  size_t j = (size_t)K[0];
  double least = INFINITY;
  for (int64_t i = 0; i < (int64_t)K[1]; ++i) least = fmin(least, u[j++]);
  for (size_t k = 2; k < K.size(); ++k) {
    const size_t q = (size_t)K[k];
    double t = 0;
    for (size_t i = 1; i < q; ++i) t += u[j + i] * u[j + i];
    least = fmin(least, u[j] - sqrt(t));
    j += q;
  }
  for (double order : s) {
    const int64_t q = (int64_t)order;
    std::vector<double> T((size_t)(q * q)), work((size_t)(3 * q));
    dense::symmetricPart(u.data() + j, T.data(), q);
    least = fmin(least, dense::smallestEigenvalue(T.data(), work.data(), q));
    j += (size_t)(q * q);
  }
  return least;
}

// The largest |u_ij - u_ji| over the blocks of u.
double asymmetry(const std::vector<double>& u, const Problem& p) {
  size_t j = (size_t)p.n;
  for (double order : p.s) j -= (size_t)(order * order);
  double worst = 0;
  for (double order : p.s) {
    const size_t q = (size_t)order;
    for (size_t a = 0; a < q; ++a)
      for (size_t b = 0; b < q; ++b) worst = fmax(worst, fabs(u[j + a + b * q] - u[j + b + a * q]));
    j += q * q;
  }
  return worst;
}

std::vector<double> times(const Problem& p, const std::vector<double>& x) {
  std::vector<double> r((size_t)p.m, 0.0);
  for (int64_t j = 0; j < p.n; ++j)
    for (int64_t i = 0; i < p.m; ++i) r[(size_t)i] += p.A[(size_t)(i + j * p.m)] * x[(size_t)j];
  return r;
}

std::vector<double> timesTransposed(const Problem& p, const std::vector<double>& y) {
  std::vector<double> r((size_t)p.n, 0.0);
  for (int64_t j = 0; j < p.n; ++j)
    for (int64_t i = 0; i < p.m; ++i) r[(size_t)j] += p.A[(size_t)(i + j * p.m)] * y[(size_t)i];
  return r;
}

double dot(const std::vector<double>& u, const std::vector<double>& v) {
  double s = 0;
  for (size_t i = 0; i < u.size(); ++i) s += u[i] * v[i];
  return s;
}

// A point well inside the cone part (free entries anything).
std::vector<double> interior(const std::vector<double>& K, int64_t n, std::mt19937& rng) {
  std::uniform_real_distribution<double> u(-1.0, 1.0);
  std::vector<double> x((size_t)n);
  size_t j = 0;
  for (int64_t i = 0; i < (int64_t)K[0]; ++i) x[j++] = 3 * u(rng);
  for (int64_t i = 0; i < (int64_t)K[1]; ++i) x[j++] = 1.5 + u(rng);
  for (size_t k = 2; k < K.size(); ++k) {
    const size_t q = (size_t)K[k];
    double t = 0;
    for (size_t i = 1; i < q; ++i) {
      x[j + i] = u(rng);
      t += x[j + i] * x[j + i];
    }
    x[j] = sqrt(t) + 0.5 + fabs(u(rng));
    j += q;
  }
  return x;
}

// Random A (rows not symmetric on the blocks), b = As*x0 and c = As'*y0 +
// z0 for As the symmetric parts of A's rows, x0 and z0 inside K with
// positive definite blocks (z0 zero on the free entries): both problems
// strictly feasible, so solved, with symmetric x and z on the blocks.
TEST(conesolver, SolvesStrictlyFeasibleProblemsOfEveryConeKind) {
  std::mt19937 rng(2027);
  std::normal_distribution<double> g(0.0, 1.0);
  struct Structure {
    std::vector<double> K, s;
  };
  const std::vector<Structure> structures = {
      {{0, 3}, {}},        {{0, 0, 3}, {}},     {{2, 2, 3}, {}},        {{0, 1, 2, 2, 5}, {}},
      {{3, 0, 4, 4}, {}},  {{1, 5, 2, 3}, {}},  {{0, 0, 12}, {}},       {{4, 6, 3, 3, 3, 3}, {}},
      {{0, 10, 2, 7}, {}}, {{2, 0, 2}, {}},     {{0, 20, 5, 5, 6}, {}}, {{0, 0}, {3}},
      {{1, 2, 3}, {2, 4}}, {{0, 0}, {1, 5, 1}}, {{2, 3}, {6}},          {{0, 4, 5}, {8, 3}}};
  for (size_t t = 0; t < structures.size(); ++t) {
    Problem p;
    p.K = structures[t].K;
    p.s = structures[t].s;
    int64_t cones = 0, blocks = 0;
    for (double k : p.K) cones += (int64_t)k;
    for (double k : p.s) blocks += (int64_t)(k * k);
    p.n = cones + blocks;
    // at least the free variables' count of rows, fewer rows than columns
    p.m = std::max<int64_t>((int64_t)p.K[0] + 1, (cones + blocks / 2) / 2);
    p.A.resize((size_t)(p.m * p.n));
    for (double& a : p.A) a = (t % 3 == 0 ? 100.0 : 1.0) * g(rng);
    Problem sym = p;  // A with the symmetric parts of its rows
    int64_t j0 = cones;
    for (double order : p.s) {
      const int64_t q = (int64_t)order;
      for (int64_t a = 0; a < q; ++a)
        for (int64_t b = 0; b < q; ++b)
          for (int64_t i = 0; i < p.m; ++i)
            sym.A[(size_t)(i + (j0 + a + b * q) * p.m)] =
                (p.A[(size_t)(i + (j0 + a + b * q) * p.m)] +
                 p.A[(size_t)(i + (j0 + b + a * q) * p.m)]) /
                2;
      j0 += q * q;
    }
    auto point = [&]() {
      std::vector<double> x = interior(p.K, p.n, rng);
      int64_t j = cones;
      for (double order : p.s) {
        // B*B' + I
        const int64_t q = (int64_t)order;
        std::vector<double> B((size_t)(q * q));
        for (double& v : B) v = g(rng) / sqrt((double)q);
        for (int64_t a = 0; a < q; ++a)
          for (int64_t b = 0; b < q; ++b) {
            double v = a == b;
            for (int64_t k = 0; k < q; ++k) v += B[(size_t)(a + k * q)] * B[(size_t)(b + k * q)];
            x[(size_t)(j + a + b * q)] = v;
          }
        j += q * q;
      }
      return x;
    };
    std::vector<double> x0 = point(), z0 = point();
    for (int64_t j = 0; j < (int64_t)p.K[0]; ++j) z0[(size_t)j] = 0;
    std::vector<double> y0((size_t)p.m);
    for (double& v : y0) v = g(rng);
    p.b = times(sym, x0);
    p.c = timesTransposed(sym, y0);
    for (int64_t j = 0; j < p.n; ++j) p.c[(size_t)j] += z0[(size_t)j];

    Result r = solve(p);
    ASSERT_EQ(r.status(), "solved") << "structure " << t;
    std::vector<double> ax = times(sym, r.x), aty = timesTransposed(sym, r.y);
    double pres = 0, dres = 0;
    for (int64_t i = 0; i < p.m; ++i) pres = fmax(pres, fabs(ax[(size_t)i] - p.b[(size_t)i]));
    for (int64_t j = 0; j < p.n; ++j)
      dres = fmax(dres, fabs(aty[(size_t)j] + r.z[(size_t)j] - p.c[(size_t)j]));
    const double scale = 1 + fabs(dot(p.c, r.x));
    EXPECT_LT(pres, 1e-6 * (1 + fabs(p.b[0]))) << "structure " << t;
    EXPECT_LT(dres, 1e-6 * scale) << "structure " << t;
    EXPECT_GT(coneMin(r.x, p.K, p.s), -1e-8) << "structure " << t;
    EXPECT_GT(coneMin(r.z, p.K, p.s), -1e-8) << "structure " << t;
    for (int64_t j = 0; j < (int64_t)p.K[0]; ++j) EXPECT_EQ(r.z[(size_t)j], 0.0);
    EXPECT_EQ(asymmetry(r.x, p), 0.0) << "structure " << t;
    EXPECT_EQ(asymmetry(r.z, p), 0.0) << "structure " << t;
    EXPECT_LT(fabs(dot(p.c, r.x) - dot(p.b, r.y)), 1e-6 * scale) << "structure " << t;
    EXPECT_LT(r.iterations(), 40) << "structure " << t;
  }
}

// min x1 with x1 >= norm(x2, x3), x2 + x3 = 2: x = (sqrt 2, 1, 1), y = 1/sqrt 2;
// with a free variable u and t >= |u - 3|: u = 3.
TEST(conesolver, KnownSolutions) {
  Result r = solve({1, 3, {0, 1, 1}, {2}, {1, 0, 0}, {0, 0, 3}});
  ASSERT_EQ(r.status(), "solved");
  EXPECT_NEAR(r.x[0], sqrt(2.0), 1e-7);
  EXPECT_NEAR(r.x[1], 1, 1e-7);
  EXPECT_NEAR(r.y[0], 1 / sqrt(2.0), 1e-7);
  r = solve({1, 3, {-1, 0, 1}, {-3}, {0, 1, 0}, {1, 0, 2}});
  ASSERT_EQ(r.status(), "solved");
  EXPECT_NEAR(r.x[0], 3, 1e-6);
  EXPECT_NEAR(r.x[1], 0, 1e-7);
}

// min trace(C*X) with trace(X) = 1 is C's least eigenvalue, at X = v*v';
// the Lovasz theta of the 5-cycle: max sum(X) with trace(X) = 1 and
// X_ij = 0 on the edges is sqrt(5).
TEST(conesolver, KnownSemidefiniteSolutions) {
  Result r = solve({1, 4, {1, 0, 0, 1}, {1}, {2, 1, 1, 2}, {0, 0}, {2}});
  ASSERT_EQ(r.status(), "solved");
  EXPECT_NEAR(r.y[0], 1, 1e-8);
  for (size_t i = 0; i < 4; ++i) EXPECT_NEAR(r.x[i], i == 0 || i == 3 ? 0.5 : -0.5, 1e-6);
  Problem theta{
      6,      25, std::vector<double>(150, 0.0), {1, 0, 0, 0, 0, 0}, std::vector<double>(25, -1.0),
      {0, 0}, {5}};
  for (int i = 0; i < 5; ++i) {
    theta.A[(size_t)(0 + (i + 5 * i) * 6)] = 1;
    const int j = (i + 1) % 5;
    theta.A[(size_t)(1 + i + (i + 5 * j) * 6)] = 1;
    theta.A[(size_t)(1 + i + (j + 5 * i) * 6)] = 1;
  }
  r = solve(theta);
  ASSERT_EQ(r.status(), "solved");
  EXPECT_NEAR(-dot(theta.c, r.x), sqrt(5.0), 1e-7);
  EXPECT_NEAR(-r.y[0], sqrt(5.0), 1e-7);
}

// X >= 0 with trace(X) = -1 has no solution: b'*y = 1 with z = -A'*y
// positive semidefinite; min -trace(X) with X_12 + X_21 = 0 is unbounded:
// x = I/2 has A*x = 0 and c'*x = -1.
TEST(conesolver, SemidefiniteCertificates) {
  Result r = solve({1, 4, {1, 0, 0, 1}, {-1}, {1, 0, 0, 1}, {0, 0}, {2}});
  ASSERT_EQ(r.status(), "primal infeasible");
  EXPECT_NEAR(-r.y[0], 1, 1e-9);
  EXPECT_GT(coneMin(r.z, {0, 0}, {2}), -1e-9);
  r = solve({1, 4, {0, 1, 1, 0}, {0}, {-1, 0, 0, -1}, {0, 0}, {2}});
  ASSERT_EQ(r.status(), "dual infeasible");
  EXPECT_NEAR(-(r.x[0] + r.x[3]), -1, 1e-9);
  EXPECT_NEAR(r.x[1] + r.x[2], 0, 1e-8);
  EXPECT_GT(coneMin(r.x, {0, 0}, {2}), -1e-9);
}

// x >= 0 with x1 + x2 = -1 has no solution: b'*y = 1 and z = -A'*y >= 0.
// min -u with u = x1, x1 >= 0, u free is unbounded: A*x = 0, c'*x = -1.
TEST(conesolver, Certificates) {
  Result r = solve({1, 2, {1, 1}, {-1}, {1, 1}, {0, 2}});
  ASSERT_EQ(r.status(), "primal infeasible");
  EXPECT_NEAR(-r.y[0], 1, 1e-9);
  EXPECT_GE(r.z[0], 0);
  EXPECT_NEAR(r.z[0], -r.y[0], 1e-9);
  EXPECT_TRUE(isnan(r.x[0]));
  r = solve({1, 2, {1, -1}, {0}, {-1, 0}, {1, 1}});
  ASSERT_EQ(r.status(), "dual infeasible");
  EXPECT_NEAR(r.x[0] - r.x[1], 0, 1e-7);
  EXPECT_NEAR(-r.x[0], -1, 1e-9);
  EXPECT_GE(r.x[1], 0);
  EXPECT_TRUE(isnan(r.y[0]));
}

// A repeated row is dropped when b agrees with it (its y entry 0) and
// proves the problem infeasible when it does not; the iteration limit 0
// stops at the start.
TEST(conesolver, DependentRowsAndIterationLimit) {
  Result r = solve({2, 3, {0, 0, 1, 1, 1, 1}, {2, 2}, {1, 0, 0}, {0, 0, 3}});
  ASSERT_EQ(r.status(), "solved");
  ASSERT_EQ(r.out.dependent.size(), 1u);
  EXPECT_NEAR(r.x[0], sqrt(2.0), 1e-7);
  EXPECT_EQ(r.y[(size_t)r.out.dependent[0]], 0.0);
  r = solve({2, 3, {0, 0, 1, 1, 1, 1}, {2, 3}, {1, 0, 0}, {0, 0, 3}});
  ASSERT_EQ(r.status(), "primal infeasible");
  EXPECT_NEAR(2 * r.y[0] + 3 * r.y[1], 1, 1e-12);
  EXPECT_NEAR(r.y[0] + r.y[1], 0, 1e-12);
  r = solve({1, 3, {0, 1, 1}, {2}, {1, 0, 0}, {0, 0, 3}}, 0);
  EXPECT_EQ(r.status(), "iteration limit");
  EXPECT_EQ(r.iterations(), 0);
}

// A zero A: b = 0 leaves nothing but the cone (x = 0 optimal), b ~= 0 is
// infeasible.
TEST(conesolver, ZeroMatrix) {
  Result r = solve({1, 3, {0, 0, 0}, {0}, {1, 0, 0}, {0, 0, 3}});
  EXPECT_EQ(r.status(), "solved");
  EXPECT_NEAR(r.out.pobj, 0, 1e-8);
  r = solve({1, 3, {0, 0, 0}, {1}, {1, 0, 0}, {0, 0, 3}});
  EXPECT_EQ(r.status(), "primal infeasible");
  EXPECT_NEAR(r.y[0], 1, 1e-15);
}

// Rotated cones: min x0 + x1 with 2*x0*x1 >= x2^2, x2 = 1 is sqrt(2); a
// random problem of second-order and rotated cones against the same
// problem written with second-order cones only (x = T*u).
TEST(conesolver, RotatedCones) {
  Result r = solve({1, 3, {0, 0, 1}, {1}, {1, 1, 0}, {0, 0}, {}, {3}});
  ASSERT_EQ(r.status(), "solved");
  EXPECT_NEAR(r.out.pobj, sqrt(2.0), 1e-8);
  EXPECT_NEAR(r.x[0], 1 / sqrt(2.0), 1e-6);
  EXPECT_NEAR(2 * r.x[0] * r.x[1], 1, 1e-7);
  std::mt19937 rng(7);
  std::normal_distribution<double> g(0.0, 1.0);
  Problem p{3, 9, std::vector<double>(27), {}, {}, {0, 2, 3}, {}, {4}};
  for (double& a : p.A) a = g(rng);
  // x inside: linear 1, the cone (2; .5, .5), the rotated (1, 1, .3, .3)
  const std::vector<double> x0 = {1, 1, 2, .5, .5, 1, 1, .3, .3};
  p.b.assign(3, 0);
  for (int64_t j = 0; j < 9; ++j)
    for (int64_t i = 0; i < 3; ++i) p.b[(size_t)i] += p.A[(size_t)(i + j * 3)] * x0[(size_t)j];
  p.c = {1, 2, 3, 0, 1, 1, 2, 0, -1};
  r = solve(p);
  ASSERT_EQ(r.status(), "solved");
  Problem q = p;  // columns 5, 6 mixed: the rotated cone as a second-order one
  q.K = {0, 2, 3, 4};
  q.r = {};
  const double h = 1 / sqrt(2.0);
  for (int64_t i = 0; i < 3; ++i) {
    const double a = p.A[(size_t)(i + 5 * 3)], b = p.A[(size_t)(i + 6 * 3)];
    q.A[(size_t)(i + 5 * 3)] = (a + b) * h;
    q.A[(size_t)(i + 6 * 3)] = (a - b) * h;
  }
  q.c[5] = (p.c[5] + p.c[6]) * h;
  q.c[6] = (p.c[5] - p.c[6]) * h;
  Result s = solve(q);
  ASSERT_EQ(s.status(), "solved");
  EXPECT_NEAR(r.out.pobj, s.out.pobj, 1e-7 * (1 + fabs(s.out.pobj)));
  EXPECT_NEAR(r.x[5], (s.x[5] + s.x[6]) * h, 1e-5);
  EXPECT_NEAR(r.x[6], (s.x[5] - s.x[6]) * h, 1e-5);
}

// Positive scalings of A, b and c change no status: min c'*x with
// x1 + x2 = 1, x >= 0 is solved at x = (1, 0) for every scale, also where
// ||b|| or ||c|| is far from 1.
TEST(conesolver, ScaledDataKeepsItsStatus) {
  for (double sa : {1e-10, 1.0, 1e10})
    for (double sb : {1e-12, 1.0, 1e8, 1e12})
      for (double sc : {1e-12, 1.0, 1e8, 1e12}) {
        Result r = solve({1, 2, {sa, sa}, {sb}, {sc, 2 * sc}, {0, 2}});
        ASSERT_EQ(r.status(), "solved") << sa << " " << sb << " " << sc;
        EXPECT_NEAR(r.x[0] * sa / sb, 1, 1e-6) << sa << " " << sb << " " << sc;
        EXPECT_NEAR(r.out.pobj / (sb / sa * sc), 1, 1e-7) << sa << " " << sb << " " << sc;
      }
}

}  // namespace
