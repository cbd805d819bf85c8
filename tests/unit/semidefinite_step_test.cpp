// The semidefinite step to the boundary against the least eigenvalue of
// L\dU/L' computed in full (never beyond it, and close to it), and the
// triangular product it and the scaling use against plain loops.
#include "solver/cones/semidefinite_step.h"

#include <gtest/gtest.h>
#include <math.h>

#include <random>
#include <vector>

#include "solver/dense/linalg.h"

namespace {

std::vector<double> randomMatrix(int64_t q, std::mt19937& gen) {
  std::uniform_real_distribution<double> u(-1, 1);
  std::vector<double> A((size_t)(q * q));
  for (double& a : A) a = u(gen);
  return A;
}

TEST(semidefiniteStep, TriangularProduct) {
  std::mt19937 gen(3);
  const int64_t n = 37, k = 5;
  std::vector<double> L = randomMatrix(n, gen), B = randomMatrix(n, gen);
  B.resize((size_t)(n * k));
  for (bool trans : {false, true}) {
    std::vector<double> got = B;
    linalg::multiplyLower(trans, L.data(), n, n, got.data(), k, n);
    for (int64_t j = 0; j < k; ++j)
      for (int64_t i = 0; i < n; ++i) {
        double want = 0;
        for (int64_t h = 0; h < n; ++h) {
          const int64_t r = trans ? h : i, c = trans ? i : h;  // L(r, c), r >= c
          if (r >= c) want += L[(size_t)(r + c * n)] * B[(size_t)(h + j * n)];
        }
        EXPECT_NEAR(got[(size_t)(i + j * n)], want, 1e-13) << trans << " " << i << " " << j;
      }
  }
}

TEST(semidefiniteStep, NeverBeyondTheBoundaryAndCloseToIt) {
  std::mt19937 gen(5);
  // (order, conditioning of U: its eigenvalues 10^-spread .. 1, dU's kind)
  struct Case {
    int64_t q;
    double spread;
    int kind;  // 0 indefinite, 1 positive semidefinite (no boundary), 2 one negative direction
  };
  const Case cases[] = {{1, 0, 0},    {2, 0, 0},    {30, 0, 0}, {80, 6, 0},
                        {120, 10, 0}, {100, 14, 0}, {25, 3, 1}, {60, 4, 2}};
  for (const Case& c : cases) {
    const int64_t q = c.q;
    // U = Q*diag(d)*Q' from an orthogonal Q (eigenvectors of a random matrix)
    std::vector<double> Q = randomMatrix(q, gen), w((size_t)q);
    for (int64_t j = 0; j < q; ++j)
      for (int64_t i = 0; i < j; ++i) Q[(size_t)(i + j * q)] = Q[(size_t)(j + i * q)];
    ASSERT_TRUE(linalg::symmetricEigen(Q.data(), q, w.data()));
    std::vector<double> U((size_t)(q * q), 0), dU = randomMatrix(q, gen);
    for (int64_t j = 0; j < q; ++j)
      for (int64_t i = 0; i < q; ++i) {
        double s = 0;
        for (int64_t k = 0; k < q; ++k) {
          const double d = pow(10.0, -c.spread * (double)k / (double)(q > 1 ? q - 1 : 1));
          s += Q[(size_t)(i + k * q)] * d * Q[(size_t)(j + k * q)];
        }
        U[(size_t)(i + j * q)] = s;
      }
    for (int64_t j = 0; j < q; ++j)
      for (int64_t i = 0; i < j; ++i) dU[(size_t)(i + j * q)] = dU[(size_t)(j + i * q)];
    if (c.kind > 0) {
      // dU = F*F' (minus a multiple of U's first eigenvector's square)
      const std::vector<double> F = dU;
      for (int64_t j = 0; j < q; ++j)
        for (int64_t i = 0; i < q; ++i) {
          double s = 0;
          for (int64_t k = 0; k < q; ++k) s += F[(size_t)(i + k * q)] * F[(size_t)(j + k * q)];
          if (c.kind == 2) s -= 3.0 * q * Q[(size_t)i] * Q[(size_t)j];
          dU[(size_t)(i + j * q)] = s;
        }
    }
    std::vector<double> L = U;
    ASSERT_TRUE(linalg::choleskyLower(L.data(), q, q));
    std::vector<double> A((size_t)(q * q)), B((size_t)(q * q)), small;
    int64_t fulls = 0;
    const double a =
        conesolver::semidefiniteStep(dU.data(), L.data(), q, A.data(), B.data(), small, &fulls);
    // the least eigenvalue of L\dU/L' in full
    const double exact = [&]() {
      std::vector<double> Y = dU, T((size_t)(q * q));
      linalg::solveLower(false, L.data(), q, q, Y.data(), q, q);
      for (int64_t j = 0; j < q; ++j)
        for (int64_t i = 0; i < q; ++i) T[(size_t)(i + j * q)] = Y[(size_t)(j + i * q)];
      linalg::solveLower(false, L.data(), q, q, T.data(), q, q);
      std::vector<double> ev((size_t)q);
      EXPECT_TRUE(linalg::symmetricEigenvalues(T.data(), q, ev.data()));
      double low = INFINITY;
      for (double e : ev) low = fmin(low, e);
      return low < 0 ? -1 / low : INFINITY;
    }();
    SCOPED_TRACE(testing::Message() << "q " << q << " kind " << c.kind << " step " << a << " exact "
                                    << exact << " fulls " << fulls);
    if (c.kind == 1) {
      EXPECT_TRUE(exact == INFINITY);
    }
    if (exact == INFINITY) {
      EXPECT_EQ(a, conesolver::kStepBound);
      continue;
    }
    EXPECT_LE(a, exact);
    EXPECT_GE(a, exact * (1 - 1e-2));
    // U + a*dU is inside
    for (int64_t i = 0; i < q * q; ++i) B[(size_t)i] = U[(size_t)i] + a * dU[(size_t)i];
    EXPECT_TRUE(linalg::choleskyLower(B.data(), q, q));
  }
}

}  // namespace
