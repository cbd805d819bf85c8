// y = jprod(x, v, blk): y_k = L(x_k) * v_k for every cone block k, with the
// arrow matrix L(x) = [x0 x1'; x1 x0*I]. The inner product [0, x1'] * v comes
// from the host; the scalar factors x0 * v and (0; x1) * v0 are formed here,
// entry by entry, as any host forms a product with a 1x1 operand.
#include <string.h>

#include "host/views.h"
#include "jordan/jordan_gateway.h"

namespace {

const char* const kCommand = "jprod";

// The block's entries from r = [0, x1'] * v, x0, v0 and x, v: in the order of
// the host's three products, y = x0 * v, then y0 = r + y0, then
// y = y + (0; x1) * v0. y may be the x of its block with x0 read before.
inline void jprodEntries(double* y, const double* x, const double* v, double x0, double v0,
                         double r, int32_t n) {
  y[0] = (r + x0 * v0) + 0.0 * v0;
  for (int32_t i = 1; i < n; ++i) y[i] = x0 * v[i] + x[i] * v0;
}

void jprodBlock(const char* command, JordanScratch& s, double* y, const double* x, const double* v,
                int32_t n, size_t bytes) {
  const double x0 = x[0], v0 = v[0];
  if (n == 1) {
    // [0] * [v0] is a scalar factor too.
    y[0] = (0.0 * v0 + x0 * v0) + 0.0 * v0;
    return;
  }
  // r = [0, x1'] * v
  mxSetM(s.v, (mwSize)n);
  mxSetN(s.v, 1);
  memcpy(s.xs, x, bytes);
  memcpy(s.vs, v, bytes);
  s.xs[0] = 0.0;
  mxSetM(s.x, 1);
  mxSetN(s.x, (mwSize)n);
  const double r = hostScalarProduct(command, s.x, s.v);
  jprodEntries(y, x, v, x0, v0, r, n);
}

// One block of all of x: the output, holding [0, x1'] as a row, and v are
// the operands.
bool jprodWhole(const char* command, mxArray* out, const mxArray* xArray, const mxArray* vArray,
                int32_t n, size_t bytes) {
  double* y = mxGetPr(out);
  const double* x = mxGetPr(xArray);
  const double* v = mxGetPr(vArray);
  const double x0 = x[0], v0 = v[0];
  memcpy(y, x, bytes);
  y[0] = 0.0;
  mxSetM(out, 1);
  mxSetN(out, (mwSize)n);
  const double r = hostScalarProduct(command, out, const_cast<mxArray*>(vArray));
  mxSetM(out, (mwSize)n);
  mxSetN(out, 1);
  jprodEntries(y, y, v, x0, v0, r, n);
  return true;
}

}  // namespace

extern "C" void mexFunction(int nlhs, mxArray* plhs[], int nrhs, const mxArray* prhs[]) {
  jordanGateway(kCommand, jprodBlock, jprodWhole, nlhs, plhs, nrhs, prhs);
}
