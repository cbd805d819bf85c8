// The BLAS routines the substitute host's products call, declared in this
// one place: the Fortran names and argument lists of the reference BLAS.
// They bind to the BLAS the module is linked with: the real host's own
// when embedded (Octave's -lblas has 32-bit integers; MATLAB's -lmwblas,
// built with SUBHOST_BLAS_INT64, 64-bit ones), which in a real host's
// process is the library the host's own products call.
#ifndef SUBHOST_BLAS_H
#define SUBHOST_BLAS_H

#include <stddef.h>
#include <stdint.h>

#if defined(SUBHOST_BLAS_INT64)
typedef int64_t BlasInt;
#else
typedef int BlasInt;
#endif

#define SUBHOST_DDOT ddot_
#define SUBHOST_DGEMV dgemv_
#define SUBHOST_DGEMM dgemm_

extern "C" {
double SUBHOST_DDOT(const BlasInt* n, const double* x, const BlasInt* incx, const double* y,
                    const BlasInt* incy);
void SUBHOST_DGEMV(const char* trans, const BlasInt* m, const BlasInt* n, const double* alpha,
                   const double* a, const BlasInt* lda, const double* x, const BlasInt* incx,
                   const double* beta, double* y, const BlasInt* incy, size_t transLength);
void SUBHOST_DGEMM(const char* transa, const char* transb, const BlasInt* m, const BlasInt* n,
                   const BlasInt* k, const double* alpha, const double* a, const BlasInt* lda,
                   const double* b, const BlasInt* ldb, const double* beta, double* c,
                   const BlasInt* ldc, size_t transaLength, size_t transbLength);
}

#endif
