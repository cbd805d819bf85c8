// The three CBLAS routines the direct kernels call, as plain column-major
// loops, for builds whose host makes its own products (the MinGW-w64 cross
// build, whose benchmark only shows that it runs: its figures are no
// yardstick): every sum from +0 in order, as subhost/own_products.cpp
// forms it, so that the step kernels have the command's bits.
#ifndef CONEKERNELS_BENCH_PLAIN_CBLAS_H
#define CONEKERNELS_BENCH_PLAIN_CBLAS_H

#include <stddef.h>

enum CBLAS_ORDER { CblasColMajor = 102 };
enum CBLAS_TRANSPOSE { CblasNoTrans = 111, CblasTrans = 112 };

// x'y over n entries.
inline double cblas_ddot(int n, const double* x, int incx, const double* y, int incy) {
  double s = 0.0;
  for (int i = 0; i < n; ++i) s += x[(ptrdiff_t)i * incx] * y[(ptrdiff_t)i * incy];
  return s;
}

// y = alpha * A * x + beta * y for the m x n matrix A (A' is not needed).
inline void cblas_dgemv(CBLAS_ORDER, CBLAS_TRANSPOSE, int m, int n, double alpha, const double* A,
                        int lda, const double* x, int incx, double beta, double* y, int incy) {
  for (int i = 0; i < m; ++i) {
    double s = 0.0;
    for (int j = 0; j < n; ++j) s += A[i + (ptrdiff_t)j * lda] * x[(ptrdiff_t)j * incx];
    y[(ptrdiff_t)i * incy] = beta == 0.0 ? alpha * s : alpha * s + beta * y[(ptrdiff_t)i * incy];
  }
}

// C = alpha * op(A) * op(B) + beta * C, op(A) m x k, op(B) k x n.
inline void cblas_dgemm(CBLAS_ORDER, CBLAS_TRANSPOSE ta, CBLAS_TRANSPOSE tb, int m, int n, int k,
                        double alpha, const double* A, int lda, const double* B, int ldb,
                        double beta, double* C, int ldc) {
  for (int j = 0; j < n; ++j)
    for (int i = 0; i < m; ++i) {
      double s = 0.0;
      for (int p = 0; p < k; ++p) {
        const double a = ta == CblasTrans ? A[p + (ptrdiff_t)i * lda] : A[i + (ptrdiff_t)p * lda];
        const double b = tb == CblasTrans ? B[j + (ptrdiff_t)p * ldb] : B[p + (ptrdiff_t)j * ldb];
        s += a * b;
      }
      C[i + (ptrdiff_t)j * ldc] =
          beta == 0.0 ? alpha * s : alpha * s + beta * C[i + (ptrdiff_t)j * ldc];
    }
}

#endif
