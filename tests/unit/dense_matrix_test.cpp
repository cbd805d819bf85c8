// The small dense routines of the solver's plain-loop linear algebra, checked by
// what their results must satisfy: A*Q = Q*diag(d) with Q orthogonal,
// M*V = U*diag(sigma) with U and V orthogonal, L*L' = A.
#include "solver/dense/dense_matrix.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <vector>

namespace {

using Matrix = std::vector<double>;

Matrix randomSymmetric(int64_t n, std::mt19937& rng) {
  std::normal_distribution<double> g(0.0, 1.0);
  Matrix A((size_t)(n * n));
  for (int64_t j = 0; j < n; ++j)
    for (int64_t i = j; i < n; ++i) A[(size_t)(i + j * n)] = A[(size_t)(j + i * n)] = g(rng);
  return A;
}

double maxAbs(const Matrix& A) {
  double t = 0;
  for (double a : A) t = fmax(t, fabs(a));
  return t;
}

// The largest entry of Q'*Q - I.
double orthogonalityError(const Matrix& Q, int64_t n) {
  double worst = 0;
  for (int64_t j = 0; j < n; ++j)
    for (int64_t i = 0; i < n; ++i) {
      double s = 0;
      for (int64_t k = 0; k < n; ++k) s += Q[(size_t)(k + i * n)] * Q[(size_t)(k + j * n)];
      worst = fmax(worst, fabs(s - (i == j)));
    }
  return worst;
}

// Random matrices of many orders, and ones with repeated or zero
// eigenvalues, a diagonal one and one already tridiagonal.
std::vector<Matrix> eigenCases(std::vector<int64_t>& orders) {
  std::mt19937 rng(11);
  std::vector<Matrix> cases;
  for (int64_t n : {1, 2, 3, 4, 5, 8, 13, 31, 50}) {
    cases.push_back(randomSymmetric(n, rng));
    orders.push_back(n);
  }
  const int64_t n = 6;
  Matrix ones((size_t)(n * n), 1.0), zero((size_t)(n * n), 0.0), diag((size_t)(n * n), 0.0),
      tri((size_t)(n * n), 0.0);
  for (int64_t i = 0; i < n; ++i) {
    diag[(size_t)(i + i * n)] = (double)(n - i) * (i % 2 ? -1 : 1);
    tri[(size_t)(i + i * n)] = 2;
    if (i + 1 < n) tri[(size_t)(i + 1 + i * n)] = tri[(size_t)(i + (i + 1) * n)] = -1;
  }
  for (const Matrix& A : {ones, zero, diag, tri}) {
    cases.push_back(A);
    orders.push_back(n);
  }
  return cases;
}

TEST(DenseMatrix, SymmetricEigenDecomposes) {
  std::vector<int64_t> orders;
  std::vector<Matrix> cases = eigenCases(orders);
  for (size_t t = 0; t < cases.size(); ++t) {
    const int64_t n = orders[t];
    const Matrix& A = cases[t];
    Matrix work = A, Q((size_t)(n * n)), d((size_t)n), scratch((size_t)(3 * n));
    ASSERT_TRUE(dense::symmetricEigen(work.data(), d.data(), Q.data(), scratch.data(), n))
        << "case " << t;
    const double tol = 1e-13 * (double)n * fmax(1, maxAbs(A));
    EXPECT_LT(orthogonalityError(Q, n), 1e-13 * (double)n) << "case " << t;
    double worst = 0;
    for (int64_t j = 0; j < n; ++j)
      for (int64_t i = 0; i < n; ++i) {
        double s = 0;
        for (int64_t k = 0; k < n; ++k) s += A[(size_t)(i + k * n)] * Q[(size_t)(k + j * n)];
        worst = fmax(worst, fabs(s - d[(size_t)j] * Q[(size_t)(i + j * n)]));
      }
    EXPECT_LT(worst, tol) << "case " << t;
    // the values alone are the same, and the smallest is their least
    Matrix again = A;
    Matrix d2((size_t)n);
    ASSERT_TRUE(dense::symmetricEigen(again.data(), d2.data(), nullptr, scratch.data(), n));
    double least = d[0];
    for (int64_t i = 0; i < n; ++i) {
      EXPECT_NEAR(d2[(size_t)i], d[(size_t)i], tol) << "case " << t;
      least = fmin(least, d[(size_t)i]);
    }
    again = A;
    EXPECT_NEAR(dense::smallestEigenvalue(again.data(), scratch.data(), n), least, tol);
  }
  // the 1-2-1 matrix of order 6: 2 - 2*cos(k*pi/7)
  Matrix tri = cases.back(), d(6), scratch(18);
  ASSERT_TRUE(dense::symmetricEigen(tri.data(), d.data(), nullptr, scratch.data(), 6));
  std::sort(d.begin(), d.end());
  // pi spelled out: M_PI is not ISO C++ (MinGW-w64's math.h hides it under -std=c++17).
  const double pi = 3.14159265358979323846;
  for (int k = 1; k <= 6; ++k) EXPECT_NEAR(d[(size_t)(k - 1)], 2 - 2 * cos(k * pi / 7), 1e-14);
}

TEST(DenseMatrix, JacobiSvdDecomposes) {
  std::mt19937 rng(12);
  std::normal_distribution<double> g(0.0, 1.0);
  for (int64_t n : {1, 2, 7, 24}) {
    Matrix M((size_t)(n * n));
    for (double& a : M) a = g(rng);
    // a column of tiny entries: a singular value far below the others
    for (int64_t i = 0; i < n; ++i) M[(size_t)i] *= 1e-9;
    Matrix US = M, V((size_t)(n * n));
    ASSERT_TRUE(dense::jacobiSvd(US.data(), V.data(), n));
    EXPECT_LT(orthogonalityError(V, n), 1e-13 * (double)n);
    // M*V = U*diag(sigma): the columns of US, orthogonal to each other
    double worst = 0;
    for (int64_t j = 0; j < n; ++j)
      for (int64_t i = 0; i < n; ++i) {
        double s = 0;
        for (int64_t k = 0; k < n; ++k) s += M[(size_t)(i + k * n)] * V[(size_t)(k + j * n)];
        worst = fmax(worst, fabs(s - US[(size_t)(i + j * n)]));
      }
    EXPECT_LT(worst, 1e-13 * (double)n * maxAbs(M)) << "order " << n;
    Matrix U = US;
    for (int64_t j = 0; j < n; ++j) {
      double s = 0;
      for (int64_t i = 0; i < n; ++i) s += U[(size_t)(i + j * n)] * U[(size_t)(i + j * n)];
      for (int64_t i = 0; i < n; ++i) U[(size_t)(i + j * n)] /= sqrt(s);
    }
    EXPECT_LT(orthogonalityError(U, n), 1e-8) << "order " << n;
  }
}

TEST(DenseMatrix, CholeskyAndTriangularSolves) {
  std::mt19937 rng(13);
  const int64_t n = 9;
  Matrix B = randomSymmetric(n, rng), A((size_t)(n * n));
  dense::multiply(B.data(), B.data(), A.data(), n);
  for (int64_t i = 0; i < n; ++i) A[(size_t)(i + i * n)] += 1;
  Matrix L = A;
  ASSERT_TRUE(dense::cholesky(L.data(), n));
  Matrix Lt((size_t)(n * n)), LLt((size_t)(n * n));
  dense::transpose(L.data(), Lt.data(), n);
  dense::multiply(L.data(), Lt.data(), LLt.data(), n);
  for (size_t i = 0; i < A.size(); ++i) EXPECT_NEAR(LLt[i], A[i], 1e-12 * maxAbs(A));
  // L \ (L * X) and L' \ (L' * X) give X back
  Matrix X = B, Y((size_t)(n * n));
  dense::multiply(L.data(), X.data(), Y.data(), n);
  dense::solveLower(L.data(), Y.data(), n);
  for (size_t i = 0; i < X.size(); ++i) EXPECT_NEAR(Y[i], X[i], 1e-12 * maxAbs(X));
  dense::multiply(Lt.data(), X.data(), Y.data(), n);
  dense::solveLowerTransposed(L.data(), Y.data(), n);
  for (size_t i = 0; i < X.size(); ++i) EXPECT_NEAR(Y[i], X[i], 1e-12 * maxAbs(X));
  // an indefinite matrix has no factor
  Matrix C = {1, 2, 2, 1};
  EXPECT_FALSE(dense::cholesky(C.data(), 2));
}

// The product of the lane groups sums every entry's terms in the plain
// order: its bits are those of the loop written out.
TEST(DenseMatrix, ProductSumsInOrder) {
  std::mt19937 rng(14);
  std::normal_distribution<double> g(0.0, 1.0);
  for (int64_t n : {3, 4, 17, 21, 40}) {
    Matrix A((size_t)(n * n)), B((size_t)(n * n)), C((size_t)(n * n));
    for (double& a : A) a = g(rng);
    for (double& b : B) b = g(rng);
    dense::multiply(A.data(), B.data(), C.data(), n);
    for (int64_t j = 0; j < n; ++j)
      for (int64_t i = 0; i < n; ++i) {
        double s = 0;
        for (int64_t k = 0; k < n; ++k) s += A[(size_t)(i + k * n)] * B[(size_t)(k + j * n)];
        EXPECT_EQ(C[(size_t)(i + j * n)], s);
      }
  }
}

}  // namespace
