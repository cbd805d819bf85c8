// The dense interface on the BLAS and LAPACK of the process. Their symbol
// names and integer width follow the build's BLAS: Octave's (dgemm_ etc,
// 32-bit integers; SUBHOST_BLAS_INT64 for 64-bit ones), MATLAB's
// libmwblas and libmwlapack (SUBHOST_BLAS_MATLAB: 64-bit integers, no
// trailing underscore on Windows).
#if !defined(CONEKERNELS_OWN_LINALG)

#include <stddef.h>

#include <vector>

#include "solver/dense/linalg.h"

#if defined(SUBHOST_BLAS_MATLAB) || defined(SUBHOST_BLAS_INT64)
// The library takes its integers by address, so this width must equal that of its own: a narrower
// type would make it read past the variable.
typedef int64_t LapackInt;
#else
typedef int LapackInt;
#endif

#if defined(SUBHOST_BLAS_MATLAB) && defined(_WIN32)
#define LAPACK_NAME(name) name
#else
#define LAPACK_NAME(name) name##_
#endif

// The trailing lengths are those of the character arguments, which
// gfortran's libraries take after the others (MATLAB's ignore them).
extern "C" {
void LAPACK_NAME(dgemm)(const char* ta, const char* tb, const LapackInt* m, const LapackInt* n,
                        const LapackInt* k, const double* alpha, const double* a,
                        const LapackInt* lda, const double* b, const LapackInt* ldb,
                        const double* beta, double* c, const LapackInt* ldc, size_t, size_t);
void LAPACK_NAME(dgemv)(const char* t, const LapackInt* m, const LapackInt* n, const double* alpha,
                        const double* a, const LapackInt* lda, const double* x,
                        const LapackInt* incx, const double* beta, double* y, const LapackInt* incy,
                        size_t);
void LAPACK_NAME(dsyrk)(const char* uplo, const char* t, const LapackInt* n, const LapackInt* k,
                        const double* alpha, const double* a, const LapackInt* lda,
                        const double* beta, double* c, const LapackInt* ldc, size_t, size_t);
void LAPACK_NAME(dtrsm)(const char* side, const char* uplo, const char* t, const char* diag,
                        const LapackInt* m, const LapackInt* n, const double* alpha,
                        const double* a, const LapackInt* lda, double* b, const LapackInt* ldb,
                        size_t, size_t, size_t, size_t);
void LAPACK_NAME(dtrsv)(const char* uplo, const char* t, const char* diag, const LapackInt* n,
                        const double* a, const LapackInt* lda, double* x, const LapackInt* incx,
                        size_t, size_t, size_t);
void LAPACK_NAME(dtrmm)(const char* side, const char* uplo, const char* t, const char* diag,
                        const LapackInt* m, const LapackInt* n, const double* alpha,
                        const double* a, const LapackInt* lda, double* b, const LapackInt* ldb,
                        size_t, size_t, size_t, size_t);
void LAPACK_NAME(dpotrf)(const char* uplo, const LapackInt* n, double* a, const LapackInt* lda,
                         LapackInt* info, size_t);
void LAPACK_NAME(dsyevd)(const char* jobz, const char* uplo, const LapackInt* n, double* a,
                         const LapackInt* lda, double* w, double* work, const LapackInt* lwork,
                         LapackInt* iwork, const LapackInt* liwork, LapackInt* info, size_t,
                         size_t);
void LAPACK_NAME(dgesdd)(const char* jobz, const LapackInt* m, const LapackInt* n, double* a,
                         const LapackInt* lda, double* s, double* u, const LapackInt* ldu,
                         double* vt, const LapackInt* ldvt, double* work, const LapackInt* lwork,
                         LapackInt* iwork, LapackInt* info, size_t);
}

