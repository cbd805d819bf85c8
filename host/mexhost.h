// Host boundary: the operations the plug-ins take from their host.
//
// Built against a real host (MATLAB's `mex`, Octave's `mkoctfile --mex`,
// both given -DCONEKERNELS_REAL_HOST) this includes that host's own mex.h.
// Otherwise it declares the same operations for the substitute host in
// subhost/, whose index arrays are 32-bit.
#ifndef CONEKERNELS_HOST_MEXHOST_H
#define CONEKERNELS_HOST_MEXHOST_H

#include <stddef.h>
#include <stdint.h>

#if defined(CONEKERNELS_REAL_HOST)

#include "mex.h"

// Names under which the real hosts' mexCallMATLAB finds the matrix product
// and the transpose (Octave resolves names through feval and knows no
// operator symbols; MATLAB accepts these names as well).
#define CK_HOST_PRODUCT "mtimes"
#define CK_HOST_TRANSPOSE "ctranspose"

#else

typedef struct mxArray_tag mxArray;
typedef size_t mwSize;
typedef int32_t mwIndex;
typedef enum { mxREAL = 0, mxCOMPLEX = 1 } mxComplexity;

#define CK_HOST_PRODUCT "*"
#define CK_HOST_TRANSPOSE "'"

#if defined(CONEKERNELS_SUBHOST_BUILD)
#define CK_HOST_API __attribute__((visibility("default")))
#else
#define CK_HOST_API
#endif

extern "C" {
CK_HOST_API size_t mxGetM(const mxArray* a);
CK_HOST_API size_t mxGetN(const mxArray* a);
CK_HOST_API size_t mxGetNumberOfElements(const mxArray* a);
CK_HOST_API bool mxIsSparse(const mxArray* a);
CK_HOST_API bool mxIsDouble(const mxArray* a);
CK_HOST_API bool mxIsComplex(const mxArray* a);
CK_HOST_API double* mxGetPr(const mxArray* a);
CK_HOST_API mwIndex* mxGetIr(const mxArray* a);
CK_HOST_API mwIndex* mxGetJc(const mxArray* a);
CK_HOST_API size_t mxGetElementSize(const mxArray* a);
CK_HOST_API mxArray* mxCreateDoubleMatrix(mwSize m, mwSize n, mxComplexity c);
CK_HOST_API mxArray* mxCreateSparse(mwSize m, mwSize n, mwSize nzmax, mxComplexity c);
CK_HOST_API void mxSetM(mxArray* a, mwSize m);
CK_HOST_API void mxSetN(mxArray* a, mwSize n);
CK_HOST_API void mxDestroyArray(mxArray* a);
CK_HOST_API void mexErrMsgTxt(const char* text);
CK_HOST_API int mexCallMATLAB(int nlhs, mxArray* plhs[], int nrhs, mxArray* prhs[],
                              const char* name);
CK_HOST_API void mexFunction(int nlhs, mxArray* plhs[], int nrhs, const mxArray* prhs[]);
}

#endif

#endif
