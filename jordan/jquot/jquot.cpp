// y = jquot(x, v, blk): y_k = L(x_k) \ v_k for every cone block k. The two
// inner products x1'x1 and x1'v1 come from the host; the rest is scalar work:
// with g = x0^2 - x1'x1, y0 = (x0 v0 - x1'v1)/g and
// y1 = v1/x0 + x1 (x1'v1/x0 - v0)/g.
#include <string.h>

#include "host/views.h"
#include "jordan/jordan_gateway.h"

namespace {

const char* const kCommand = "jquot";

void jquotBlocks(double* y, const double* x, const double* v, const double* blk, int32_t blockCount,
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
    memcpy(xs, x, bytes);
    double x0 = xs[0];
    xs[0] = 0.0;
    memcpy(vs, xs, bytes);
    mxSetM(operands[1], (mwSize)n);
    mxSetN(operands[1], 1);
    mxSetM(operands[0], 1);
    mxSetN(operands[0], (mwSize)n);

    result = checkedHostCall(kCommand, CK_HOST_PRODUCT, operands[0], operands[1], 1, 1);
    double s = mxGetPr(result)[0];
    mxDestroyArray(result);

    memcpy(vs, v, bytes);
    double v0 = vs[0];
    result = checkedHostCall(kCommand, CK_HOST_PRODUCT, operands[0], operands[1], 1, 1);
    double u = mxGetPr(result)[0];
    mxDestroyArray(result);

    double gamma = x0 * x0 - s;
    memcpy(y, xs, bytes);
    y[0] = ((s / x0) * v0 - u) / gamma;
    double t = u / x0 - v0;
    for (int32_t i = 1; i < n; ++i) y[i] = (y[i] / gamma) * t;
    for (int32_t j = 0; j < n; ++j) y[j] = vs[j] / x0 + y[j];

    x += n;
    v += n;
    y += n;
  }
  mxDestroyArray(operands[0]);
  mxDestroyArray(operands[1]);
}

}  // namespace

extern "C" void mexFunction(int nlhs, mxArray* plhs[], int nrhs, const mxArray* prhs[]) {
  jordanGateway(kCommand, jquotBlocks, nlhs, plhs, nrhs, prhs);
}
