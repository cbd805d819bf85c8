// Step kernels: the commands' steps with the host taken out, checked to
// give the commands' results to the bit.
//
// jprod and jquot as the commands compute them, step by step: a zero-filled
// output and zero-filled scratch of the largest block, the block copies into
// scratch, the inner products by the BLAS (as the host makes them) and the
// scalar factors in place; a call of one block copies x into the output
// and takes no scratch.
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

namespace steps {

// Scratch of the largest block: the x- and v-scratch and the result.
struct Scratch {
  std::vector<double> xs, vs, result;
  explicit Scratch(size_t maxBlock) : xs(maxBlock), vs(maxBlock), result(maxBlock) {}
};

inline void createArrays(double* y, size_t N, Scratch& s) {
  memset(y, 0, N * sizeof(double));
  memset(s.xs.data(), 0, s.xs.size() * sizeof(double));
  memset(s.vs.data(), 0, s.vs.size() * sizeof(double));
}

// r = [0, x1']*v, then y = x0*v + (0; x1)*v0 and y0 = (r + x0*v0) + 0*v0,
// block by block.
inline void jprod(double* y, const double* x, const double* v, const std::vector<double>& blk,
                  size_t N, Scratch& s) {
  createArrays(y, N, s);
  double* xs = s.xs.data();
  double* vs = s.vs.data();
  const bool whole = blk.size() == 1;
  for (double b : blk) {
    const int32_t n = (int32_t)b;
    const size_t bytes = (size_t)n * sizeof(double);
    const double x0 = x[0], v0 = v[0];
    double r;
    if (whole) {
      memcpy(y, x, bytes);
      y[0] = 0.0;
      r = direct::dot(y, v, n);
    } else {
      memcpy(xs, x, bytes);
      memcpy(vs, v, bytes);
      xs[0] = 0.0;
      r = n == 1 ? 0.0 * v0 : direct::dot(xs, vs, n);
    }
    y[0] = (r + x0 * v0) + 0.0 * v0;
    for (int32_t i = 1; i < n; ++i) y[i] = x0 * v[i] + x[i] * v0;
    x += n;
    v += n;
    y += n;
  }
}

// s = x1'x1 and u = x1'v1 as two products, then the scalar steps.
inline void jquot(double* y, const double* x, const double* v, const std::vector<double>& blk,
                  size_t N, Scratch& s) {
  createArrays(y, N, s);
  double* xs = s.xs.data();
  double* vs = s.vs.data();
  const bool whole = blk.size() == 1;
  for (double b : blk) {
    const int32_t n = (int32_t)b;
    const size_t bytes = (size_t)n * sizeof(double);
    const double x0 = x[0], v0 = v[0];
    double ss, u;
    if (whole) {
      memcpy(y, x, bytes);
      y[0] = 0.0;
      ss = direct::dot(y, x, n);
      u = direct::dot(y, v, n);
    } else if (n == 1) {
      y[0] = 0.0;
      ss = 0.0 * 0.0;
      u = 0.0 * v0;
    } else {
      memcpy(xs, x, bytes);
      xs[0] = 0.0;
      memcpy(vs, xs, bytes);
      ss = direct::dot(xs, vs, n);
      memcpy(vs, v, bytes);
      u = direct::dot(xs, vs, n);
      memcpy(y, xs, bytes);
    }
    const double g = x0 * x0 - ss;
    y[0] = ((ss / x0) * v0 - u) / g;
    const double t = u / x0 - v0;
    for (int32_t i = 1; i < n; ++i) y[i] = (y[i] / g) * t;
    for (int32_t j = 0; j < n; ++j) y[j] = v[j] / x0 + y[j];
    x += n;
    v += n;
    y += n;
  }
}

}  // namespace steps

#endif
