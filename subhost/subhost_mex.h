// The MEX operations the substitute host implements, for plug-ins built to
// run in it: the host's array handle, its index types and the functions a
// plug-in calls, with the semantics of a real host.
//
// Build options (the same for every file of one module):
//   SUBHOST_INDEX64   sparse index arrays are 64-bit (as in Octave and
//                     MATLAB, whose sparse arrays are then viewed, not
//                     converted); 32-bit otherwise.
//   SUBHOST_EMBEDDED  the host is linked into a real host's module: every
//                     operation, and the plug-in's mexFunction, gets a name
//                     of its own (prefix subhost_), so that nothing binds to
//                     the real host's functions of the same name.
// Otherwise the host is a library of its own (SUBHOST_BUILD while it is
// built), whose functions its users import.
#ifndef SUBHOST_SUBHOST_MEX_H
#define SUBHOST_SUBHOST_MEX_H

#include <stddef.h>
#include <stdint.h>

#include "portable/portable.h"

#if defined(SUBHOST_EMBEDDED)
#define mxGetM subhost_mxGetM
#define mxGetN subhost_mxGetN
#define mxGetNumberOfElements subhost_mxGetNumberOfElements
#define mxIsSparse subhost_mxIsSparse
#define mxIsDouble subhost_mxIsDouble
#define mxIsComplex subhost_mxIsComplex
#define mxGetPr subhost_mxGetPr
#define mxGetIr subhost_mxGetIr
#define mxGetJc subhost_mxGetJc
#define mxGetElementSize subhost_mxGetElementSize
#define mxCreateDoubleMatrix subhost_mxCreateDoubleMatrix
#define mxCreateUninitNumericMatrix subhost_mxCreateUninitNumericMatrix
#define mxCreateSparse subhost_mxCreateSparse
#define mxSetM subhost_mxSetM
#define mxSetN subhost_mxSetN
#define mxDestroyArray subhost_mxDestroyArray
#define mexErrMsgTxt subhost_mexErrMsgTxt
#define mxIsStruct subhost_mxIsStruct
#define mxIsChar subhost_mxIsChar
#define mxIsLogical subhost_mxIsLogical
#define mxIsNumeric subhost_mxIsNumeric
#define mxIsCell subhost_mxIsCell
#define mxGetClassID subhost_mxGetClassID
#define mxGetData subhost_mxGetData
#define mxGetScalar subhost_mxGetScalar
#define mxGetLogicals subhost_mxGetLogicals
#define mxGetNumberOfDimensions subhost_mxGetNumberOfDimensions
#define mxGetDimensions subhost_mxGetDimensions
#define mxGetNumberOfFields subhost_mxGetNumberOfFields
#define mxGetFieldNameByNumber subhost_mxGetFieldNameByNumber
#define mxGetFieldNumber subhost_mxGetFieldNumber
#define mxGetField subhost_mxGetField
#define mxGetFieldByNumber subhost_mxGetFieldByNumber
#define mxSetField subhost_mxSetField
#define mxSetFieldByNumber subhost_mxSetFieldByNumber
#define mxCreateStructMatrix subhost_mxCreateStructMatrix
#define mxCreateString subhost_mxCreateString
#define mxGetString subhost_mxGetString
#define mxArrayToString subhost_mxArrayToString
#define mxCreateDoubleScalar subhost_mxCreateDoubleScalar
#define mxCreateLogicalScalar subhost_mxCreateLogicalScalar
#define mxCreateLogicalMatrix subhost_mxCreateLogicalMatrix
#define mxMalloc subhost_mxMalloc
#define mxCalloc subhost_mxCalloc
#define mxFree subhost_mxFree
#define mexPrintf subhost_mexPrintf
#define mexErrMsgIdAndTxt subhost_mexErrMsgIdAndTxt
#define mexCallMATLAB subhost_mexCallMATLAB
#define mexInterruptRequested subhost_mexInterruptRequested
#define mexSegmentProducts subhost_mexSegmentProducts
#define mexFunction subhost_mexFunction
#define SUBHOST_API
#define SUBHOST_ENTRY
#elif defined(SUBHOST_BUILD)
#define SUBHOST_API CK_EXPORT
#define SUBHOST_ENTRY CK_EXPORT
#else
#define SUBHOST_API CK_IMPORT
#define SUBHOST_ENTRY CK_EXPORT
#endif

