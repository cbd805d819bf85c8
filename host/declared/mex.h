// The MEX API as this project declares it, for compiling the MEX builds
// where no host's own header is (the Windows cross build, which compiles
// the plain MEX files and the embedded MEX gateways with it and links them
// against import libraries made from these names). Only what the plug-ins
// and frontends/mex_gateway.cpp use, with the types MATLAB documents for
// -R2017b: mwSize and mwIndex are size_t (unsigned, unlike Octave's),
// mxLogical is bool and mxChar a 16-bit unit, and the functions keep their
// documented names. A build for a real host
// includes that host's mex.h instead; this one is never on its path.
#ifndef CONEKERNELS_HOST_DECLARED_MEX_H
#define CONEKERNELS_HOST_DECLARED_MEX_H

#include <stddef.h>

#include "portable/portable.h"

typedef struct mxArray_tag mxArray;
typedef size_t mwSize;
typedef size_t mwIndex;
typedef ptrdiff_t mwSignedIndex;

typedef bool mxLogical;
typedef char16_t mxChar;

typedef enum { mxREAL, mxCOMPLEX } mxComplexity;
typedef bool mxLogical;
typedef char16_t mxChar;

typedef enum {
  mxUNKNOWN_CLASS,
  mxCELL_CLASS,
  mxSTRUCT_CLASS,
  mxLOGICAL_CLASS,
  mxCHAR_CLASS,
  mxVOID_CLASS,
  mxDOUBLE_CLASS,
  mxSINGLE_CLASS,
  mxINT8_CLASS,
  mxUINT8_CLASS,
  mxINT16_CLASS,
  mxUINT16_CLASS,
  mxINT32_CLASS,
  mxUINT32_CLASS,
  mxINT64_CLASS,
  mxUINT64_CLASS,
  mxFUNCTION_CLASS
} mxClassID;

