// Host boundary: the operations the plug-ins take from their host.
//
// The plug-ins use mxGetM, mxGetN, mxGetNumberOfElements, mxIsSparse,
// mxIsDouble, mxIsComplex, mxGetPr, mxGetIr, mxGetJc, mxGetElementSize,
// mxCreateDoubleMatrix, mxCreateUninitNumericMatrix (for double arrays
// whose every value they write), mxCreateSparse, mxSetM, mxSetN,
// mxDestroyArray, mexErrMsgTxt and mexCallMATLAB with a product or a
// transpose (and, from the substitute host only, mexInterruptRequested and
// mexSegmentProducts, many products of a row and a column in one call);
// for options, text and information structs: mxIsStruct, mxIsChar,
// mxIsLogical, mxIsNumeric, mxIsCell, mxGetClassID, mxGetData, mxGetScalar,
// mxGetLogicals, mxGetNumberOfDimensions, mxGetDimensions,
// mxGetNumberOfFields, mxGetFieldNameByNumber, mxGetFieldNumber,
// mxGetField, mxGetFieldByNumber, mxSetField, mxSetFieldByNumber,
// mxCreateStructMatrix, mxCreateString, mxGetString, mxArrayToString,
// mxCreateDoubleScalar, mxCreateLogicalScalar, mxCreateLogicalMatrix,
// mxMalloc, mxCalloc, mxFree, mexPrintf and mexErrMsgIdAndTxt;
// and define mexFunction. Built against a real host (MATLAB's `mex`, Octave's
// `mkoctfile --mex`, both given -DCONEKERNELS_REAL_HOST) they come from that
// host's own mex.h; otherwise from the substitute host in subhost/, alone or
// embedded in a real host's module. mexPrintf's text reaches the screen at
// once in every Octave build, also through a pipe (Octave 7.3's own
// mexPrintf flushes; the embedded builds flush Octave's output after each
// piece): tests/octave/print_flush.sh checks each build.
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

#include "subhost/subhost_mex.h"

#define CK_HOST_PRODUCT SUBHOST_PRODUCT
#define CK_HOST_TRANSPOSE SUBHOST_TRANSPOSE

#endif

#endif
