// y = jprod(x, v, blk): y_k = L(x_k) * v_k for every cone block k, with the
// arrow matrix L(x) = [x0 x1'; x1 x0*I]. Every product comes from the host.
#include <string.h>

#include "host/views.h"
#include "jordan/jordan_gateway.h"

namespace {

const char* const kCommand = "jprod";

void jprodBlock(const char* command, JordanScratch& s, double* y, const double* x, const double* v,
                int32_t n, size_t bytes) {
  mxSetM(s.v, (mwSize)n);
  mxSetN(s.v, 1);
  memcpy(s.xs, x, bytes);
  memcpy(s.vs, v, bytes);

  // y = x0 * v
  mxSetM(s.x, 1);
  mxSetN(s.x, 1);
  mxArray* result = hostProduct(command, s.x, s.v, (size_t)n, 1);
  memcpy(y, mxGetPr(result), bytes);
  mxDestroyArray(result);

  // y0 += [0, x1'] * v
  s.xs[0] = 0.0;
  mxSetM(s.x, 1);
  mxSetN(s.x, (mwSize)n);
  y[0] = hostScalarProduct(command, s.x, s.v) + y[0];

  // y += (0; x1) * v0
  mxSetM(s.x, (mwSize)n);
  mxSetN(s.x, 1);
  mxSetM(s.v, 1);
  mxSetN(s.v, 1);
  result = hostProduct(command, s.x, s.v, (size_t)n, 1);
  const double* w = mxGetPr(result);
  for (int32_t i = 0; i < n; ++i) y[i] = y[i] + w[i];
  mxDestroyArray(result);
}

}  // namespace

extern "C" void mexFunction(int nlhs, mxArray* plhs[], int nrhs, const mxArray* prhs[]) {
  jordanGateway(kCommand, jprodBlock, nlhs, plhs, nrhs, prhs);
}