extern "C" {
// The array functions (MATLAB's libmx).
CK_IMPORT size_t mxGetM(const mxArray* a);
CK_IMPORT size_t mxGetN(const mxArray* a);
CK_IMPORT size_t mxGetNumberOfElements(const mxArray* a);
CK_IMPORT size_t mxGetElementSize(const mxArray* a);
CK_IMPORT bool mxIsSparse(const mxArray* a);
CK_IMPORT bool mxIsDouble(const mxArray* a);
CK_IMPORT bool mxIsComplex(const mxArray* a);
CK_IMPORT mxClassID mxGetClassID(const mxArray* a);
CK_IMPORT double* mxGetPr(const mxArray* a);
CK_IMPORT mwIndex* mxGetIr(const mxArray* a);
CK_IMPORT mwIndex* mxGetJc(const mxArray* a);
CK_IMPORT mxArray* mxCreateDoubleMatrix(mwSize m, mwSize n, mxComplexity c);
CK_IMPORT mxArray* mxCreateUninitNumericMatrix(size_t m, size_t n, mxClassID classid,
                                               mxComplexity c);
CK_IMPORT mxArray* mxCreateSparse(mwSize m, mwSize n, mwSize nzmax, mxComplexity c);
CK_IMPORT mxArray* mxCreateString(const char* text);
CK_IMPORT bool mxIsChar(const mxArray* a);
CK_IMPORT bool mxIsLogical(const mxArray* a);
CK_IMPORT bool mxIsNumeric(const mxArray* a);
CK_IMPORT bool mxIsStruct(const mxArray* a);
CK_IMPORT bool mxIsCell(const mxArray* a);
CK_IMPORT void* mxGetData(const mxArray* a);
CK_IMPORT mxLogical* mxGetLogicals(const mxArray* a);
CK_IMPORT mxChar* mxGetChars(const mxArray* a);
CK_IMPORT double mxGetScalar(const mxArray* a);
CK_IMPORT mwSize mxGetNumberOfDimensions(const mxArray* a);
CK_IMPORT const mwSize* mxGetDimensions(const mxArray* a);
CK_IMPORT int mxGetNumberOfFields(const mxArray* a);
CK_IMPORT const char* mxGetFieldNameByNumber(const mxArray* a, int field);
CK_IMPORT int mxGetFieldNumber(const mxArray* a, const char* name);
CK_IMPORT mxArray* mxGetField(const mxArray* a, mwIndex index, const char* name);
CK_IMPORT mxArray* mxGetFieldByNumber(const mxArray* a, mwIndex index, int field);
CK_IMPORT void mxSetField(mxArray* a, mwIndex index, const char* name, mxArray* value);
CK_IMPORT void mxSetFieldByNumber(mxArray* a, mwIndex index, int field, mxArray* value);
CK_IMPORT mxArray* mxCreateStructMatrix(mwSize m, mwSize n, int fields, const char** names);
CK_IMPORT mxArray* mxCreateDoubleScalar(double value);
CK_IMPORT mxArray* mxCreateNumericMatrix(mwSize m, mwSize n, mxClassID classid, mxComplexity c);
CK_IMPORT mxArray* mxCreateLogicalMatrix(mwSize m, mwSize n);
CK_IMPORT mxArray* mxCreateLogicalScalar(mxLogical value);
CK_IMPORT mxArray* mxCreateCharArray(mwSize ndim, const mwSize* dims);
CK_IMPORT char* mxArrayToString(const mxArray* a);
CK_IMPORT int mxGetString(const mxArray* a, char* text, mwSize length);
CK_IMPORT void* mxMalloc(mwSize bytes);
CK_IMPORT void* mxCalloc(mwSize count, mwSize bytes);
CK_IMPORT void mxFree(void* p);
CK_IMPORT void mxSetM(mxArray* a, mwSize m);
CK_IMPORT void mxSetN(mxArray* a, mwSize n);
CK_IMPORT void mxDestroyArray(mxArray* a);
CK_IMPORT bool mxIsStruct(const mxArray* a);
CK_IMPORT bool mxIsChar(const mxArray* a);
CK_IMPORT bool mxIsLogical(const mxArray* a);
CK_IMPORT bool mxIsNumeric(const mxArray* a);
CK_IMPORT bool mxIsCell(const mxArray* a);
CK_IMPORT void* mxGetData(const mxArray* a);
CK_IMPORT double mxGetScalar(const mxArray* a);
CK_IMPORT mxLogical* mxGetLogicals(const mxArray* a);
CK_IMPORT mxChar* mxGetChars(const mxArray* a);
CK_IMPORT mwSize mxGetNumberOfDimensions(const mxArray* a);
CK_IMPORT const mwSize* mxGetDimensions(const mxArray* a);
CK_IMPORT int mxGetNumberOfFields(const mxArray* a);
CK_IMPORT const char* mxGetFieldNameByNumber(const mxArray* a, int field);
CK_IMPORT int mxGetFieldNumber(const mxArray* a, const char* name);
CK_IMPORT mxArray* mxGetField(const mxArray* a, mwIndex index, const char* name);
CK_IMPORT mxArray* mxGetFieldByNumber(const mxArray* a, mwIndex index, int field);
CK_IMPORT void mxSetField(mxArray* a, mwIndex index, const char* name, mxArray* value);
CK_IMPORT void mxSetFieldByNumber(mxArray* a, mwIndex index, int field, mxArray* value);
CK_IMPORT mxArray* mxCreateStructMatrix(mwSize m, mwSize n, int nfields, const char** names);
CK_IMPORT int mxGetString(const mxArray* a, char* buf, mwSize buflen);
CK_IMPORT char* mxArrayToString(const mxArray* a);
CK_IMPORT mxArray* mxCreateDoubleScalar(double value);
CK_IMPORT mxArray* mxCreateLogicalScalar(mxLogical value);
CK_IMPORT mxArray* mxCreateLogicalMatrix(mwSize m, mwSize n);
CK_IMPORT mxArray* mxCreateCharArray(mwSize ndim, const mwSize* dims);
CK_IMPORT mxArray* mxCreateNumericMatrix(mwSize m, mwSize n, mxClassID classid, mxComplexity c);
CK_IMPORT void* mxMalloc(mwSize bytes);
CK_IMPORT void* mxCalloc(mwSize count, mwSize size);
CK_IMPORT void mxFree(void* p);

// The functions of the MEX interface itself (MATLAB's libmex).
CK_IMPORT int mexCallMATLAB(int nlhs, mxArray* plhs[], int nrhs, mxArray* prhs[], const char* name);
CK_IMPORT void mexErrMsgTxt(const char* text);
CK_IMPORT void mexErrMsgIdAndTxt(const char* id, const char* format, ...);
CK_IMPORT int mexPrintf(const char* format, ...);
CK_IMPORT int mexEvalString(const char* command);

// The entry point a MEX file defines and exports.
CK_EXPORT void mexFunction(int nlhs, mxArray* plhs[], int nrhs, const mxArray* prhs[]);
}

#endif
