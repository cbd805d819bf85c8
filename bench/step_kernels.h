// Step kernels: the commands' steps with the host taken out, checked to
// give the commands' results to the bit.
//
// jprod and jquot as the commands compute them, step by step: a zero-filled
// output and zero-filled scratch of the largest block, the block copies into
// scratch, every product written whole into a result buffer and then copied
// or added into the output, with plain loops in place of the host products.
// One result buffer serves every product, as the substitute host hands a
// freed result's block to the next one.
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

// y = x0*v, y0 += [0, x1']*v, y += (0; x1)*v0, block by block.
inline void jprod(double* y, const double* x, const double* v, const std::vector<double>& blk,
                  size_t N, Scratch& s) {
  createArrays(y, N, s);
  double* xs = s.xs.data();
  double* vs = s.vs.data();
  double* w = s.result.data();
  for (double b : blk) {
    const int32_t n = (int32_t)b;
    const size_t bytes = (size_t)n * sizeof(double);
    memcpy(xs, x, bytes);
    memcpy(vs, v, bytes);
    const double x0 = xs[0];
    for (int32_t i = 0; i < n; ++i) w[i] = x0 * vs[i];
    memcpy(y, w, bytes);
    xs[0] = 0.0;
    y[0] = direct::dot(xs, vs, n) + y[0];
    const double v0 = vs[0];
    for (int32_t i = 0; i < n; ++i) w[i] = xs[i] * v0;
    for (int32_t i = 0; i < n; ++i) y[i] = y[i] + w[i];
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
  for (double b : blk) {
    const int32_t n = (int32_t)b;
    const size_t bytes = (size_t)n * sizeof(double);
    memcpy(xs, x, bytes);
    const double x0 = xs[0];
    xs[0] = 0.0;
    memcpy(vs, xs, bytes);
    const double ss = direct::dot(xs, vs, n);
    memcpy(vs, v, bytes);
    const double v0 = vs[0];
    const double u = direct::dot(xs, vs, n);
    const double g = x0 * x0 - ss;
    memcpy(y, xs, bytes);
    y[0] = ((ss / x0) * v0 - u) / g;
    const double t = u / x0 - v0;
    for (int32_t i = 1; i < n; ++i) y[i] = (y[i] / g) * t;
    for (int32_t j = 0; j < n; ++j) y[j] = vs[j] / x0 + y[j];
    x += n;
    v += n;
    y += n;
  }
}

}  // namespace steps

#endif
