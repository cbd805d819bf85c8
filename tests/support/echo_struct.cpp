// A test plug-in, built in every host as the commands are but not shipped:
// it copies its argument through the standard MEX API, so that each host's
// conversions of structs, char and logical arrays are checked both ways.
//
//   [copy, cls, numeric, fields] = echo_struct(x)
//       copy: x rebuilt from what the plug-in reads (double, logical, char
//       and structs of them, fields in their order); cls: the class name;
//       numeric: mxIsNumeric(x); fields: the field count. It prints one
//       line, "echo_struct: <class> of <fields> fields".
//   echo_struct(x, id)   fails with identifier id (a char array), or with
//                        none for [].
//   echo_struct(x, path, seconds)
//       prints "waiting for <path>", waits until that file exists (at most
//       seconds), then prints "seen" or "not seen": whether its first line
//       reached the reader while the command still ran.
#include <stdio.h>
#include <string.h>

#include <chrono>
#include <thread>

#include "host/mexhost.h"

namespace {

const char* className(const mxArray* a) {
  switch (mxGetClassID(a)) {
    case mxDOUBLE_CLASS:
      return "double";
    case mxLOGICAL_CLASS:
      return "logical";
    case mxCHAR_CLASS:
      return "char";
    case mxSTRUCT_CLASS:
      return "struct";
    case mxCELL_CLASS:
      return "cell";
    default:
      return "other";
  }
}

mxArray* copy(const mxArray* a) {
  if (mxGetNumberOfDimensions(a) != 2) mexErrMsgTxt("echo_struct: two dimensions only.");
  const mwSize* dims = mxGetDimensions(a);
  const size_t m = (size_t)dims[0], n = (size_t)dims[1];
  if (mxIsStruct(a)) {
    const int fields = mxGetNumberOfFields(a);
    const char* names[16];
    if (fields > 16) mexErrMsgTxt("echo_struct: at most 16 fields.");
    for (int k = 0; k < fields; ++k) names[k] = mxGetFieldNameByNumber(a, k);
    mxArray* s = mxCreateStructMatrix(m, n, fields, names);
    for (size_t i = 0; i < m * n; ++i)
      for (int k = 0; k < fields; ++k)
        if (const mxArray* f = mxGetField(a, (mwIndex)i, names[k]))
          mxSetField(s, (mwIndex)i, names[k], copy(f));
    return s;
  }
  if (mxIsChar(a)) {
    if (m > 1) mexErrMsgTxt("echo_struct: one row of text only.");
    char* text = mxArrayToString(a);
    mxArray* s = mxCreateString(text);
    mxFree(text);
    return s;
  }
  if (mxIsLogical(a) && !mxIsSparse(a)) {
    if (m * n == 1) return mxCreateLogicalScalar(mxGetLogicals(a)[0]);
    mxArray* l = mxCreateLogicalMatrix(m, n);
    if (m * n > 0) memcpy(mxGetLogicals(l), mxGetLogicals(a), m * n * sizeof(mxLogical));
    return l;
  }
  if (mxIsDouble(a) && !mxIsSparse(a) && !mxIsComplex(a)) {
    if (m * n == 1) return mxCreateDoubleScalar(mxGetScalar(a));
    mxArray* d = mxCreateDoubleMatrix(m, n, mxREAL);
    if (m * n > 0) memcpy(mxGetPr(d), mxGetPr(a), m * n * sizeof(double));
    return d;
  }
  mexErrMsgIdAndTxt("echo_struct:class", "echo_struct: no copy of class %s.", className(a));
  return nullptr;
}

bool exists(const char* path) {
  FILE* f = fopen(path, "rb");
  if (f) fclose(f);
  return f != nullptr;
}

}  // namespace

extern "C" void mexFunction(int nlhs, mxArray* plhs[], int nrhs, const mxArray* prhs[]) {
  if (nrhs < 1 || nrhs > 3) mexErrMsgTxt("echo_struct: one to three arguments.");
  if (nrhs == 2) {
    if (!mxIsChar(prhs[1])) mexErrMsgTxt("echo_struct: failed without an identifier.");
    char id[64];
    if (mxGetString(prhs[1], id, sizeof id) != 0) mexErrMsgTxt("echo_struct: identifier too long.");
    mexErrMsgIdAndTxt(id, "echo_struct: failed with identifier %s (%d).", id, 42);
  }
  if (nrhs == 3) {
    char* path = mxArrayToString(prhs[1]);
    if (!path) mexErrMsgTxt("echo_struct: the path must be a char array.");
    const double seconds = mxGetScalar(prhs[2]);
    mexPrintf("waiting for %s\n", path);
    bool seen = false;
    for (int k = 0; k < seconds * 100 && !(seen = exists(path)); ++k)
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    mexPrintf("%s\n", seen ? "seen" : "not seen");
    mxFree(path);
    return;
  }
  const int fields = mxIsStruct(prhs[0]) ? mxGetNumberOfFields(prhs[0]) : 0;
  mexPrintf("echo_struct: %s of %d fields\n", className(prhs[0]), fields);
  plhs[0] = copy(prhs[0]);
  if (nlhs > 1) plhs[1] = mxCreateString(className(prhs[0]));
  if (nlhs > 2) plhs[2] = mxCreateLogicalScalar(mxIsNumeric(prhs[0]));
  if (nlhs > 3) plhs[3] = mxCreateDoubleScalar(fields);
}
