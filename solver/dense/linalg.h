// The solver's dense linear algebra, in one small interface: column-major
// matrices with leading dimensions, 64-bit sizes. Two implementations
// behind it, chosen when the module is built: the BLAS and LAPACK of the
// process (linalg_lapack.cpp: Octave's, or MATLAB's libmwblas and
// libmwlapack), and plain loops for a platform without them
// (linalg_own.cpp, with CONEKERNELS_OWN_LINALG: the builds with the
// substitute host's own products).
#ifndef CONEKERNELS_SOLVER_DENSE_LINALG_H
#define CONEKERNELS_SOLVER_DENSE_LINALG_H

#include <stdint.h>

#include <vector>

namespace linalg {

// The name of the implementation, for the verbose heading.
const char* implementation();

// C = alpha*op(A)*op(B) + beta*C, op(A) m x k, op(B) k x n.
void gemm(bool transA, bool transB, int64_t m, int64_t n, int64_t k, double alpha, const double* A,
          int64_t lda, const double* B, int64_t ldb, double beta, double* C, int64_t ldc);

// y = alpha*op(A)*x + beta*y, A m x n.
void gemv(bool trans, int64_t m, int64_t n, double alpha, const double* A, int64_t lda,
          const double* x, double beta, double* y);

// The lower triangle of C = alpha*A*A' + beta*C, A n x k.
void syrkLower(int64_t n, int64_t k, double alpha, const double* A, int64_t lda, double beta,
               double* C, int64_t ldc);

// A = L*L' in place on the lower triangle; false when a pivot is not
// positive (A is then partly overwritten).
bool choleskyLower(double* A, int64_t n, int64_t lda);

// B = L\B (trans false) or L'\B (trans true), L lower triangular n x n,
// B n x nrhs.
void solveLower(bool trans, const double* L, int64_t n, int64_t lda, double* B, int64_t nrhs,
                int64_t ldb);

// B = L*B (trans false) or L'*B (trans true), L lower triangular n x n,
// B n x nrhs.
void multiplyLower(bool trans, const double* L, int64_t n, int64_t lda, double* B, int64_t nrhs,
                   int64_t ldb);

// Eigenvalues w (in no set order) of the symmetric A (n x n, its lower
// triangle read), and its eigenvectors in A's columns; false when the
// method fails.
bool symmetricEigen(double* A, int64_t n, double* w);

// The same, eigenvalues only (A overwritten).
bool symmetricEigenvalues(double* A, int64_t n, double* w);

// M = U*diag(s)*V' for a square M (n x n, overwritten), s in no set
// order; false when the method fails. work, when given, holds the
// method's workspace from call to call (grown as needed).
bool svd(double* M, int64_t n, double* U, double* s, double* V,
         std::vector<double>* work = nullptr);

}  // namespace linalg

#endif
