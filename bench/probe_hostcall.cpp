// t = probe_hostcall(name, calls, A[, B]): seconds per host call of
// mexCallMATLAB(name) on copies of A (and B) made in this MEX file, as the
// commands' scratch arrays are, reading each result's values and destroying
// it at once, as the commands do. Octave: mkoctfile --mex probe_hostcall.cpp
#include <string.h>
#include <time.h>

#include "mex.h"

namespace {

double now() {
  timespec t;
  clock_gettime(CLOCK_MONOTONIC, &t);
  return (double)t.tv_sec + 1e-9 * (double)t.tv_nsec;
}

mxArray* scratchCopy(const mxArray* a) {
  mxArray* c = mxCreateDoubleMatrix(mxGetM(a), mxGetN(a), mxREAL);
  memcpy(mxGetPr(c), mxGetPr(a), mxGetM(a) * mxGetN(a) * sizeof(double));
  return c;
}

}  // namespace

void mexFunction(int, mxArray* plhs[], int nrhs, const mxArray* prhs[]) {
  if (nrhs < 3 || nrhs > 4 || !mxIsChar(prhs[0]))
    mexErrMsgTxt("usage: t = probe_hostcall(name, calls, A[, B])");
  for (int i = 2; i < nrhs; ++i)
    if (!mxIsDouble(prhs[i]) || mxIsSparse(prhs[i]) || mxIsComplex(prhs[i]))
      mexErrMsgTxt("probe_hostcall: operands must be full real double arrays.");
  char name[64];
  mxGetString(prhs[0], name, sizeof name);
  const double calls = mxGetScalar(prhs[1]);
  mxArray* operands[2] = {scratchCopy(prhs[2]), nrhs == 4 ? scratchCopy(prhs[3]) : nullptr};
  mxArray* result = nullptr;
  double sink = 0.0;
  const double start = now();
  for (double c = 0; c < calls; c += 1) {
    mexCallMATLAB(1, &result, nrhs - 2, operands, name);
    sink += mxGetPr(result)[0];
    mxDestroyArray(result);
  }
  const double elapsed = now() - start;
  mxDestroyArray(operands[0]);
  if (operands[1]) mxDestroyArray(operands[1]);
  volatile double keep = sink;  // the results' values are used
  (void)keep;
  plhs[0] = mxCreateDoubleScalar(elapsed / calls);
}
