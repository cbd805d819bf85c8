// The substitute host's own products, for builds that have no BLAS
// (Debian's MinGW-w64 cross build, and the Linux build made the same way to
// compare its bits with it): the three routines of subhost/blas.h as plain
// loops. Every sum starts from +0 and adds its terms in the order of their
// index, as the reference BLAS does for alpha 1 and beta 0, the only values
// the products pass; the sum is then scaled by alpha and added to beta
// times the old value (which is not read when beta is 0). Every product is
// formed, so Inf and NaN operands reach the result, and without fused
// multiply-adds the bits are the same on every compiler.
#include "subhost/blas.h"

#if defined(SUBHOST_OWN_PRODUCTS)

#include "portable/portable.h"

namespace {

bool transposed(const char* t) { return *t == 'T' || *t == 't' || *t == 'C' || *t == 'c'; }

double scaled(double alpha, double sum, double beta, double old) {
  return beta == 0.0 ? alpha * sum : alpha * sum + beta * old;
}

}  // namespace

extern "C" {

CK_LOCAL double SUBHOST_DDOT(const BlasInt* n, const double* x, const BlasInt* incx,
                             const double* y, const BlasInt* incy) {
  double s = 0.0;
  for (ptrdiff_t i = 0; i < (ptrdiff_t)*n; ++i) s += x[i * *incx] * y[i * *incy];
  return s;
}

// y = alpha * op(A) * x + beta * y, A m x n.
CK_LOCAL void SUBHOST_DGEMV(const char* trans, const BlasInt* m, const BlasInt* n,
                            const double* alpha, const double* a, const BlasInt* lda,
                            const double* x, const BlasInt* incx, const double* beta, double* y,
                            const BlasInt* incy, size_t) {
  const ptrdiff_t rows = (ptrdiff_t)*m, cols = (ptrdiff_t)*n, ld = (ptrdiff_t)*lda;
  if (transposed(trans)) {
    // Entry j: column j of A times x.
    for (ptrdiff_t j = 0; j < cols; ++j) {
      double s = 0.0;
      for (ptrdiff_t i = 0; i < rows; ++i) s += a[i + j * ld] * x[i * *incx];
      y[j * *incy] = scaled(*alpha, s, *beta, y[j * *incy]);
    }
    return;
  }
  // Entry i: row i of A times x, the rows in runs whose sums are kept apart
  // while j goes up, so that the innermost loop goes along a column of A.
  constexpr ptrdiff_t kRun = 64;
  double sum[kRun];
  for (ptrdiff_t i0 = 0; i0 < rows; i0 += kRun) {
    const ptrdiff_t run = rows - i0 < kRun ? rows - i0 : kRun;
    for (ptrdiff_t i = 0; i < run; ++i) sum[i] = 0.0;
    for (ptrdiff_t j = 0; j < cols; ++j) {
      const double xj = x[j * *incx];
      const double* aj = a + i0 + j * ld;
      for (ptrdiff_t i = 0; i < run; ++i) sum[i] += aj[i] * xj;
    }
    for (ptrdiff_t i = 0; i < run; ++i)
      y[(i0 + i) * *incy] = scaled(*alpha, sum[i], *beta, y[(i0 + i) * *incy]);
  }
}

// C = alpha * op(A) * op(B) + beta * C, C m x n, the inner dimension k:
// column j of C is op(A) times column j of op(B), as dgemv makes it.
CK_LOCAL void SUBHOST_DGEMM(const char* transa, const char* transb, const BlasInt* m,
                            const BlasInt* n, const BlasInt* k, const double* alpha,
                            const double* a, const BlasInt* lda, const double* b,
                            const BlasInt* ldb, const double* beta, double* c, const BlasInt* ldc,
                            size_t, size_t) {
  // op(B)'s column j: its entries lie one apart in B, or ldb apart when
  // op(B) is B transposed.
  const bool bt = transposed(transb);
  const BlasInt step = bt ? *ldb : 1, one = 1;
  for (ptrdiff_t j = 0; j < (ptrdiff_t)*n; ++j) {
    const double* bj = b + (bt ? j : j * (ptrdiff_t)*ldb);
    SUBHOST_DGEMV(transa, transposed(transa) ? k : m, transposed(transa) ? m : k, alpha, a, lda, bj,
                  &step, beta, c + j * (ptrdiff_t)*ldc, &one, 1);
  }
}

}  // extern "C"

#endif
