// y = jquot(x, v, blk): y_k = L(x_k) \ v_k for every cone block k, that is
// with s = x1'x1, u = x1'v1 and g = x0^2 - s
//   y0 = (x0 v0 - u) / g,   y1 = v1/x0 + x1 (u/x0 - v0) / g.
// The two inner products s and u come from the host; the rest is scalar
// work here.
#include <float.h>
#include <math.h>
#include <string.h>

#include "host/views.h"
#include "jordan/jordan_gateway.h"

namespace {

const char* const kCommand = "jquot";

// Every entry ends with the same last step, y_j = v_j/x0 + w_j, where
// w = [0; x1] (u/x0 - v0)/g below the first entry and
// w0 = ((s/x0) v0 - u)/g, so that y0 = v0/x0 + w0 = (x0 v0 - u)/g.
// These operations, in this order, fix the rounding of every entry. y
// holds (0; x1) on entry.
inline void jquotEntries(double* y, const double* v, double x0, double v0, double s, double u,
                         int32_t n) {
  const double g = x0 * x0 - s;
  y[0] = ((s / x0) * v0 - u) / g;
  const double t = u / x0 - v0;
  for (int32_t i = 1; i < n; ++i) y[i] = (y[i] / g) * t;
  for (int32_t j = 0; j < n; ++j) y[j] = v[j] / x0 + y[j];
}

void jquotBlock(const char* command, JordanScratch& sc, double* y, const double* x, const double* v,
                int32_t n, size_t bytes) {
  const double x0 = x[0];
  if (n == 1) {
    // [0] * [0] and [0] * [v0] are scalar factors: s = 0 * 0, u = 0 * v0.
    y[0] = 0.0;
    jquotEntries(y, v, x0, v[0], 0.0 * 0.0, 0.0 * v[0], 1);
    return;
  }
  // x-scratch = [0, x1'] as a row; v-scratch takes [0; x1], then v.
  memcpy(sc.xs, x, bytes);
  sc.xs[0] = 0.0;
  memcpy(sc.vs, sc.xs, bytes);
  mxSetM(sc.v, (mwSize)n);
  mxSetN(sc.v, 1);
  mxSetM(sc.x, 1);
  mxSetN(sc.x, (mwSize)n);
  const double s = hostScalarProduct(command, sc.x, sc.v);
  memcpy(sc.vs, v, bytes);
  const double u = hostScalarProduct(command, sc.x, sc.v);
  memcpy(y, sc.xs, bytes);
  jquotEntries(y, v, x0, v[0], s, u, n);
}

// One block of all of x: the output, holding [0, x1'] as a row, is the left
// operand of both products, x and v the right ones. [0, x1'] * x is
// [0, x1'] * (0; x1) when x0 is finite: its first term 0 * x0 is a zero
// then, and a zero of either sign in place of +0 changes no sum of terms
// none of which is -0 (squares never are). An infinite or NaN x0 takes the
// block step.
bool jquotWhole(const char* command, mxArray* out, const mxArray* xArray, const mxArray* vArray,
                int32_t n, size_t bytes) {
  const double* x = mxGetPr(xArray);
  const double x0 = x[0];
  if (!(fabs(x0) <= DBL_MAX)) return false;
  double* y = mxGetPr(out);
  const double* v = mxGetPr(vArray);
  memcpy(y, x, bytes);
  y[0] = 0.0;
  mxSetM(out, 1);
  mxSetN(out, (mwSize)n);
  const double s = hostScalarProduct(command, out, const_cast<mxArray*>(xArray));
  const double u = hostScalarProduct(command, out, const_cast<mxArray*>(vArray));
  mxSetM(out, (mwSize)n);
  mxSetN(out, 1);
  jquotEntries(y, v, x0, v[0], s, u, n);
  return true;
}

}  // namespace

extern "C" void mexFunction(int nlhs, mxArray* plhs[], int nrhs, const mxArray* prhs[]) {
  jordanGateway(kCommand, jquotBlock, jquotWhole, nlhs, plhs, nrhs, prhs);
}
