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
// neqmat at the least data movement its steps allow (below).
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

// neqmat with the host taken out, at the least data movement its design
// allows: each block's five m x m products written whole into buffers of
// their own (as host results are), then all eight terms added in one pass
// over the output, each entry taking the command's additions in its order.
// A symmetrized entry's transposed part is formed again from the vectors
// (the same single product the buffer holds), so the pass reads every
// buffer once, in storage order.
struct NormalScratch {
  std::vector<double> blockA, a0, wz, wx, xTail, zTail;
  std::vector<double> P, K, L, W, Q;
  NormalScratch(size_t m, size_t nMax)
      : blockA(m * nMax),
        a0(m),
        wz(m),
        wx(m),
        xTail(nMax),
        zTail(nMax),
        P(m * m),
        K(m * m),
        L(m * m),
        W(m * m),
        Q(m * m) {}
};

// R(i, j) = x_i * y_j, as the host forms an outer product.
inline void outer(double* R, const double* x, const double* y, size_t m) {
  for (size_t j = 0; j < m; ++j)
    for (size_t i = 0; i < m; ++i) R[i + j * m] = x[i] * y[j];
}

// y = A*t for the m x n block A, as the host forms it.
inline void blockTimes(double* y, const double* A, const double* t, int m, int n) {
  if (n == 1) {
    for (int i = 0; i < m; ++i) y[i] = A[i] * t[0];
    return;
  }
  cblas_dgemm(CblasColMajor, CblasNoTrans, CblasNoTrans, m, 1, n, 1.0, A, m, t, n, 0.0, y, m);
}

inline void neqmat(double* out, int64_t m, int64_t p, int32_t nk, const direct::Matrix& A,
                   const direct::Matrix& AAT, const double* x, const double* z, NormalScratch& s) {
  const size_t mm = (size_t)m;
  memset(out, 0, mm * mm * sizeof(double));
  memset(s.blockA.data(), 0, s.blockA.size() * sizeof(double));
  double *bA = s.blockA.data(), *a0 = s.a0.data(), *wz = s.wz.data(), *wx = s.wx.data();
  double *xt = s.xTail.data(), *zt = s.zTail.data();
  const size_t bytes = (size_t)nk * sizeof(double);
  int64_t col = 0;
  for (int64_t k = 0; k < p; ++k) {
    const size_t count = (size_t)nk * mm;
    if (A.jc) {
      memset(bA, 0, count * sizeof(double));
      for (int32_t j = 0; j < nk; ++j)
        for (mwIndex q = A.jc[col + j]; q < A.jc[col + j + 1]; ++q)
          bA[(size_t)A.ir[q] + (size_t)j * mm] = A.pr[q];
    } else {
      memcpy(bA, A.pr + (size_t)col * mm, count * sizeof(double));
    }
    memcpy(a0, bA, mm * sizeof(double));
    memcpy(zt, z, bytes);
    const double z0 = zt[0];
    zt[0] = 0.0;
    const double rho = 1.0 / z0;
    memcpy(xt, zt, bytes);
    const double sigma = direct::dot(zt, xt, nk);
    const double eta = 1.0 / (z0 * z0 - sigma);
    memcpy(xt, x, bytes);
    const double x0 = xt[0];
    xt[0] = 0.0;
    const double tau = direct::dot(zt, xt, nk);
    const double r = rho * x0;
    const double c[8] = {
        r,      (sigma * r - tau) * eta, (sigma * rho) * eta, rho, (rho * eta) * tau, x0 * eta, eta,
        r * eta};
    blockTimes(wz, bA, zt, (int)m, nk);
    blockTimes(wx, bA, xt, (int)m, nk);
    outer(s.P.data(), a0, a0, mm);
    outer(s.K.data(), a0, wx, mm);
    outer(s.L.data(), wz, a0, mm);
    outer(s.W.data(), wz, wx, mm);
    outer(s.Q.data(), wz, wz, mm);
    const double* G = nullptr;
    if (AAT.jc) {
      for (size_t j = 0; j < mm; ++j) {
        const size_t cc = (size_t)k * mm + j;
        for (mwIndex q = AAT.jc[cc]; q < AAT.jc[cc + 1]; ++q)
          out[(size_t)AAT.ir[q] + j * mm] = AAT.pr[q] * r + out[(size_t)AAT.ir[q] + j * mm];
      }
    } else {
      G = AAT.pr + (size_t)k * mm * mm;
    }
    for (size_t j = 0; j < mm; ++j)
      for (size_t i = 0; i < mm; ++i) {
        const size_t at = i + j * mm;
        double o = out[at];
        if (G) o = G[at] * c[0] + o;
        o = s.P[at] * c[1] + o;
        const double kv = s.K[at], km = a0[j] * wx[i];
        o = kv * c[2] + o;
        o = (i <= j ? kv + km : km + kv) * c[3] + o;
        const double lv = s.L[at], lm = wz[j] * a0[i];
        o = lv * c[4] + o;
        o = o - (i <= j ? lv + lm : lm + lv) * c[5];
        o = o - s.W[at] * c[6];
        out[at] = s.Q[at] * c[7] + o;
      }
    col += nk;
    x += nk;
    z += nk;
  }
}

}  // namespace steps

#endif
