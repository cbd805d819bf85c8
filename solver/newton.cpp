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
  oneDen_ = kappa + tau * (dot(P_.b.data(), one_.y.data(), m) - dot(P_.c.data(), one_.x.data(), n));
}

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
  d.kappa = r.tau - dot(P_.c.data(), d.x.data(), n) + dot(P_.b.data(), d.y.data(), m);
}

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

double Newton::rightSideNorm(const Direction& r) const {
  const double s = dot(r.x.data(), r.x.data(), P_.m) + dot(r.y.data(), r.y.data(), P_.n) +
                   K_.coneNormSquared(r.z.data()) + r.tau * r.tau + r.kappa * r.kappa;
  return sqrt(s);
}

void Newton::solve(const Direction& r, Direction& d) {
  solveOnce(r, d);
  double res = residual(r, d, e_);
  const double small = 1e-10 * rightSideNorm(r);
  for (int k = 0; k < 4 && res > small; ++k) {
    solveOnce(e_, c_);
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
    std::swap(e_, ec_);
    if (res > was / 2) break;
  }
}

}  // namespace conesolver
