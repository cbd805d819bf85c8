// y = jprod(x, v, blk): y_k = L(x_k) * v_k for every cone block k, with the
// arrow matrix L(x) = [x0 x1'; x1 x0*I]. The inner product [0, x1'] * v comes
// from the host, for a chunk of blocks at a time; the scalar factors x0 * v
// and (0; x1) * v0 are formed here, entry by entry, as any host forms a
// product with a 1x1 operand.
#include <string.h>

#include "host/views.h"
#include "jordan/jordan_gateway.h"
#include "portable/portable.h"

namespace {

const char* const kCommand = "jprod";

// y[i] = x0 * v[i] + x[i] * v0 for 1 <= i < n, four entries at a time
// where the compiler has vectors (the same operations on each lane). y may
// be x.
CK_MULTIVERSION void jprodRest(double* y, const double* x, const double* v, double x0, double v0,
                               int64_t n) {
  int64_t i = 1;
#if defined(CK_VECTORS)
  const CkDouble4 a = {x0, x0, x0, x0}, b = {v0, v0, v0, v0};
  for (; i + 4 <= n; i += 4) {
    CkDouble4 vi, xi;
    memcpy(&vi, v + i, sizeof vi);
    memcpy(&xi, x + i, sizeof xi);
    vi = a * vi + xi * b;
    memcpy(y + i, &vi, sizeof vi);
  }
#endif
  for (; i < n; ++i) y[i] = x0 * v[i] + x[i] * v0;
}

// The block's entries from r = [0, x1'] * v: in the order of the host's three
// products, y = x0 * v, then y0 = r + y0, then y = y + (0; x1) * v0. y may be
// the x of its block.
inline void jprodEntries(double* y, const double* x, const double* v, double r, int32_t n) {
  const double x0 = x[0], v0 = v[0];
  y[0] = (r + x0 * v0) + 0.0 * v0;
  if (n < 8) {
    for (int32_t i = 1; i < n; ++i) y[i] = x0 * v[i] + x[i] * v0;
  } else {
    jprodRest(y, x, v, x0, v0, n);
  }
}

// A chunk of blocks: their products [0, x1'] * v in one host call, then the
// entries. A block of one entry takes the product [0] * [v0].
void jprodChunk(const char* command, JordanScratch& s, double* y, const double* x, const double* v,
                const int32_t* sizes, int32_t count) {
  double r[kJordanChunk];
  hostSegmentProducts(command, count, sizes, x, v, CK_A_FIRST_ZERO, r, s.row, s.column);
  for (int32_t k = 0; k < count; ++k) {
    const int32_t n = sizes[k];
    jprodEntries(y, x, v, r[k], n);
    x += n;
    v += n;
    y += n;
  }
}

// One block of all of x: the output, holding [0, x1'] as a row, and v are
// the operands.
bool jprodWhole(const char* command, mxArray* out, const mxArray* xArray, const mxArray* vArray,
                int32_t n, size_t bytes) {
  double* y = mxGetPr(out);
  const double* x = mxGetPr(xArray);
  const double* v = mxGetPr(vArray);
  const double x0 = x[0];
  memcpy(y, x, bytes);
  y[0] = 0.0;
  mxSetM(out, 1);
  mxSetN(out, (mwSize)n);
  const double r = hostScalarProduct(command, out, const_cast<mxArray*>(vArray));
  mxSetM(out, (mwSize)n);
  mxSetN(out, 1);
  y[0] = x0;
  jprodEntries(y, y, v, r, n);
  return true;
}

}  // namespace

extern "C" void mexFunction(int nlhs, mxArray* plhs[], int nrhs, const mxArray* prhs[]) {
  jordanGateway(kCommand, jprodChunk, jprodWhole, nlhs, plhs, nrhs, prhs);
}
