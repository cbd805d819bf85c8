// Direct kernels: the commands' results computed without any host, by
// plain loops and a few BLAS calls per block. They are the yardstick the
// benchmarks divide by.
#ifndef CONEKERNELS_BENCH_DIRECT_KERNELS_H
#define CONEKERNELS_BENCH_DIRECT_KERNELS_H

#include <string.h>

#if defined(CK_PLAIN_CBLAS)
#include "bench/plain_cblas.h"
#else
#include <cblas.h>
#endif

#include <vector>

#include "bench/workloads.h"

namespace direct {

// x'y over k entries, by the BLAS's ddot, as the substitute host's product
// forms it (its short path on fewer than 16 terms sums as the BLAS does).
inline double dot(const double* x, const double* y, int32_t k) {
  if (k <= 0) return 0.0;
  return cblas_ddot(k, x, 1, y, 1);
}

// y_k = L(x_k) v_k for blocks of the given sizes.
inline void jprod(double* y, const double* x, const double* v, const std::vector<double>& blk) {
  for (double b : blk) {
    const int32_t n = (int32_t)b;
    const double y0 = x[0] * v[0] + dot(x + 1, v + 1, n - 1);
    for (int32_t i = 1; i < n; ++i) y[i] = x[0] * v[i] + v[0] * x[i];
    y[0] = y0;
    x += n;
    v += n;
    y += n;
  }
}

// y_k = L(x_k)^-1 v_k: with s = x1'x1, u = x1'v1, g = x0^2 - s,
// y0 = (x0 v0 - u)/g and y1 = v1/x0 + x1 (u/x0 - v0)/g.
inline void jquot(double* y, const double* x, const double* v, const std::vector<double>& blk) {
  for (double b : blk) {
    const int32_t n = (int32_t)b;
    const double s = dot(x + 1, x + 1, n - 1), u = dot(x + 1, v + 1, n - 1);
    const double x0 = x[0], v0 = v[0];
    const double g = x0 * x0 - s;
    const double c = (u / x0 - v0) / g;
    y[0] = (x0 * v0 - u) / g;
    for (int32_t i = 1; i < n; ++i) y[i] = v[i] / x0 + x[i] * c;
    x += n;
    v += n;
    y += n;
  }
}

// A matrix as the kernels read it: compressed columns when jc is set,
// column-major dense values otherwise.
struct Matrix {
  const double* pr;
  const mwIndex* jc;
  const mwIndex* ir;
};

// Scratch of the neqmat kernel, sized once.
struct NormalScratch {
  std::vector<double> a0, wz, wx, alpha, beta, gamma;
  explicit NormalScratch(int64_t m)
      : a0((size_t)m),
        wz((size_t)m),
        wx((size_t)m),
        alpha((size_t)m),
        beta((size_t)m),
        gamma((size_t)m) {}
};

// out = sum_k A_k L(z_k)^-1 L(x_k) A_k' from AAT_k and the rank-three
// structure of the rest: with a0 the first column of A_k,
// w_z = A_k [0; z1] and w_x = A_k [0; x1], block k adds
// r AAT_k + a0 alpha' + w_z beta' + w_x gamma' in one pass over out.
inline void neqmat(double* out, int64_t m, int64_t p, int32_t nk, const Matrix& A,
                   const Matrix& AAT, const double* x, const double* z, NormalScratch& s) {
  const size_t mm = (size_t)m * (size_t)m;
  memset(out, 0, mm * sizeof(double));
  double* a0 = s.a0.data();
  double* wz = s.wz.data();
  double* wx = s.wx.data();
  double* alpha = s.alpha.data();
  double* beta = s.beta.data();
  double* gamma = s.gamma.data();
  int64_t col = 0;
  for (int64_t k = 0; k < p; ++k) {
    const double z0 = z[0], x0 = x[0];
    double sigma = 0.0, tau = 0.0;
    for (int32_t i = 1; i < nk; ++i) {
      sigma += z[i] * z[i];
      tau += z[i] * x[i];
    }
    const double rho = 1.0 / z0, eta = 1.0 / (z0 * z0 - sigma), r = x0 * rho;
    if (A.jc) {
      memset(a0, 0, (size_t)m * sizeof(double));
      memset(wz, 0, (size_t)m * sizeof(double));
      memset(wx, 0, (size_t)m * sizeof(double));
      for (mwIndex q = A.jc[col]; q < A.jc[col + 1]; ++q) a0[A.ir[q]] = A.pr[q];
      for (int32_t j = 1; j < nk; ++j)
        for (mwIndex q = A.jc[col + j]; q < A.jc[col + j + 1]; ++q) {
          wz[A.ir[q]] += A.pr[q] * z[j];
          wx[A.ir[q]] += A.pr[q] * x[j];
        }
    } else {
      const double* Ak = A.pr + col * m;
      memcpy(a0, Ak, (size_t)m * sizeof(double));
      cblas_dgemv(CblasColMajor, CblasNoTrans, (int)m, nk - 1, 1.0, Ak + m, (int)m, z + 1, 1, 0.0,
                  wz, 1);
      cblas_dgemv(CblasColMajor, CblasNoTrans, (int)m, nk - 1, 1.0, Ak + m, (int)m, x + 1, 1, 0.0,
                  wx, 1);
    }
    // Coefficients of a0_i, w_z_i and w_x_i in entry (i, j).
    const double cA = (sigma * r - tau) * eta, cK = sigma * rho * eta + rho;
    const double cL = rho * eta * tau - x0 * eta, cW = x0 * eta, cQ = r * eta;
    for (int64_t j = 0; j < m; ++j) {
      alpha[j] = cA * a0[j] + cK * wx[j] - cW * wz[j];
      beta[j] = cL * a0[j] - eta * wx[j] + cQ * wz[j];
      gamma[j] = rho * a0[j];
    }
    if (AAT.jc) {
      for (int64_t j = 0; j < m; ++j) {
        const int64_t c = k * m + j;
        for (mwIndex q = AAT.jc[c]; q < AAT.jc[c + 1]; ++q) out[AAT.ir[q] + j * m] += r * AAT.pr[q];
      }
      for (int64_t j = 0; j < m; ++j) {
        double* o = out + j * m;
        const double aj = alpha[j], bj = beta[j], gj = gamma[j];
        for (int64_t i = 0; i < m; ++i) o[i] += a0[i] * aj + wz[i] * bj + wx[i] * gj;
      }
    } else {
      const double* G = AAT.pr + (size_t)k * mm;
      for (int64_t j = 0; j < m; ++j) {
        double* o = out + j * m;
        const double* g = G + j * m;
        const double aj = alpha[j], bj = beta[j], gj = gamma[j];
        for (int64_t i = 0; i < m; ++i) o[i] += r * g[i] + a0[i] * aj + wz[i] * bj + wx[i] * gj;
      }
    }
    col += nk;
    x += nk;
    z += nk;
  }
}

// Dense symmetric quotient from the lower triangles, in square tiles so
// that the mirrored stores stay in cache.
inline void hquotDense(double* out, const double* A, const double* E, int64_t n) {
  const int64_t tile = 64;
  for (int64_t j0 = 0; j0 < n; j0 += tile) {
    const int64_t j1 = j0 + tile < n ? j0 + tile : n;
    for (int64_t i0 = j0; i0 < n; i0 += tile) {
      const int64_t i1 = i0 + tile < n ? i0 + tile : n;
      for (int64_t j = j0; j < j1; ++j)
        for (int64_t i = (i0 > j ? i0 : j); i < i1; ++i) {
          const double q = A[i + j * n] / E[i + j * n];
          out[i + j * n] = q;
          out[j + i * n] = q;
        }
    }
  }
}

// Sparse quotient on A's pattern; Evsum found by a forward cursor per column.
inline void hquotSparse(workloads::Sparse& out, const workloads::Sparse& A,
                        const workloads::Sparse& E) {
  memcpy(out.jc.data(), A.jc.data(), A.jc.size() * sizeof(mwIndex));
  memcpy(out.ir.data(), A.ir.data(), A.ir.size() * sizeof(mwIndex));
  for (int64_t c = 0; c < A.n; ++c) {
    mwIndex k = E.jc[c];
    for (mwIndex p = A.jc[c]; p < A.jc[c + 1]; ++p) {
      while (E.ir[k] < A.ir[p]) ++k;
      out.pr[p] = A.pr[p] / E.pr[k];
    }
  }
}

// Z_k = Q_k ((Q_k' A_k Q_k) ./ E_k') Q_k' for blocks stored in full, in
// four BLAS products per block. W and T are scratch of the largest block.
inline void congquot(workloads::Sparse& out, const workloads::BlockDiagonalWorkload& w,
                     std::vector<double>& W, std::vector<double>& T) {
  memcpy(out.jc.data(), w.E.jc.data(), w.E.jc.size() * sizeof(mwIndex));
  memcpy(out.ir.data(), w.E.ir.data(), w.E.ir.size() * sizeof(mwIndex));
  size_t at = 0;
  for (double b : w.blk) {
    const int n = (int)b;
    const double* A = w.A.pr.data() + at;
    const double* Q = w.Q.pr.data() + at;
    const double* E = w.E.pr.data() + at;
    double* Z = out.pr.data() + at;
    const size_t count = (size_t)n * (size_t)n;
    // W = A Q; T = W' Q = (Q' A Q)'; T ./= E; W = Q T; Z = Q W'.
    cblas_dgemm(CblasColMajor, CblasNoTrans, CblasNoTrans, n, n, n, 1.0, A, n, Q, n, 0.0, W.data(),
                n);
    cblas_dgemm(CblasColMajor, CblasTrans, CblasNoTrans, n, n, n, 1.0, W.data(), n, Q, n, 0.0,
                T.data(), n);
    for (size_t i = 0; i < count; ++i) T[i] = T[i] / E[i];
    cblas_dgemm(CblasColMajor, CblasNoTrans, CblasNoTrans, n, n, n, 1.0, Q, n, T.data(), n, 0.0,
                W.data(), n);
    cblas_dgemm(CblasColMajor, CblasNoTrans, CblasTrans, n, n, n, 1.0, Q, n, W.data(), n, 0.0, Z,
                n);
    at += count;
  }
}

}  // namespace direct

#endif
