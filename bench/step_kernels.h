// Step kernels: the commands' steps with the host taken out, checked to
// give the commands' results to the bit.
//
// jprod and jquot as the commands compute them, step by step: an output
// that is not zero-filled, the blocks in chunks of 256, each chunk's inner
// products as the substitute host makes them in one call (at most 15 terms
// summed in order with the first value read as +0, more by the BLAS on a
// copy of the segment in scratch of the largest block, its first value
// made +0), then each block's entries in one pass, four at a time where
// the compiler has vectors; a call of one block copies x into the output,
// which is the products' row, and takes no scratch.
//
// (neqmat has none: its accumulation forms no product result to copy, and
// its check is the oracle of tests/support/neqmat_oracle.h.)
//
// Their time over the direct kernel's is what the steps themselves cost;
// the command's time over theirs is what the host adds.
#ifndef CONEKERNELS_BENCH_STEP_KERNELS_H
#define CONEKERNELS_BENCH_STEP_KERNELS_H

#include <string.h>

#include <vector>

#include "bench/direct_kernels.h"
#include "portable/portable.h"

namespace steps {

// Scratch of the largest block: the copies of the row and the column.
struct Scratch {
  std::vector<double> xs, vs;
  explicit Scratch(size_t maxBlock) : xs(maxBlock), vs(maxBlock) {}
};

const int32_t kChunk = 256;

// The product of the row a and the column b of n values each, a's first
// value (and b's, with zeroB) read as +0, as the substitute host makes it.
inline double segmentProduct(const double* a, const double* b, int32_t n, bool zeroB, Scratch& s) {
  const double b0 = zeroB ? 0.0 : b[0];
  if (n == 1) return 0.0 * b0;
  if (n <= 15) {
    double r = 0.0;
    r += 0.0 * b0;
    for (int32_t p = 1; p < n; ++p) r += a[p] * b[p];
    return r;
  }
  double* xs = s.xs.data();
  memcpy(xs, a, (size_t)n * sizeof(double));
  xs[0] = 0.0;
  if (!zeroB) return direct::dot(xs, b, n);
  return direct::dot(xs, xs, n);
}

// y[i] = x0 * v[i] + x[i] * v0 and v[i]/x0 + (x[i]/g) t for 1 <= i < n.
CK_MULTIVERSION inline void jprodRest(double* y, const double* x, const double* v, double x0,
                                      double v0, int32_t n) {
  int32_t i = 1;
#if defined(CK_VECTORS)
  const CkDouble4 a = {x0, x0, x0, x0}, b = {v0, v0, v0, v0};
  for (; n >= 8 && i + 4 <= n; i += 4) {
    CkDouble4 vi, xi;
    memcpy(&vi, v + i, sizeof vi);
    memcpy(&xi, x + i, sizeof xi);
    vi = a * vi + xi * b;
    memcpy(y + i, &vi, sizeof vi);
  }
#endif
  for (; i < n; ++i) y[i] = x0 * v[i] + x[i] * v0;
}

CK_MULTIVERSION inline void jquotRest(double* y, const double* x, const double* v, double x0,
                                      double g, double t, int32_t n) {
  int32_t i = 1;
#if defined(CK_VECTORS)
  const CkDouble4 a = {x0, x0, x0, x0}, b = {g, g, g, g}, c = {t, t, t, t};
  for (; n >= 8 && i + 4 <= n; i += 4) {
    CkDouble4 vi, xi;
    memcpy(&vi, v + i, sizeof vi);
    memcpy(&xi, x + i, sizeof xi);
    vi = vi / a + (xi / b) * c;
    memcpy(y + i, &vi, sizeof vi);
  }
#endif
  for (; i < n; ++i) y[i] = v[i] / x0 + (x[i] / g) * t;
}

inline void jprodEntries(double* y, const double* x, const double* v, double r, int32_t n) {
  const double x0 = x[0], v0 = v[0];
  y[0] = (r + x0 * v0) + 0.0 * v0;
  jprodRest(y, x, v, x0, v0, n);
}

inline void jquotEntries(double* y, const double* x, const double* v, double s, double u,
                         int32_t n) {
  const double x0 = x[0], v0 = v[0];
  const double g = x0 * x0 - s;
  const double t = u / x0 - v0;
  y[0] = v0 / x0 + ((s / x0) * v0 - u) / g;
  jquotRest(y, x, v, x0, g, t, n);
}

// r = [0, x1']*v, then y0 = (r + x0*v0) + 0*v0 and y1 = x0*v1 + x1*v0.
inline void jprod(double* y, const double* x, const double* v, const std::vector<double>& blk,
                  Scratch& s) {
  if (blk.size() == 1) {
    const int32_t n = (int32_t)blk[0];
    memcpy(y, x, (size_t)n * sizeof(double));
    y[0] = 0.0;
    jprodEntries(y, x, v, direct::dot(y, v, n), n);
    return;
  }
  double r[kChunk];
  for (size_t k0 = 0; k0 < blk.size(); k0 += kChunk) {
    const size_t count = blk.size() - k0 < (size_t)kChunk ? blk.size() - k0 : (size_t)kChunk;
    const double* a = x;
    const double* b = v;
    for (size_t k = 0; k < count; ++k) {
      const int32_t n = (int32_t)blk[k0 + k];
      r[k] = segmentProduct(a, b, n, false, s);
      a += n;
      b += n;
    }
    for (size_t k = 0; k < count; ++k) {
      const int32_t n = (int32_t)blk[k0 + k];
      jprodEntries(y, x, v, r[k], n);
      x += n;
      v += n;
      y += n;
    }
  }
}

// s = [0, x1']*[0; x1] and u = [0, x1']*v, then the scalar steps.
inline void jquot(double* y, const double* x, const double* v, const std::vector<double>& blk,
                  Scratch& sc) {
  if (blk.size() == 1) {
    const int32_t n = (int32_t)blk[0];
    memcpy(y, x, (size_t)n * sizeof(double));
    y[0] = 0.0;
    const double s = direct::dot(y, x, n), u = direct::dot(y, v, n);
    jquotEntries(y, x, v, s, u, n);
    return;
  }
  double s[kChunk], u[kChunk];
  for (size_t k0 = 0; k0 < blk.size(); k0 += kChunk) {
    const size_t count = blk.size() - k0 < (size_t)kChunk ? blk.size() - k0 : (size_t)kChunk;
    const double* a = x;
    for (size_t k = 0; k < count; ++k) {
      const int32_t n = (int32_t)blk[k0 + k];
      s[k] = segmentProduct(a, a, n, true, sc);
      a += n;
    }
    a = x;
    const double* b = v;
    for (size_t k = 0; k < count; ++k) {
      const int32_t n = (int32_t)blk[k0 + k];
      u[k] = segmentProduct(a, b, n, false, sc);
      a += n;
      b += n;
    }
    for (size_t k = 0; k < count; ++k) {
      const int32_t n = (int32_t)blk[k0 + k];
      jquotEntries(y, x, v, s[k], u[k], n);
      x += n;
      v += n;
      y += n;
    }
  }
}

}  // namespace steps

#endif
