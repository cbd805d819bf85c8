// y = jquot(x, v, blk): y_k = L(x_k) \ v_k for every cone block k, that is
// with s = x1'x1, u = x1'v1 and g = x0^2 - s
//   y0 = (x0 v0 - u) / g,   y1 = v1/x0 + x1 (u/x0 - v0) / g.
// The two inner products s and u come from the host, for a chunk of blocks
// at a time; the rest is scalar work here.
#include <float.h>
#include <math.h>
#include <string.h>

#include "host/views.h"
#include "jordan/jordan_gateway.h"
#include "portable/portable.h"

namespace {

const char* const kCommand = "jquot";

// y[i] = v[i]/x0 + (x[i]/g) t for 1 <= i < n, four entries at a time where
// the compiler has vectors (the same operations on each lane). y may be x.
CK_MULTIVERSION void jquotRest(double* y, const double* x, const double* v, double x0, double g,
                               double t, int64_t n) {
  int64_t i = 1;
#if defined(CK_VECTORS)
  const CkDouble4 x04 = {x0, x0, x0, x0}, g4 = {g, g, g, g}, t4 = {t, t, t, t};
  for (; i + 4 <= n; i += 4) {
    CkDouble4 vi, xi;
    memcpy(&vi, v + i, sizeof vi);
    memcpy(&xi, x + i, sizeof xi);
    vi = vi / x04 + (xi / g4) * t4;
    memcpy(y + i, &vi, sizeof vi);
  }
#endif
  for (; i < n; ++i) y[i] = v[i] / x0 + (x[i] / g) * t;
}

// Every entry ends with the same last step, y_j = v_j/x0 + w_j, where
// w = [0; x1] (u/x0 - v0)/g below the first entry and
// w0 = ((s/x0) v0 - u)/g, so that y0 = v0/x0 + w0 = (x0 v0 - u)/g.
// These operations, in this order, fix the rounding of every entry. y may
// be the x of its block.
inline void jquotEntries(double* y, const double* x, const double* v, double s, double u,
                         int32_t n) {
  const double x0 = x[0], v0 = v[0];
  const double g = x0 * x0 - s;
  const double t = u / x0 - v0;
  y[0] = v0 / x0 + ((s / x0) * v0 - u) / g;
  if (n < 8) {
    for (int32_t i = 1; i < n; ++i) y[i] = v[i] / x0 + (x[i] / g) * t;
  } else {
    jquotRest(y, x, v, x0, g, t, n);
  }
}

// A chunk of blocks: s = [0, x1'] * [0; x1] and u = [0, x1'] * v for all of
// them in two host calls, then the entries. A block of one entry takes the
// products [0] * [0] and [0] * [v0].
void jquotChunk(const char* command, JordanScratch& sc, double* y, const double* x, const double* v,
                const int32_t* sizes, int32_t count) {
  double s[kJordanChunk], u[kJordanChunk];
  hostSegmentProducts(command, count, sizes, x, x, CK_A_FIRST_ZERO | CK_B_FIRST_ZERO, s, sc.row,
                      sc.column);
  hostSegmentProducts(command, count, sizes, x, v, CK_A_FIRST_ZERO, u, sc.row, sc.column);
  for (int32_t k = 0; k < count; ++k) {
    const int32_t n = sizes[k];
    jquotEntries(y, x, v, s[k], u[k], n);
    x += n;
    v += n;
    y += n;
  }
}

// One block of all of x: the output, holding [0, x1'] as a row, is the left
// operand of both products, x and v the right ones. [0, x1'] * x is
// [0, x1'] * (0; x1) when x0 is finite: its first term 0 * x0 is a zero
// then, and a zero of either sign in place of +0 changes no sum of terms
// none of which is -0 (squares never are). An infinite or NaN x0 takes the
// chunk step.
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
  jquotEntries(y, x, v, s, u, n);
  return true;
}

}  // namespace

extern "C" void mexFunction(int nlhs, mxArray* plhs[], int nrhs, const mxArray* prhs[]) {
  jordanGateway(kCommand, jquotChunk, jquotWhole, nlhs, plhs, nrhs, prhs);
}
