// y = jquot(x, v, blk): y_k = L(x_k) \ v_k for every cone block k, that is
// with s = x1'x1, u = x1'v1 and g = x0^2 - s
//   y0 = (x0 v0 - u) / g,   y1 = v1/x0 + x1 (u/x0 - v0) / g.
// The two inner products s and u come from the host; the rest is scalar
// work here.
#include <string.h>

#include "host/views.h"
#include "jordan/jordan_gateway.h"

namespace {

const char* const kCommand = "jquot";

void jquotBlock(const char* command, JordanScratch& sc, double* y, const double* x, const double* v,
                int32_t n, size_t bytes) {
  // x-scratch = [0, x1'] as a row; v-scratch takes [0; x1], then v.
  memcpy(sc.xs, x, bytes);
  const double x0 = sc.xs[0];
  sc.xs[0] = 0.0;
  memcpy(sc.vs, sc.xs, bytes);
  mxSetM(sc.v, (mwSize)n);
  mxSetN(sc.v, 1);
  mxSetM(sc.x, 1);
  mxSetN(sc.x, (mwSize)n);
  const double s = hostScalarProduct(command, sc.x, sc.v);
  memcpy(sc.vs, v, bytes);
  const double v0 = sc.vs[0];
  const double u = hostScalarProduct(command, sc.x, sc.v);

  // Every entry ends with the same last step, y_j = v_j/x0 + w_j, where
  // w = [0; x1] (u/x0 - v0)/g below the first entry and
  // w0 = ((s/x0) v0 - u)/g, so that y0 = v0/x0 + w0 = (x0 v0 - u)/g.
  // These operations, in this order, fix the rounding of every entry.
  const double g = x0 * x0 - s;
  memcpy(y, sc.xs, bytes);
  y[0] = ((s / x0) * v0 - u) / g;
  const double t = u / x0 - v0;
  for (int32_t i = 1; i < n; ++i) y[i] = (y[i] / g) * t;
  for (int32_t j = 0; j < n; ++j) y[j] = sc.vs[j] / x0 + y[j];
}

}  // namespace

extern "C" void mexFunction(int nlhs, mxArray* plhs[], int nrhs, const mxArray* prhs[]) {
  jordanGateway(kCommand, jquotBlock, nlhs, plhs, nrhs, prhs);
}
