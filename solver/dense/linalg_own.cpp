// The dense interface in plain loops, for a build without a BLAS and
// LAPACK (the Windows cross build): the same bits wherever it is compiled.
#if defined(CONEKERNELS_OWN_LINALG)

#include <math.h>
#include <string.h>

#include <vector>

#include "solver/dense/dense_matrix.h"
#include "solver/dense/linalg.h"

namespace linalg {

const char* implementation() { return "plain loops"; }

void gemm(bool transA, bool transB, int64_t m, int64_t n, int64_t k, double alpha, const double* A,
          int64_t lda, const double* B, int64_t ldb, double beta, double* C, int64_t ldc) {
  for (int64_t j = 0; j < n; ++j) {
    double* c = C + j * ldc;
    for (int64_t i = 0; i < m; ++i) c[i] = beta == 0 ? 0 : beta * c[i];
    for (int64_t l = 0; l < k; ++l) {
      const double t = alpha * (transB ? B[j + l * ldb] : B[l + j * ldb]);
      // Skipping a zero factor also means that an infinite or NaN entry of A adds nothing against
      // it.
      if (t == 0) continue;
      if (transA)
        for (int64_t i = 0; i < m; ++i) c[i] += A[l + i * lda] * t;
      else
        dense::addScaled(c, A + l * lda, t, m);
    }
  }
}

void gemv(bool trans, int64_t m, int64_t n, double alpha, const double* A, int64_t lda,
          const double* x, double beta, double* y) {
  if (trans) {
    for (int64_t j = 0; j < n; ++j)
      y[j] = (beta == 0 ? 0 : beta * y[j]) + alpha * dense::dotFour(A + j * lda, x, m);
    return;
  }
  for (int64_t i = 0; i < m; ++i) y[i] = beta == 0 ? 0 : beta * y[i];
  for (int64_t j = 0; j < n; ++j)
    if (x[j] != 0) dense::addScaled(y, A + j * lda, alpha * x[j], m);
}

void syrkLower(int64_t n, int64_t k, double alpha, const double* A, int64_t lda, double beta,
               double* C, int64_t ldc) {
  for (int64_t j = 0; j < n; ++j)
    for (int64_t i = j; i < n; ++i) C[i + j * ldc] = beta == 0 ? 0 : beta * C[i + j * ldc];
  for (int64_t l = 0; l < k; ++l) {
    const double* a = A + l * lda;
    for (int64_t j = 0; j < n; ++j) {
      const double t = alpha * a[j];
      if (t == 0) continue;
      // Column l of A adds its outer product with itself, from the diagonal down: n - j entries in
      // column j, so the upper triangle of C is not written.
      dense::addScaled(C + j + j * ldc, a + j, t, n - j);
    }
  }
}

// Right-looking factorization: a column is divided by the root of its pivot, then its products are
// subtracted from the columns to its right. For the lower triangle 4, 2, 5 the first column
// becomes 2, 1, the last entry 5 - 1*1 = 4, and its root is 2.
bool choleskyLower(double* A, int64_t n, int64_t lda) {
  for (int64_t k = 0; k < n; ++k) {
    double* ck = A + k * lda;
    const double d = ck[k];
    // Written as !(d > 0) so that a NaN pivot fails too, not just a zero or negative one.
    if (!(d > 0) || !isfinite(d)) return false;
    const double l = sqrt(d);
    ck[k] = l;
    for (int64_t r = k + 1; r < n; ++r) ck[r] /= l;
    for (int64_t j = k + 1; j < n; ++j) {
      const double t = ck[j];
      if (t != 0) dense::addScaled(A + j * lda + j, ck + j, -t, n - j);
    }
  }
  return true;
}

void solveLower(bool trans, const double* L, int64_t n, int64_t lda, double* B, int64_t nrhs,
                int64_t ldb) {
  for (int64_t j = 0; j < nrhs; ++j) {
    double* b = B + j * ldb;
    if (!trans) {
      for (int64_t k = 0; k < n; ++k) {
        const double* ck = L + k * lda;
        const double t = b[k] / ck[k];
        b[k] = t;
        if (t != 0) dense::addScaled(b + k + 1, ck + k + 1, -t, n - k - 1);
      }
    } else {
      // L' is upper triangular, so the last unknown comes first and the dot product takes entries
      // already solved.
      for (int64_t k = n - 1; k >= 0; --k) {
        const double* ck = L + k * lda;
        b[k] = (b[k] - dense::dotFour(ck + k + 1, b + k + 1, n - k - 1)) / ck[k];
      }
    }
  }
}

void multiplyLower(bool trans, const double* L, int64_t n, int64_t lda, double* B, int64_t nrhs,
                   int64_t ldb) {
  for (int64_t j = 0; j < nrhs; ++j) {
    double* b = B + j * ldb;
    if (!trans) {
      // Runs from the last column back, so that b[k] still holds its input when column k is spread
      // over the entries below; a forward loop would multiply values that earlier columns had
      // already changed.
      for (int64_t k = n - 1; k >= 0; --k) {
        const double* ck = L + k * lda;
        const double t = b[k];
        b[k] = ck[k] * t;
        if (t != 0) dense::addScaled(b + k + 1, ck + k + 1, t, n - k - 1);
      }
    } else {
      // Here the order is forward, as entry k needs the entries below it before they are
      // overwritten.
      for (int64_t k = 0; k < n; ++k) {
        const double* ck = L + k * lda;
        b[k] = ck[k] * b[k] + dense::dotFour(ck + k + 1, b + k + 1, n - k - 1);
      }
    }
  }
}

bool symmetricEigen(double* A, int64_t n, double* w) {
  if (n == 0) return true;
  // Copies the lower triangle to the upper, so callers need to fill just the lower one, as with
  // the LAPACK version.
  for (int64_t j = 0; j < n; ++j)
    for (int64_t i = 0; i < j; ++i) A[i + j * n] = A[j + i * n];
  std::vector<double> Q((size_t)(n * n)), work((size_t)(2 * n));
  if (!dense::symmetricEigen(A, w, Q.data(), work.data(), n)) return false;
  memcpy(A, Q.data(), (size_t)(n * n) * sizeof(double));
  return true;
}

bool symmetricEigenvalues(double* A, int64_t n, double* w) {
  for (int64_t j = 0; j < n; ++j)
    for (int64_t i = 0; i < j; ++i) A[i + j * n] = A[j + i * n];
  std::vector<double> work((size_t)(2 * n));
  return dense::symmetricEigen(A, w, nullptr, work.data(), n);
}

// The columns that jacobiSvd leaves in M are taken as U*diag(s): their lengths become s and the
// scaled columns U, so a column (3, 4) gives 5 and (0.6, 0.8). s is not sorted here.
bool svd(double* M, int64_t n, double* U, double* s, double* V, std::vector<double>*) {
  if (!dense::jacobiSvd(M, V, n)) return false;
  for (int64_t j = 0; j < n; ++j) {
    const double* u = M + j * n;
    s[j] = sqrt(dense::dotFour(u, u, n));
    // A zero column cannot be divided by its length, so the j-th unit vector is stored instead of
    // NaN.
    for (int64_t i = 0; i < n; ++i) U[i + j * n] = s[j] > 0 ? u[i] / s[j] : (i == j ? 1.0 : 0.0);
  }
  return true;
}

}  // namespace linalg

#endif
