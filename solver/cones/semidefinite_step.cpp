#include "solver/cones/semidefinite_step.h"

#include <math.h>
#include <string.h>

#include "solver/dense/linalg.h"

namespace conesolver {
namespace {

const int64_t kMostLanczos = 40;
// The estimate is shortened by this much before the factorization checks
// it, at least; and by the Ritz value's residual when that is larger.
const double kMargin = 1e-3;

// A = the symmetric part of L\S/L' for S the symmetric part of dU (B
// scratch).
void scaledDirection(const double* dU, const double* L, int64_t q, double* A, double* B) {
  for (int64_t j = 0; j < q; ++j)
    for (int64_t i = 0; i < q; ++i) A[i + j * q] = (dU[i + j * q] + dU[j + i * q]) / 2;
  linalg::solveLower(false, L, q, q, A, q, q);
  for (int64_t j = 0; j < q; ++j)
    for (int64_t i = 0; i < q; ++i) B[i + j * q] = A[j + i * q];
  linalg::solveLower(false, L, q, q, B, q, q);
  for (int64_t j = 0; j < q; ++j)
    for (int64_t i = 0; i < q; ++i) A[i + j * q] = (B[i + j * q] + B[j + i * q]) / 2;
}

// The least Ritz value of the tridiagonal (alpha, beta) of order k and the
// residual of its pair, |beta_k * s_k|.
bool leastRitz(const double* alpha, const double* beta, int64_t k, double* T, double* w,
               double* theta, double* residual) {
  for (int64_t i = 0; i < k * k; ++i) T[i] = 0;
  for (int64_t i = 0; i < k; ++i) {
    T[i + i * k] = alpha[i];
    if (i + 1 < k) T[i + 1 + i * k] = T[i + (i + 1) * k] = beta[i];
  }
  if (!linalg::symmetricEigen(T, k, w)) return false;
  int64_t at = 0;
  for (int64_t i = 1; i < k; ++i)
    if (w[i] < w[at]) at = i;
  *theta = w[at];
  *residual = fabs(beta[k - 1] * T[(k - 1) + at * k]);
  return isfinite(*theta) && isfinite(*residual);
}

}  // namespace

double leastEigenvalue(double* Y, int64_t q, double* w) {
  double bound = INFINITY;
  for (int64_t i = 0; i < q; ++i) {
    double off = 0;
    for (int64_t j = 0; j < q; ++j)
      if (j != i) off += fabs(Y[i + j * q]);
    bound = fmin(bound, Y[i + i * q] - off);
  }
  if (!linalg::symmetricEigenvalues(Y, q, w)) return bound;
  double low = INFINITY;
  for (int64_t i = 0; i < q; ++i) low = fmin(low, w[i]);
  return low;
}

double semidefiniteStep(const double* dU, const double* L, int64_t q, double* A, double* B,
                        std::vector<double>& small, int64_t* fulls) {
  const int64_t kmax = q < kMostLanczos ? q : kMostLanczos;
  const size_t need = (size_t)(q * (kmax + 3) + 2 * kmax + 2 * kmax * kmax);
  if (small.size() < need) small.assign(need, 0);
  double* V = small.data();  // the Lanczos vectors, q x (kmax + 1)
  double* alpha = V + q * (kmax + 1);
  double* beta = alpha + kmax;
  double* T = beta + kmax;
  double* w = T + kmax * kmax;
  double* ev = w + kmax * kmax;
  scaledDirection(dU, L, q, A, B);
  // a start with weight on every coordinate, the same on every run
  double nv = 0;
  for (int64_t i = 0; i < q; ++i) {
    V[i] = 1 + 0.5 * sin(1.0 + 3.7 * (double)i);
    nv += V[i] * V[i];
  }
  for (int64_t i = 0; i < q; ++i) V[i] /= sqrt(nv);
  double theta = 0, residual = INFINITY;
  bool ok = true;
  for (int64_t k = 0; k < kmax; ++k) {
    const double* v = V + k * q;
    double* u = V + (k + 1) * q;
    linalg::gemv(false, q, q, 1, A, q, v, 0, u);
    double a = 0;
    for (int64_t i = 0; i < q; ++i) a += v[i] * u[i];
    alpha[k] = a;
    // full reorthogonalization, twice
    for (int pass = 0; pass < 2; ++pass)
      for (int64_t j = 0; j <= k; ++j) {
        const double* vj = V + j * q;
        double c = 0;
        for (int64_t i = 0; i < q; ++i) c += vj[i] * u[i];
        for (int64_t i = 0; i < q; ++i) u[i] -= c * vj[i];
      }
    double bn = 0;
    for (int64_t i = 0; i < q; ++i) bn += u[i] * u[i];
    bn = sqrt(bn);
    beta[k] = bn;
    const bool last = k + 1 == kmax || !(bn > 1e-14 * fabs(a) + 1e-300);
    if (last || (k + 1) % 5 == 0) {
      ok = leastRitz(alpha, beta, k + 1, T, w, &theta, &residual);
      if (!ok || last || residual <= kMargin / 4 * fabs(theta)) break;
    }
    for (int64_t i = 0; i < q; ++i) u[i] /= bn;
  }
  // an estimate that the Ritz residual leaves more than 2 % in doubt goes
  // the full way rather than shorten the step
  const double margin = theta < 0 ? fmax(kMargin, 2 * residual / fabs(theta)) : kMargin;
  if (ok && isfinite(theta) && margin <= 0.02) {
    double a = kStepBound;
    if (theta < 0) a = fmin(a, -1 / theta / (1 + margin));
    // the factorization decides: I + a*A positive definite
    for (int64_t j = 0; j < q; ++j)
      for (int64_t i = j; i < q; ++i) B[i + j * q] = (i == j ? 1 : 0) + a * A[i + j * q];
    if (a > 0 && linalg::choleskyLower(B, q, q)) {
      bool positive = true;
      for (int64_t i = 0; i < q && positive; ++i) positive = B[i + i * q] > 0;
      if (positive) return a;
    }
  }
  ++*fulls;
  const double low = leastEigenvalue(A, q, ev);
  return low < 0 ? -1 / low : INFINITY;
}

}  // namespace conesolver
