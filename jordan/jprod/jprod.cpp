// y = jprod(x, v, blk): y_k = L(x_k) * v_k for every cone block k, with the
// arrow matrix L(x) = [x0 x1'; x1 x0*I]. Every product comes from the host.
#include <string.h>

#include "host/views.h"
#include "jordan/jordan_gateway.h"

namespace {

const char* const kCommand = "jprod";

void jprodBlocks(double* y, const double* x, const double* v, const double* blk, int32_t blockCount,
                 int32_t maxBlock, int32_t elemBytes) {
  mxArray* operands[2];
  operands[0] = mxCreateDoubleMatrix((mwSize)maxBlock, 1, mxREAL);  // x-scratch
  operands[1] = mxCreateDoubleMatrix((mwSize)maxBlock, 1, mxREAL);  // v-scratch
  double* xs = mxGetPr(operands[0]);
  double* vs = mxGetPr(operands[1]);
  mxArray* result = nullptr;
  for (int32_t k = 0; k < blockCount; ++k) {
    int32_t n = blockSize(blk[k]);
    size_t bytes = (size_t)n * (size_t)elemBytes;
    mxSetM(operands[1], (mwSize)n);
    mxSetN(operands[1], 1);
    memcpy(xs, x, bytes);
    memcpy(vs, v, bytes);

    // y = x0 * v
    mxSetM(operands[0], 1);
    mxSetN(operands[0], 1);
    result = checkedHostCall(kCommand, CK_HOST_PRODUCT, operands[0], operands[1], (size_t)n, 1);
    memcpy(y, mxGetPr(result), bytes);
    mxDestroyArray(result);

    // y0 += [0, x1'] * v
    xs[0] = 0.0;
    mxSetM(operands[0], 1);
    mxSetN(operands[0], (mwSize)n);
    result = checkedHostCall(kCommand, CK_HOST_PRODUCT, operands[0], operands[1], 1, 1);
    y[0] = mxGetPr(result)[0] + y[0];
    mxDestroyArray(result);

    // y += (0; x1) * v0
    mxSetM(operands[0], (mwSize)n);
    mxSetN(operands[0], 1);
    mxSetM(operands[1], 1);
    mxSetN(operands[1], 1);
    result = checkedHostCall(kCommand, CK_HOST_PRODUCT, operands[0], operands[1], (size_t)n, 1);
    const double* w = mxGetPr(result);
    for (int32_t i = 0; i < n; ++i) y[i] = y[i] + w[i];
    mxDestroyArray(result);

    x += n;
    v += n;
    y += n;
  }
  mxDestroyArray(operands[0]);
  mxDestroyArray(operands[1]);
}

}  // namespace

extern "C" void mexFunction(int nlhs, mxArray* plhs[], int nrhs, const mxArray* prhs[]) {
  jordanGateway(kCommand, jprodBlocks, nlhs, plhs, nrhs, prhs);
}
