// Second-order cones x0 >= norm(x1): per block the scaling
// W = rho*(2*v*v' - J), W'*W = rho^2*(2*w*w' - J), J = diag(1, -1, ..., -1),
// with w the Nesterov-Todd point of the normalized x and z and
// v = (w + e)/sqrt(2*(w0 + 1)).
#include "solver/cones/second_order.h"

#include <math.h>

#include "solver/problem.h"

namespace conesolver {

namespace {

// u'*J*v on one block.
double jdot(const double* u, const double* v, int64_t q) {
  // The tail is summed on its own, so a block of one entry gives just u[0]*v[0].
  double s = 0;
  for (int64_t i = 1; i < q; ++i) s += u[i] * v[i];
  return u[0] * v[0] - s;
}

}  // namespace

SecondOrderCone::SecondOrderCone(int64_t offset, const std::vector<int64_t>& sizes)
    : Cone(offset, total(sizes)), sizes_(sizes) {
  // Zeros in w and v are not yet a scaling; setUnitScaling or setScaling has to run before apply
  // or timesWt means anything.
  wb_.assign((size_t)size(), 0);
  v_.assign((size_t)size(), 0);
  rho_.assign(sizes.size(), 1);
  rho2_.assign(sizes.size(), 1);
}

int64_t SecondOrderCone::total(const std::vector<int64_t>& sizes) {
  int64_t s = 0;
  for (int64_t q : sizes) s += q;
  return s;
}

void SecondOrderCone::addUnit(double t, double* u) const {
  int64_t s = 0;
  for (int64_t q : sizes_) {
    u[s] += t;
    s += q;
  }
}

// The t for which addUnit(t, u) brings the worst block to the boundary: (1, 3, 4) gives 5 - 1 = 4.
// Negative when all blocks are strictly inside.
double SecondOrderCone::boundaryShift(const double* u) const {
  double t = -INFINITY;
  int64_t s = 0;
  for (int64_t q : sizes_) {
    t = fmax(t, norm2(u + s + 1, q - 1) - u[s]);
    s += q;
  }
  return t;
}

// With w = v = e and rho = 1, 2*e*e' - J is the identity.
void SecondOrderCone::setUnitScaling() {
  int64_t s = 0;
  for (size_t k = 0; k < sizes_.size(); ++k) {
    for (int64_t i = 0; i < sizes_[k]; ++i) wb_[(size_t)(s + i)] = v_[(size_t)(s + i)] = i == 0;
    rho_[k] = rho2_[k] = 1;
    s += sizes_[k];
  }
}

// Builds w, v and rho so that W'*W*z = x. On false the blocks already visited keep their new
// values, so the scaling is then a mix and not usable.
bool SecondOrderCone::setScaling(const double* x, const double* z) {
  int64_t s = 0;
  for (size_t k = 0; k < sizes_.size(); ++k) {
    const int64_t q = sizes_[k];
    const double* xs = x + s;
    const double* zs = z + s;
    const double dx = jdot(xs, xs, q), dz = jdot(zs, zs, q);
    // Negated as a whole so that a NaN fails too. The signs of the first entries are needed
    // because -x has the same determinant as x.
    if (!(dx > 0 && dz > 0 && xs[0] > 0 && zs[0] > 0)) return false;
    const double sx = sqrt(dx), sz = sqrt(dz);
    double xz = 0;
    for (int64_t i = 0; i < q; ++i) xz += (xs[i] / sx) * (zs[i] / sz);
    // Twice gamma = sqrt((1 + xz)/2). Inside the cone xz is at least 1 up to rounding, so the
    // divisor is about 2 or more.
    const double gam2 = 2 * sqrt((1 + xz) / 2);
    double* wb = wb_.data() + s;
    wb[0] = (xs[0] / sx + zs[0] / sz) / gam2;
    for (int64_t i = 1; i < q; ++i) wb[i] = (xs[i] / sx - zs[i] / sz) / gam2;
    // For x = (2, 0), z = (1, 0): dx = 4, dz = 1, w = (1, 0) and rho^2 = 2, which takes z to x.
    rho2_[k] = sqrt(dx / dz);
    rho_[k] = sqrt(rho2_[k]);
    const double f = sqrt(2 * (wb[0] + 1));
    double* v = v_.data() + s;
    v[0] = (wb[0] + 1) / f;
    for (int64_t i = 1; i < q; ++i) v[i] = wb[i] / f;
    for (int64_t i = 0; i < q; ++i)
      if (!isfinite(wb[i]) || !isfinite(v[i])) return false;
    // The ratio dx/dz can overflow or underflow even when both points passed the test above.
    if (!isfinite(rho_[k]) || !(rho_[k] > 0)) return false;
    s += q;
  }
  return true;
}

// W is symmetric, so W and Wt share one path. W2 has the same form with w and rho^2 in place of v
// and rho, which saves a second pass. With v = (1, 0) and rho = 2, W takes (3, 5) to (6, 10).
void SecondOrderCone::apply(Product how, const double* u, double* out) const {
  const bool inverse = how == Product::WinvT;
  int64_t s = 0;
  for (size_t k = 0; k < sizes_.size(); ++k) {
    const int64_t q = sizes_[k];
    const double* a = u + s;
    double* w = out + s;
    const double* g = (how == Product::W2 ? wb_.data() : v_.data()) + s;
    // rho*(2*g*(g'*u) - J*u) for W, with J*g for W's inverse
    double t = g[0] * a[0];
    if (inverse)
      for (int64_t i = 1; i < q; ++i) t -= g[i] * a[i];
    else
      for (int64_t i = 1; i < q; ++i) t += g[i] * a[i];
    t *= 2;
    const double f = how == Product::W2 ? rho2_[k] : inverse ? 1 / rho_[k] : rho_[k];
    // t is complete before the first write and each entry then reads only itself, so out may be u.
    const double a0 = a[0];
    if (inverse)
      for (int64_t i = 1; i < q; ++i) w[i] = f * (a[i] - t * g[i]);
    else
      for (int64_t i = 1; i < q; ++i) w[i] = f * (t * g[i] + a[i]);
    w[0] = f * (t * g[0] - a0);
    s += q;
  }
}

// As W'*W*z = x, this is also inv(W')*x.
void SecondOrderCone::scaledPoint(const double* z, double* lambda) const {
  apply(Product::W, z, lambda);
}

void SecondOrderCone::product(const double* u, const double* v, double* w) const {
  int64_t s = 0;
  for (int64_t q : sizes_) {
    const double* a = u + s;
    const double* e = v + s;
    double* o = w + s;
    // Both first entries and the dot product are taken before any write, so w may be u or v. (2,
    // 1) and (3, 4) give (10, 11).
    const double h = dot(a, e, q), a0 = a[0], e0 = e[0];
    for (int64_t i = 1; i < q; ++i) o[i] = a0 * e[i] + e0 * a[i];
    o[0] = h;
    s += q;
  }
}

void SecondOrderCone::lambdaProduct(const double* lambda, const double* v, double* w) const {
  product(lambda, v, w);
}

// Solves product(lambda, w) = v for w, with lambda strictly inside the cone so that neither
// divisor is zero. Eliminating the tail gives w0 first: lambda = (2, 1), v = (10, 11) gives w0 =
// (20 - 11)/(4 - 1) = 3, then (11 - 3)/2 = 4.
void SecondOrderCone::quotient(const double* lambda, const double* v, double* w) const {
  int64_t s = 0;
  for (int64_t q : sizes_) {
    const double* a = lambda + s;
    const double* e = v + s;
    double* o = w + s;
    double t = 0, n1 = 0;
    for (int64_t i = 1; i < q; ++i) {
      t += a[i] * e[i];
      n1 += a[i] * a[i];
    }
    const double w0 = (a[0] * e[0] - t) / (a[0] * a[0] - n1);
    for (int64_t i = 1; i < q; ++i) o[i] = (e[i] - w0 * a[i]) / a[0];
    o[0] = w0;
    s += q;
  }
}

// Smallest step over the blocks of both x and z, INFINITY when none limits it. Both points must
// start inside, which makes c positive.
double SecondOrderCone::maxStep(const double* x, const double* dx, const double* z,
                                const double* dz) const {
  // det(u + a*du) = c + 2*b*a + qq*a^2 reaches 0 at the smaller positive
  // root c/(sqrt(b^2 - qq*c) - b), when there is one.
  double a = INFINITY;
  auto block = [&](const double* u, const double* du, int64_t q) {
    const double c = jdot(u, u, q), b = jdot(u, du, q), qq = jdot(du, du, q);
    const double s2 = b * b - qq * c;
    // This form of the root does not divide by qq, which may be 0: u = (1, 0), du = (-1, 1) has c
    // = 1, b = -1, qq = 0 and gives 1/(1 + 1) = 0.5, where u + a*du = (0.5, 0.5).
    if (qq < 0 || (b < 0 && s2 >= 0)) a = fmin(a, c / (sqrt(s2) - b));
    // u0 + a*du0 >= 0 as well: it decides where the root is a double one
    // (a block of one entry) and rounding takes s2 below 0
    if (du[0] < 0) a = fmin(a, -u[0] / du[0]);
  };
  int64_t s = 0;
  for (int64_t q : sizes_) {
    block(x + s, dx + s, q);
    block(z + s, dz + s, q);
    s += q;
  }
  return a;
}

// Entry j of a block is a column of Ak, m long and lda apart. out must not overlap Ak, since its
// columns are written while Ak is still being read.
void SecondOrderCone::timesWt(const double* Ak, int64_t m, int64_t lda, double* out,
                              int64_t ldo) const {
  // A_k*W = rho*(2*(A_k*v)*v' - A_k*J), the first column of out as scratch
  int64_t s = 0;
  for (size_t k = 0; k < sizes_.size(); ++k) {
    const int64_t q = sizes_[k];
    const double* v = v_.data() + s;
    double* u = out + s * ldo;
    for (int64_t i = 0; i < m; ++i) u[i] = 0;
    for (int64_t j = 0; j < q; ++j) {
      const double t = v[j];
      const double* a = Ak + (s + j) * lda;
      for (int64_t i = 0; i < m; ++i) u[i] += a[i] * t;
    }
    const double r = rho_[k];
    // Backwards, because column 0 of the block holds A_k*v, which the other columns need; it is
    // overwritten last, each row reading its own u[i] first.
    for (int64_t j = q - 1; j >= 0; --j) {
      const double t = 2 * v[j];
      const double* a = Ak + (s + j) * lda;
      double* o = out + (s + j) * ldo;
      if (j == 0)
        for (int64_t i = 0; i < m; ++i) o[i] = r * (u[i] * t - a[i]);
      else
        for (int64_t i = 0; i < m; ++i) o[i] = r * (u[i] * t + a[i]);
    }
    s += q;
  }
}

}  // namespace conesolver
