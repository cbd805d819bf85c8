// Second-order cones x0 >= norm(x1): per block the scaling
// W = rho*(2*v*v' - J), W'*W = rho^2*(2*w*w' - J), J = diag(1, -1, ..., -1),
// with w the Nesterov-Todd point of the normalized x and z and
// v = (w + e)/sqrt(2*(w0 + 1)).
#include "solver/cones/second_order.h"

#include <math.h>
#include <stdlib.h>

#include "solver/problem.h"

namespace conesolver {

namespace {

// u'*J*v on one block.
double jdot(const double* u, const double* v, int64_t q) {
  double s = 0;
  for (int64_t i = 1; i < q; ++i) s += u[i] * v[i];
  return u[0] * v[0] - s;
}

}  // namespace

SecondOrderCone::SecondOrderCone(int64_t offset, const std::vector<int64_t>& sizes)
    : Cone(offset, total(sizes)), sizes_(sizes) {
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

double SecondOrderCone::boundaryShift(const double* u) const {
  double t = -INFINITY;
  int64_t s = 0;
  for (int64_t q : sizes_) {
    t = fmax(t, norm2(u + s + 1, q - 1) - u[s]);
    s += q;
  }
  return t;
}

void SecondOrderCone::setUnitScaling() {
  int64_t s = 0;
  for (size_t k = 0; k < sizes_.size(); ++k) {
    for (int64_t i = 0; i < sizes_[k]; ++i) wb_[(size_t)(s + i)] = v_[(size_t)(s + i)] = i == 0;
    rho_[k] = rho2_[k] = 1;
    s += sizes_[k];
  }
}

bool SecondOrderCone::setScaling(const double* x, const double* z) {
  int64_t s = 0;
  for (size_t k = 0; k < sizes_.size(); ++k) {
    const int64_t q = sizes_[k];
    const double* xs = x + s;
    const double* zs = z + s;
    const double dx = jdot(xs, xs, q), dz = jdot(zs, zs, q);
    if (!(dx > 0 && dz > 0 && xs[0] > 0 && zs[0] > 0)) return false;
    const double sx = sqrt(dx), sz = sqrt(dz);
    double xz = 0;
    for (int64_t i = 0; i < q; ++i) xz += (xs[i] / sx) * (zs[i] / sz);
    const double gam2 = 2 * sqrt((1 + xz) / 2);
    double* wb = wb_.data() + s;
    wb[0] = (xs[0] / sx + zs[0] / sz) / gam2;
    for (int64_t i = 1; i < q; ++i) wb[i] = (xs[i] / sx - zs[i] / sz) / gam2;
    rho2_[k] = sqrt(dx / dz);
    rho_[k] = sqrt(rho2_[k]);
    const double f = sqrt(2 * (wb[0] + 1));
    double* v = v_.data() + s;
    v[0] = (wb[0] + 1) / f;
    for (int64_t i = 1; i < q; ++i) v[i] = wb[i] / f;
    for (int64_t i = 0; i < q; ++i)
      if (!isfinite(wb[i]) || !isfinite(v[i])) return false;
    if (!isfinite(rho_[k]) || !(rho_[k] > 0)) return false;
    s += q;
  }
  return true;
}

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
    const double a0 = a[0];
    if (inverse)
      for (int64_t i = 1; i < q; ++i) w[i] = f * (a[i] - t * g[i]);
    else
      for (int64_t i = 1; i < q; ++i) w[i] = f * (t * g[i] + a[i]);
    w[0] = f * (t * g[0] - a0);
    s += q;
  }
}

void SecondOrderCone::scaledPoint(const double* z, double* lambda) const {
  apply(Product::W, z, lambda);
}

void SecondOrderCone::product(const double* u, const double* v, double* w) const {
  int64_t s = 0;
  for (int64_t q : sizes_) {
    const double* a = u + s;
    const double* e = v + s;
    double* o = w + s;
    const double h = dot(a, e, q), a0 = a[0], e0 = e[0];
    for (int64_t i = 1; i < q; ++i) o[i] = a0 * e[i] + e0 * a[i];
    o[0] = h;
    s += q;
  }
}

void SecondOrderCone::lambdaProduct(const double* lambda, const double* v, double* w) const {
  product(lambda, v, w);
}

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

