/*
 * Solves the Newton system in dx, dy, dz, dtau and dkappa with a backend that knows only the part
 * in dx and dy. For each scaling, prepare solves once for the column that multiplies dtau, and
 * every later solve adds a multiple of it to one backend solve. The result is refined against the
 * full system's residual, and GMRES takes over where refinement stalls. The backend must be
 * factored for the current scaling before prepare, and prepare must run before solve. The methods
 * share scratch vectors, so calls on one object must not overlap.
 */
#include "solver/newton.h"

#include <math.h>
#include <string.h>

#include <utility>

namespace conesolver {

void Direction::sizeAsDirection(int64_t m, int64_t n) {
  x.assign((size_t)n, 0);
  y.assign((size_t)m, 0);
  z.assign((size_t)n, 0);
}

// Here x has the m rows of A and y the n columns, the reverse of a direction, so the two shapes
// are not interchangeable.
void Direction::sizeAsRightSide(int64_t m, int64_t n) {
  x.assign((size_t)m, 0);
  y.assign((size_t)n, 0);
  z.assign((size_t)n, 0);
}

Newton::Newton(const Problem& P, const ConeSet& K, LinearSystem& L) : P_(P), K_(K), L_(L) {
  one_.sizeAsDirection(P.m, P.n);
  c_.sizeAsDirection(P.m, P.n);
  e_.sizeAsRightSide(P.m, P.n);
  ec_.sizeAsRightSide(P.m, P.n);
  t1_.assign((size_t)P.n, 0);
  t2_.assign((size_t)P.n, 0);
}

// Keeps the pointer lambda, not a copy: the array must stay alive and unchanged until the last
// solve for this scaling.
void Newton::prepare(const double* lambda, double tau, double kappa) {
  lambda_ = lambda;
  tau_ = tau;
  kappa_ = kappa;
  // A*dx = b, dx = W'*W*(A'*dy - c), dz = c - A'*dy
  const int64_t n = P_.n, m = P_.m;
  for (int64_t j = 0; j < n; ++j) t1_[(size_t)j] = 0;
  L_.solve(P_, K_, P_.c.data(), t1_.data(), P_.b.data(), one_.x.data(), one_.y.data());
  P_.timesAt(one_.y.data(), one_.z.data());
  for (int64_t j = 0; j < n; ++j) one_.z[(size_t)j] = P_.c[(size_t)j] - one_.z[(size_t)j];
  K_.zeroFree(one_.z.data());
  // The factor of dtau once dkappa is eliminated from kappa*dtau + tau*dkappa = r.kappa. With
  // kappa = 1, tau = 2 and b'*y - c'*x = 0.5 it is 2.
  oneDen_ = kappa + tau * (dot(P_.b.data(), one_.y.data(), m) - dot(P_.c.data(), one_.x.data(), n));
}

// One pass without refinement: solve as if dtau were 0, find dtau from the last two equations,
// then add dtau times one_. It also serves as the preconditioner in krylov. d must already have a
// direction's sizes.
void Newton::solveOnce(const Direction& r, Direction& d) {
  const int64_t m = P_.m, n = P_.n;
  // dx = W'*W*(A'*dy - r2) + W'*(lambda \ rc), the last 0 on the free
  // entries
  double* wq = t1_.data();
  K_.quotient(lambda_, r.z.data(), wq);
  K_.apply(Product::Wt, wq, wq);
  L_.solve(P_, K_, r.y.data(), wq, r.x.data(), d.x.data(), d.y.data());
  P_.timesAt(d.y.data(), d.z.data());
  for (int64_t j = 0; j < n; ++j) d.z[(size_t)j] = r.y[(size_t)j] - d.z[(size_t)j];
  K_.zeroFree(d.z.data());
  const double num =
      r.kappa - tau_ * (r.tau - dot(P_.c.data(), d.x.data(), n) + dot(P_.b.data(), d.y.data(), m));
  const double dtau = num / oneDen_;
  for (int64_t j = 0; j < n; ++j) {
    d.x[(size_t)j] += dtau * one_.x[(size_t)j];
    d.z[(size_t)j] += dtau * one_.z[(size_t)j];
  }
  for (int64_t i = 0; i < m; ++i) d.y[(size_t)i] += dtau * one_.y[(size_t)i];
  d.tau = dtau;
  // Uses the updated x and y, so the tau equation holds up to rounding.
  d.kappa = r.tau - dot(P_.c.data(), d.x.data(), n) + dot(P_.b.data(), d.y.data(), m);
}

// Writes r - K*d into e, for K the whole unreduced Newton system, and returns its norm. It
// overwrites t1_ and t2_, so nothing may be kept there across a call.
double Newton::residual(const Direction& r, const Direction& d, Direction& e) {
  const int64_t m = P_.m, n = P_.n;
  P_.timesA(d.x.data(), e.x.data());
  for (int64_t i = 0; i < m; ++i)
    e.x[(size_t)i] = r.x[(size_t)i] - e.x[(size_t)i] + P_.b[(size_t)i] * d.tau;
  P_.timesAt(d.y.data(), e.y.data());
  for (int64_t j = 0; j < n; ++j)
    e.y[(size_t)j] = r.y[(size_t)j] - e.y[(size_t)j] - d.z[(size_t)j] + P_.c[(size_t)j] * d.tau;
  e.tau = r.tau - dot(P_.c.data(), d.x.data(), n) + dot(P_.b.data(), d.y.data(), m) - d.kappa;
  double* u = t1_.data();
  double* v = t2_.data();
  K_.apply(Product::WinvT, d.x.data(), u);
  K_.apply(Product::W, d.z.data(), v);
  for (int64_t j = 0; j < n; ++j) u[j] += v[j];
  K_.lambdaProduct(lambda_, u, e.z.data());
  for (int64_t j = 0; j < n; ++j) e.z[(size_t)j] = r.z[(size_t)j] - e.z[(size_t)j];
  K_.zeroFree(e.z.data());
  e.kappa = r.kappa - kappa_ * d.tau - tau_ * d.kappa;
  const double s = dot(e.x.data(), e.x.data(), m) + dot(e.y.data(), e.y.data(), n) +
                   K_.coneNormSquared(e.z.data()) + e.tau * e.tau + e.kappa * e.kappa;
  return sqrt(s);
}

// Measured the same way as the residual, so that their ratio in solve is a relative error.
double Newton::rightSideNorm(const Direction& r) const {
  const double s = dot(r.x.data(), r.x.data(), P_.m) + dot(r.y.data(), r.y.data(), P_.n) +
                   K_.coneNormSquared(r.z.data()) + r.tau * r.tau + r.kappa * r.kappa;
  return sqrt(s);
}

// Up to four refinement steps, then krylov if the residual is still above 1e-10 of the right
// side's norm. Returns the relative residual of the d it leaves, or 0 for a zero right side.
double Newton::solve(const Direction& r, Direction& d) {
  solveOnce(r, d);
  double res = residual(r, d, e_);
  const double norm = rightSideNorm(r);
  const double small = 1e-10 * norm;
  for (int k = 0; k < 4 && res > small; ++k) {
    solveOnce(e_, c_);
    // c_ becomes the whole candidate d + correction, so d stays intact until the candidate proves
    // better.
    for (size_t j = 0; j < d.x.size(); ++j) {
      c_.x[j] += d.x[j];
      c_.z[j] += d.z[j];
    }
    for (size_t i = 0; i < d.y.size(); ++i) c_.y[i] += d.y[i];
    c_.tau += d.tau;
    c_.kappa += d.kappa;
    const double was = res;
    res = residual(r, c_, ec_);
    if (!(res < was)) break;
    std::swap(d, c_);
    // e_ must stay the residual of d, since both the next step and krylov start from it.
    std::swap(e_, ec_);
    // Slow progress is kept but ends the loop: from 1 to 0.6 the step is accepted and refinement
    // stops, from 1 to 0.4 it goes on.
    if (res > was / 2) break;
  }
  if (res > small) res = krylov(r, d, res, small);
  return norm > 0 ? res / norm : 0;
}

namespace {

// Directions and right sides as vectors: inner product, u += t*v, u *= t.
double inner(const Direction& u, const Direction& v) {
  return dot(u.x.data(), v.x.data(), (int64_t)u.x.size()) +
         dot(u.y.data(), v.y.data(), (int64_t)u.y.size()) +
         dot(u.z.data(), v.z.data(), (int64_t)u.z.size()) + u.tau * v.tau + u.kappa * v.kappa;
}

void addTimes(double t, const Direction& v, Direction& u) {
  for (size_t i = 0; i < v.x.size(); ++i) u.x[i] += t * v.x[i];
  for (size_t i = 0; i < v.y.size(); ++i) u.y[i] += t * v.y[i];
  for (size_t i = 0; i < v.z.size(); ++i) u.z[i] += t * v.z[i];
  u.tau += t * v.tau;
  u.kappa += t * v.kappa;
}

void scale(double t, Direction& u) {
  for (double& v : u.x) v *= t;
  for (double& v : u.y) v *= t;
  for (double& v : u.z) v *= t;
  u.tau *= t;
  u.kappa *= t;
}

}  // namespace

double Newton::krylov(const Direction& r, Direction& d, double res, double small) {
  // GMRES on K*c = e_ (K the Newton system, e_ the residual of d), right
  // preconditioned by solveOnce: c = sum of y_j*solveOnce(v_j) over the
  // basis v_j. At most 20 steps, fewer where the basis would pass 4e6
  // entries.
  const int64_t m = P_.m, n = P_.n;
  const int64_t per = 2 * (2 * n + m + 2);
  // Each step stores a basis vector and its preconditioned direction, 2*n + m + 2 entries apiece.
  // For n = 100000 and m = 50000, per is 500004 and k is 7; k never falls below 2.
  const int k = (int)(per > 0 ? fmax(2, fmin(20, 4e6 / (double)per)) : 20);
  // (the basis grows as the steps need it: most calls take two or three)
  if (basis_.empty()) {
    basis_.resize(1);
    zero_.sizeAsRightSide(m, n);
    w_.sizeAsRightSide(m, n);
  }
  const int64_t ld = k + 1;
  hess_.assign((size_t)(ld * k), 0);
  cs_.assign((size_t)k, 0);
  sn_.assign((size_t)k, 0);
  g_.assign((size_t)k + 1, 0);
  const double beta = sqrt(inner(e_, e_));
  if (!(beta > 0) || !isfinite(beta)) return res;
  basis_[0] = e_;
  scale(1 / beta, basis_[0]);
  g_[0] = beta;
  int j = 0;
  while (j < k) {
    // Both pre_ and basis_ keep their vectors between calls, so later calls reuse the storage.
    if ((int)pre_.size() <= j) {
      pre_.emplace_back();
      pre_.back().sizeAsDirection(m, n);
    }
    solveOnce(basis_[(size_t)j], pre_[(size_t)j]);
    residual(zero_, pre_[(size_t)j], w_);  // w = -K*pre_j
    scale(-1, w_);
    double* h = hess_.data() + j * ld;
    // Each coefficient is taken from the w_ already reduced by the earlier ones (modified
    // Gram-Schmidt), which loses less orthogonality to rounding.
    for (int i = 0; i <= j; ++i) {
      h[i] = inner(w_, basis_[(size_t)i]);
      addTimes(-h[i], basis_[(size_t)i], w_);
    }
    const double next = sqrt(inner(w_, w_));
    h[j + 1] = next;
    // The earlier rotations must reach the new column before its own rotation is formed, or H
    // would not become triangular.
    for (int i = 0; i < j; ++i) {
      const double a = cs_[(size_t)i] * h[i] + sn_[(size_t)i] * h[i + 1];
      h[i + 1] = -sn_[(size_t)i] * h[i] + cs_[(size_t)i] * h[i + 1];
      h[i] = a;
    }
    // The new rotation clears the entry below the diagonal: 3 and 4 give rr = 5, cosine 0.6 and
    // sine 0.8. A g_ entry of 10 then splits into 6 and -8, and 8 is the new residual estimate.
    const double rr = hypot(h[j], h[j + 1]);
    cs_[(size_t)j] = rr > 0 ? h[j] / rr : 1;
    sn_[(size_t)j] = rr > 0 ? h[j + 1] / rr : 0;
    h[j] = rr;
    h[j + 1] = 0;
    // Needs the old g_[j], so it comes before the line that scales it.
    g_[(size_t)j + 1] = -sn_[(size_t)j] * g_[(size_t)j];
    g_[(size_t)j] *= cs_[(size_t)j];
    ++j;
    // (the estimate is of the preconditioned residual in the plain inner
    // product: a tenth of the target, then the true residual decides)
    if (!(next > 0) || !isfinite(next) || fabs(g_[(size_t)j]) <= small / 10) break;
    if (j < k) {
      if ((int)basis_.size() <= j) basis_.emplace_back();
      basis_[(size_t)j] = w_;
      scale(1 / next, basis_[(size_t)j]);
    }
  }
  // y = H \ g, back substitution on the rotated (upper triangular) H
  for (int i = j - 1; i >= 0; --i) {
    double v = g_[(size_t)i];
    for (int l = i + 1; l < j; ++l) v -= hess_[(size_t)(i + l * ld)] * g_[(size_t)l];
    // A zero pivot gives its direction the weight 0 instead of dividing by it.
    g_[(size_t)i] = hess_[(size_t)(i + i * ld)] != 0 ? v / hess_[(size_t)(i + i * ld)] : 0;
  }
  c_ = d;
  // Combining the stored solveOnce results avoids another backend solve for the correction.
  for (int i = 0; i < j; ++i) addTimes(g_[(size_t)i], pre_[(size_t)i], c_);
  const double now = residual(r, c_, ec_);
  // The true residual decides; a worse or NaN candidate leaves d and e_ as they were.
  if (!(now < res)) return res;
  std::swap(d, c_);
  std::swap(e_, ec_);
  return now;
}

}  // namespace conesolver