namespace linalg {

const char* implementation() { return "BLAS and LAPACK"; }

// Computes C = alpha*op(A)*op(B) + beta*C on column-major arrays, op(A) being m by k. An empty C
// returns early, but k = 0 does not, as C must still be scaled by beta.
void gemm(bool transA, bool transB, int64_t m, int64_t n, int64_t k, double alpha, const double* A,
          int64_t lda, const double* B, int64_t ldb, double beta, double* C, int64_t ldc) {
  if (m == 0 || n == 0) return;
  // The casts do not check the range: with 32-bit integers the sizes and strides must not exceed
  // 2147483647.
  const LapackInt im = (LapackInt)m, in = (LapackInt)n, ik = (LapackInt)k, ia = (LapackInt)lda,
                  ib = (LapackInt)ldb, ic = (LapackInt)ldc;
  LAPACK_NAME(dgemm)
  (transA ? "T" : "N", transB ? "T" : "N", &im, &in, &ik, &alpha, A, &ia, B, &ib, &beta, C, &ic, 1,
   1);
}

// y = alpha*op(A)*x + beta*y, where m and n describe A as stored: with trans, x has m entries and
// y has n.
void gemv(bool trans, int64_t m, int64_t n, double alpha, const double* A, int64_t lda,
          const double* x, double beta, double* y) {
  const int64_t rows = trans ? n : m;
  if (rows == 0) return;
  // dgemv returns at once when either size is 0 and leaves y as it was, so the empty sum is
  // finished here. With m = 3, n = 0 and no transpose, the three entries of y become beta*y.
  if ((trans ? m : n) == 0) {
    // beta = 0 means overwrite: y is not read, so a NaN left in it becomes 0, where 0*NaN would
    // stay NaN.
    for (int64_t i = 0; i < rows; ++i) y[i] = beta == 0 ? 0 : beta * y[i];
    return;
  }
  const LapackInt im = (LapackInt)m, in = (LapackInt)n, ia = (LapackInt)lda, one = 1;
  LAPACK_NAME(dgemv)(trans ? "T" : "N", &im, &in, &alpha, A, &ia, x, &one, &beta, y, &one, 1);
}

// Forms alpha*A*A' + beta*C for an n by k matrix A in the lower triangle of C; the entries above
// the diagonal are neither read nor written.
void syrkLower(int64_t n, int64_t k, double alpha, const double* A, int64_t lda, double beta,
               double* C, int64_t ldc) {
  if (n == 0 || k == 0) return;
  const LapackInt in = (LapackInt)n, ik = (LapackInt)k, ia = (LapackInt)lda, ic = (LapackInt)ldc;
  LAPACK_NAME(dsyrk)("L", "N", &in, &ik, &alpha, A, &ia, &beta, C, &ic, 1, 1);
}

// Replaces the lower triangle of A by L with A = L*L'. The entries above the diagonal keep their
// old values, so they are not zeros of L. After false, A may be partly overwritten.
bool choleskyLower(double* A, int64_t n, int64_t lda) {
  if (n == 0) return true;
  const LapackInt in = (LapackInt)n, ia = (LapackInt)lda;
  LapackInt info = 0;
  LAPACK_NAME(dpotrf)("L", &in, A, &ia, &info, 1);
  return info == 0;
}

// Overwrites B with the solution of L*X = B, or of L'*X = B with trans. After choleskyLower, a
// call without trans and then one with it solves A*X = B. The diagonal of L is divided by and must
// be nonzero.
void solveLower(bool trans, const double* L, int64_t n, int64_t lda, double* B, int64_t nrhs,
                int64_t ldb) {
  if (n == 0 || nrhs == 0) return;
  const LapackInt in = (LapackInt)n, ir = (LapackInt)nrhs, ia = (LapackInt)lda, ib = (LapackInt)ldb;
  if (nrhs == 1) {
    // one column: the BLAS-2 solve, about twice as fast as dtrsm's
    const LapackInt inc = 1;
    LAPACK_NAME(dtrsv)("L", trans ? "T" : "N", "N", &in, L, &ia, B, &inc, 1, 1, 1);
    return;
  }
  const double one = 1;
  LAPACK_NAME(dtrsm)
  ("L", "L", trans ? "T" : "N", "N", &in, &ir, &one, L, &ia, B, &ib, 1, 1, 1, 1);
}

// Undoes solveLower: B becomes L*B or L'*B in place, with the same layout and the same use of the
// lower triangle.
void multiplyLower(bool trans, const double* L, int64_t n, int64_t lda, double* B, int64_t nrhs,
                   int64_t ldb) {
  if (n == 0 || nrhs == 0) return;
  const LapackInt in = (LapackInt)n, ir = (LapackInt)nrhs, ia = (LapackInt)lda, ib = (LapackInt)ldb;
  const double one = 1;
  LAPACK_NAME(dtrmm)
  ("L", "L", trans ? "T" : "N", "N", &in, &ir, &one, L, &ia, B, &ib, 1, 1, 1, 1);
}

namespace {

// Reads the lower triangle of A, packed with stride n, and puts the eigenvalues in w in ascending
// order. With job "V" the orthonormal eigenvectors replace A, column j belonging to w[j].
bool eigen(const char* job, double* A, int64_t n, double* w) {
  if (n == 0) return true;
  const LapackInt in = (LapackInt)n;
  // Lengths of -1 make the first dsyevd call a pure query, which puts the wanted workspace sizes
  // in query and iquery.
  LapackInt info = 0, lwork = -1, liwork = -1, iquery = 0;
  double query = 0;
  LAPACK_NAME(dsyevd)(job, "L", &in, A, &in, w, &query, &lwork, &iquery, &liwork, &info, 1, 1);
  if (info != 0) return false;
  lwork = (LapackInt)query;
  liwork = iquery;
  std::vector<double> work((size_t)lwork);
  std::vector<LapackInt> iwork((size_t)liwork);
  LAPACK_NAME(dsyevd)
  (job, "L", &in, A, &in, w, work.data(), &lwork, iwork.data(), &liwork, &info, 1, 1);
  return info == 0;
}

}  // namespace

bool symmetricEigen(double* A, int64_t n, double* w) { return eigen("V", A, n, w); }

// Even without vectors the contents of A are destroyed, so a caller that still needs the matrix
// must keep a copy.
bool symmetricEigenvalues(double* A, int64_t n, double* w) { return eigen("N", A, n, w); }

// Factors M = U*diag(s)*V' for an n by n M, whose contents are lost; s comes out in descending
// order. A caller's work buffer only grows here, so passing it again for the same n avoids a new
// allocation.
bool svd(double* M, int64_t n, double* U, double* s, double* V, std::vector<double>* work) {
  if (n == 0) return true;
  const LapackInt in = (LapackInt)n;
  LapackInt info = 0, lwork = -1;
  double query = 0;
  // the integer workspace (8n) after the real one, in the same buffer
  const size_t ints = (size_t)(8 * n), intDoubles = (ints * sizeof(LapackInt) + 7) / 8;
  std::vector<double> own;
  std::vector<double>& w = work ? *work : own;
  // The integers' bytes are rounded up to whole doubles: n = 3 needs 24 integers, which take 12
  // doubles at 4 bytes each and 24 at 8 bytes.
  if (w.size() < intDoubles) w.resize(intDoubles);
  // dgesdd returns V' in V; transposed below
  LAPACK_NAME(dgesdd)
  ("A", &in, &in, M, &in, s, U, &in, V, &in, &query, &lwork, (LapackInt*)(void*)w.data(), &info, 1);
  if (info != 0) return false;
  lwork = (LapackInt)query;
  if (w.size() < (size_t)lwork + intDoubles) w.resize((size_t)lwork + intDoubles);
  // Taken only after the resize, which may move the buffer.
  LapackInt* iwork = (LapackInt*)(void*)(w.data() + lwork);
  LAPACK_NAME(dgesdd)
  ("A", &in, &in, M, &in, s, U, &in, V, &in, w.data(), &lwork, iwork, &info, 1);
  if (info != 0) return false;
  for (int64_t j = 0; j < n; ++j)
    for (int64_t i = j + 1; i < n; ++i) {
      const double t = V[i + j * n];
      V[i + j * n] = V[j + i * n];
      V[j + i * n] = t;
    }
  return true;
}

}  // namespace linalg

#endif