double SecondOrderCone::maxStep(const double* x, const double* dx, const double* z,
                                const double* dz) const {
  // det(u + a*du) = c + 2*b*a + qq*a^2 reaches 0 at the smaller positive
  // root c/(sqrt(b^2 - qq*c) - b), when there is one.
  double a = INFINITY;
  auto block = [&](const double* u, const double* du, int64_t q) {
    const double c = jdot(u, u, q), b = jdot(u, du, q), qq = jdot(du, du, q);
    const double s2 = b * b - qq * c;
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

namespace conesolver {

// Blocks of at most this many entries enter the KKT matrix densely.
constexpr int64_t kDenseKkt = 5;

void SecondOrderCone::kktEntries(KktBlock& out, bool rotated) const {
  // inv(W'*W) = (2*j*j' - J)/rho^2 with j = J*w, w the scaling's point. A
  // large block as the diagonal plus low rank D + u*u' - v*v', D = diag(d0,
  // 1, ..., 1), u = (a, al*t), v = (0, be*t), t = j's tail: al^2 - be^2 = 2
  // and a*al = 2*w0 match the rest of the matrix, d0 its corner; be^2
  // between 2/(2*w0^2 - 1) and 1/|t|^2 keeps d0 > 0 and D - v*v' positive
  // definite, so that v's row (pivot -1) joins the negative part of a
  // quasi-definite matrix and u's (pivot +1) the positive one.
  const double r = 1 / sqrt(2.0);
  int64_t s = 0, extra = size();
  for (size_t k = 0; k < sizes_.size(); ++k) {
    const int64_t q = sizes_[k];
    const double* w = wb_.data() + s;
    const double e2 = 1 / rho2_[k];
    static int64_t dense = getenv("KKT_DENSE") ? atoi(getenv("KKT_DENSE")) : kDenseKkt;
    if (q <= dense) {
      // -inv(W)*inv(W)' as the products make it: F = 2*g*g' - J, g = J*v
      std::vector<double> M((size_t)(q * q)), F((size_t)(q * q));
      const double* v = v_.data() + s;
      for (int64_t c = 0; c < q; ++c)
        for (int64_t i = 0; i < q; ++i) {
          const double gi = i == 0 ? v[0] : -v[i], gc = c == 0 ? v[0] : -v[c];
          const double J = i != c ? 0 : i == 0 ? 1 : -1;
          F[i + c * q] = 2 * gi * gc - J;
        }
      for (int64_t c = 0; c < q; ++c)
        for (int64_t i = 0; i < q; ++i) {
          double t = 0;
          for (int64_t h = 0; h < q; ++h) t += F[i + h * q] * F[h + c * q];
          M[i + c * q] = -e2 * t;
        }
      if (rotated && q >= 2) {
        for (int64_t c = 0; c < q; ++c) {
          const double p0 = M[0 + c * q], p1 = M[1 + c * q];
          M[0 + c * q] = r * (p0 + p1);
          M[1 + c * q] = r * (p0 - p1);
        }
        for (int64_t i = 0; i < q; ++i) {
          const double p0 = M[i], p1 = M[i + q];
          M[i] = r * (p0 + p1);
          M[i + q] = r * (p0 - p1);
        }
      }
      for (int64_t c = 0; c < q; ++c)
        for (int64_t i = 0; i <= c; ++i) out.add(s + i, s + c, M[i + c * q]);
      s += q;
      continue;
    }
    const double w0 = w[0];
    double n1 = 0;
    for (int64_t i = 1; i < q; ++i) n1 += w[i] * w[i];
    const double low = 2 / (2 * w0 * w0 - 1);
    const double be2 = n1 > 0 ? (low + 1 / n1) / 2 : low + 1;
    const double al = sqrt(2 + be2), be = sqrt(be2), a = 2 * w0 / al;
    // d0 = 2*w0^2 - 1 - a^2 = ((2*w0^2 - 1)*be^2 - 2)/(2 + be^2), with
    // w0^2 - |t|^2 = 1 taken exact (a difference of large numbers else)
    const double d0 = (n1 > 0 ? 1 / (2 * n1) : 2 * w0 * w0 - 1) / (2 + be2);
    const double e = sqrt(e2);
    const int64_t ev = extra, eu = extra + 1;
    // the diagonal, then v's and u's columns (t = -w's tail)
    if (rotated) {
      out.add(s, s, -e2 * (d0 + 1) / 2);
      out.add(s, s + 1, -e2 * (d0 - 1) / 2);
      out.add(s + 1, s + 1, -e2 * (d0 + 1) / 2);
    } else {
      out.add(s, s, -e2 * d0);
      out.add(s + 1, s + 1, -e2);
    }
    for (int64_t i = 2; i < q; ++i) out.add(s + i, s + i, -e2);
    const double v1 = -be * w[1], u0 = a, u1 = -al * w[1];
    if (rotated) {
      out.add(s, ev, e * r * v1);
      out.add(s + 1, ev, -e * r * v1);
    } else {
      out.add(s + 1, ev, e * v1);
    }
    for (int64_t i = 2; i < q; ++i) out.add(s + i, ev, -e * be * w[i]);
    out.add(ev, ev, -1);
    if (rotated) {
      out.add(s, eu, e * r * (u0 + u1));
      out.add(s + 1, eu, e * r * (u0 - u1));
    } else {
      out.add(s, eu, e * u0);
      out.add(s + 1, eu, e * u1);
    }
    for (int64_t i = 2; i < q; ++i) out.add(s + i, eu, -e * al * w[i]);
    out.add(eu, eu, 1);
    out.extra.push_back(-1);
    out.extra.push_back(1);
    extra += 2;
    s += q;
  }
}

}  // namespace conesolver
