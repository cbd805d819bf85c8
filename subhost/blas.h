// The BLAS routines the substitute host's products call, declared in this
// one place: the Fortran names and argument lists of the reference BLAS.
// They bind to the BLAS the module is linked with: the real host's own
// when embedded, which in a real host's process is the library the host's
// own products call. Its symbol names and integer width:
//   Octave's BLAS, on any platform (the default): ddot_, dgemv_, dgemm_,
//     32-bit integers (SUBHOST_BLAS_INT64 for a BLAS built with 64-bit
//     ones);
//   MATLAB's libmwblas (SUBHOST_BLAS_MATLAB): 64-bit integers, the same
//     names on Linux and macOS, ddot, dgemv, dgemm on Windows;
//   the substitute host's own products (SUBHOST_OWN_PRODUCTS,
//     subhost/own_products.cpp), for a build without any BLAS: plain loops
//     that give the same bits wherever they are compiled.
#ifndef SUBHOST_BLAS_H
#define SUBHOST_BLAS_H

#include <stddef.h>
#include <stdint.h>

#if defined(SUBHOST_BLAS_MATLAB) || defined(SUBHOST_BLAS_INT64)
typedef int64_t BlasInt;
#else
typedef int BlasInt;
#endif

#if defined(SUBHOST_OWN_PRODUCTS)
#define SUBHOST_BLAS_NAME(name) subhost_own_##name
#elif defined(SUBHOST_BLAS_MATLAB) && defined(_WIN32)
#define SUBHOST_BLAS_NAME(name) name
#else
#define SUBHOST_BLAS_NAME(name) name##_
#endif

#define SUBHOST_DDOT SUBHOST_BLAS_NAME(ddot)
#define SUBHOST_DGEMV SUBHOST_BLAS_NAME(dgemv)
#define SUBHOST_DGEMM SUBHOST_BLAS_NAME(dgemm)

// The trailing lengths are those of the character arguments, which
// gfortran's BLAS takes after the others (a BLAS that takes none, MATLAB's,
// ignores them).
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