typedef struct mxArray_tag mxArray;
typedef size_t mwSize;
#if defined(SUBHOST_INDEX64)
typedef int64_t mwIndex;
#else
typedef int32_t mwIndex;
#endif
typedef enum { mxREAL = 0, mxCOMPLEX = 1 } mxComplexity;
// One byte a value, as MATLAB's.
typedef bool mxLogical;
// The class names of the real hosts' API; the substitute host makes arrays
// of double, single, int32, logical, char and struct of them (cells and
// function handles come only as a front end's arguments, without values).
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

// Host function names that mexCallMATLAB knows: the matrix product of two
// operands (a 1x1 operand scales the other) and the transpose of one.
#define SUBHOST_PRODUCT "*"
#define SUBHOST_TRANSPOSE "'"

extern "C" {
SUBHOST_API size_t mxGetM(const mxArray* a);
SUBHOST_API size_t mxGetN(const mxArray* a);
SUBHOST_API size_t mxGetNumberOfElements(const mxArray* a);
SUBHOST_API bool mxIsSparse(const mxArray* a);
SUBHOST_API bool mxIsDouble(const mxArray* a);
SUBHOST_API bool mxIsComplex(const mxArray* a);
SUBHOST_API double* mxGetPr(const mxArray* a);
SUBHOST_API mwIndex* mxGetIr(const mxArray* a);
SUBHOST_API mwIndex* mxGetJc(const mxArray* a);
SUBHOST_API size_t mxGetElementSize(const mxArray* a);
SUBHOST_API mxArray* mxCreateDoubleMatrix(mwSize m, mwSize n, mxComplexity c);
// Values left as they are (the caller writes every one before it reads
// any); the imaginary parts of a complex array are zero-filled.
SUBHOST_API mxArray* mxCreateUninitNumericMatrix(size_t m, size_t n, mxClassID cls, mxComplexity c);
SUBHOST_API mxArray* mxCreateSparse(mwSize m, mwSize n, mwSize nzmax, mxComplexity c);
SUBHOST_API void mxSetM(mxArray* a, mwSize m);
SUBHOST_API void mxSetN(mxArray* a, mwSize n);
SUBHOST_API void mxDestroyArray(mxArray* a);
SUBHOST_API void mexErrMsgTxt(const char* text);
// The command's error with an identifier, which the caller is given.
SUBHOST_API void mexErrMsgIdAndTxt(const char* id, const char* format, ...) CK_PRINTF(2, 3);
// To the front end's output (a real host's own, flushed at once), or
// stdout, flushed, without one. The count of characters is returned.
SUBHOST_API int mexPrintf(const char* format, ...) CK_PRINTF(1, 2);

SUBHOST_API bool mxIsStruct(const mxArray* a);
SUBHOST_API bool mxIsChar(const mxArray* a);
SUBHOST_API bool mxIsLogical(const mxArray* a);
// Double, single and the integers.
SUBHOST_API bool mxIsNumeric(const mxArray* a);
SUBHOST_API bool mxIsCell(const mxArray* a);
SUBHOST_API mxClassID mxGetClassID(const mxArray* a);
// The values of any class but cells, structs and function handles (null
// for those).
SUBHOST_API void* mxGetData(const mxArray* a);
// The first value (a sparse array's first stored one) of a numeric,
// logical or char array as a double; 0 when there is none.
SUBHOST_API double mxGetScalar(const mxArray* a);
// A logical array's values; null for another class.
SUBHOST_API mxLogical* mxGetLogicals(const mxArray* a);
// Arrays have two dimensions here (a real host's trailing ones are folded
// into the columns); the pointer is valid until the array changes.
SUBHOST_API mwSize mxGetNumberOfDimensions(const mxArray* a);
SUBHOST_API const mwSize* mxGetDimensions(const mxArray* a);

// Structs. A struct owns the arrays of its fields: destroying it destroys
// them, and an array set as a field is no longer reclaimed on its own (nor
// may it be set as a field anywhere else, or returned). Elements are
// numbered from 0 in column-major order; fields from 0 in creation order.
// The getters give null (or -1, 0) for an array that is not a struct, an
// element or field that does not exist, or a field left unset.
SUBHOST_API mxArray* mxCreateStructMatrix(mwSize m, mwSize n, int nfields, const char** names);
SUBHOST_API int mxGetNumberOfFields(const mxArray* a);
SUBHOST_API const char* mxGetFieldNameByNumber(const mxArray* a, int field);
SUBHOST_API int mxGetFieldNumber(const mxArray* a, const char* name);
SUBHOST_API mxArray* mxGetField(const mxArray* a, mwIndex index, const char* name);
SUBHOST_API mxArray* mxGetFieldByNumber(const mxArray* a, mwIndex index, int field);
// Sets a field to value (null unsets it). An array it held before is the
// caller's again (during a command: reclaimed when the command ends, unless
// destroyed or set elsewhere before). A field or element that does not
// exist, a value that is already a field, or during a command a value the
// command did not make, is a host error.
SUBHOST_API void mxSetField(mxArray* a, mwIndex index, const char* name, mxArray* value);
SUBHOST_API void mxSetFieldByNumber(mxArray* a, mwIndex index, int field, mxArray* value);

// Char arrays hold one 16-bit code unit a character; text goes in and
// out one byte a unit (units above 255 come out as '?').
// A 1 x strlen(text) array (0 x 0 for an empty text).
SUBHOST_API mxArray* mxCreateString(const char* text);
// Copies the characters in column-major order into buf, at most buflen - 1
// of them, and a terminating 0: 0 when all fitted, 1 when they did not or
// the array is not char.
SUBHOST_API int mxGetString(const mxArray* a, char* buf, mwSize buflen);
// The characters as a 0-terminated text from mxMalloc (the caller frees
// it with mxFree); null for an array that is not char.
SUBHOST_API char* mxArrayToString(const mxArray* a);

SUBHOST_API mxArray* mxCreateDoubleScalar(double value);
SUBHOST_API mxArray* mxCreateLogicalScalar(mxLogical value);
// Zero-filled (false).
SUBHOST_API mxArray* mxCreateLogicalMatrix(mwSize m, mwSize n);

// Memory of the command's own, counted as the arrays' is (memoryStats,
// the memory limit); what the command has not freed is reclaimed when it
// ends. Failure is the host's out-of-memory error. mxCalloc zero-fills.
SUBHOST_API void* mxMalloc(mwSize bytes);
SUBHOST_API void* mxCalloc(mwSize count, mwSize size);
SUBHOST_API void mxFree(void* p);
SUBHOST_API int mexCallMATLAB(int nlhs, mxArray* plhs[], int nrhs, mxArray* prhs[],
                              const char* name);
// The substitute host's own addition: whether the command should stop
// (Ctrl-C in the real host that embeds it), asked from the thread that runs
// the command, in loops that make no host call. Once it has said true it
// says so until the command ends; a command that then returns is taken as
// interrupted, and nothing it made is kept.
SUBHOST_API bool mexInterruptRequested(void);
// The substitute host's own addition: count host products of a row and a
// column in one call. Segment k of a, and of b, is the next lengths[k]
// values of it (segment 0 starts at a[0] and b[0]); r[k] is the product of
// a's segment as a 1 x n row and b's as an n x 1 column, with the bits that
// product has through mexCallMATLAB (SUBHOST_PRODUCT). SUBHOST_A_FIRST_ZERO
// (SUBHOST_B_FIRST_ZERO) in zeroFirst takes the first value of every
// segment of a (b) as +0 instead. A segment so changed whose product goes
// to the BLAS is copied into scratchA (scratchB), which has room for the
// longest segment, and the copy changed there; the host writes nowhere
// else. It counts as one host call, and polls for an interrupt as count
// calls would.
#define SUBHOST_A_FIRST_ZERO 1
#define SUBHOST_B_FIRST_ZERO 2
SUBHOST_API void mexSegmentProducts(size_t count, const int32_t* lengths, const double* a,
                                    const double* b, int zeroFirst, double* r, double* scratchA,
                                    double* scratchB);
// The entry point every plug-in defines, which its module exports.
SUBHOST_ENTRY void mexFunction(int nlhs, mxArray* plhs[], int nrhs, const mxArray* prhs[]);
}

#endif
