// The nonnegative orthant: W = diag(sqrt(x./z)), lambda = sqrt(x.*z).
#include <math.h>

#include <vector>

#include "solver/cones/cone_set.h"
#include "solver/problem.h"

namespace conesolver {
namespace {

// W is diagonal, so every operation works entry by entry and W' equals W. The vectors d_ and w_
// start at zero; setUnitScaling or setScaling must fill them before apply, timesWt or kktBlock is
// used.
class NonnegativeCone : public Cone {
 public:
  NonnegativeCone(int64_t offset, int64_t size)
      : Cone(offset, size), d_((size_t)size), w_((size_t)size) {}
  const char* name() const override { return "linear"; }
  int64_t blocks() const override { return size(); }
  double degree() const override { return (double)size(); }
  void addUnit(double t, double* u) const override {
    for (int64_t j = 0; j < size(); ++j) u[j] += t;
  }
  // The most negative entry decides: u = (3, -2) gives max(-3, 2) = 2, and adding 2 makes it (5,
  // 0), on the boundary. An empty range gives -Inf.
  double boundaryShift(const double* u) const override {
    double t = -INFINITY;
    for (int64_t j = 0; j < size(); ++j) t = fmax(t, -u[j]);
    return t;
  }
  void setUnitScaling() override {
    for (int64_t j = 0; j < size(); ++j) d_[j] = w_[j] = 1;
  }
  // For x = 8 and z = 2, d_ is 4 and w_ is 2. On false, the entries up to and including the
  // failing one are already overwritten, so the scaling must be set again before use.
  bool setScaling(const double* x, const double* z) override {
    for (int64_t j = 0; j < size(); ++j) {
      d_[j] = x[j] / z[j];
      w_[j] = sqrt(d_[j]);
      // Written as !(d > 0) so that a NaN, as from 0/0, fails too; a positive x over z = 0 gives
      // Inf and fails the second test.
      if (!(d_[j] > 0) || !isfinite(d_[j]) || !isfinite(w_[j])) return false;
    }
    return true;
  }
  void apply(Product how, const double* u, double* out) const override {
    for (int64_t j = 0; j < size(); ++j)
      out[j] = how == Product::W2      ? d_[j] * u[j]
               : how == Product::WinvT ? u[j] / w_[j]
                                       : w_[j] * u[j];
  }
  // W*z is sqrt(x/z)*z = sqrt(x*z): with x = 8 and z = 2, 2*2 = 4 = sqrt(16).
  void scaledPoint(const double* z, double* lambda) const override { apply(Product::W, z, lambda); }
  void product(const double* u, const double* v, double* w) const override {
    for (int64_t j = 0; j < size(); ++j) w[j] = u[j] * v[j];
  }
  void lambdaProduct(const double* lambda, const double* v, double* w) const override {
    product(lambda, v, w);
  }
  // Solves lambda o w = v entry by entry, so lambda must have no zero entry.
  void quotient(const double* lambda, const double* v, double* w) const override {
    for (int64_t j = 0; j < size(); ++j) w[j] = v[j] / lambda[j];
  }
  // Only entries that decrease can reach zero. With x = 2, dx = -4 the limit is 0.5, with z = 3,
  // dz = -1 it is 3, and the result is 0.5.
  double maxStep(const double* x, const double* dx, const double* z,
                 const double* dz) const override {
    double a = INFINITY;
    for (int64_t j = 0; j < size(); ++j) {
      if (dx[j] < 0) a = fmin(a, -x[j] / dx[j]);
      if (dz[j] < 0) a = fmin(a, -z[j] / dz[j]);
    }
    return a;
  }
  void timesWt(const double* Ak, int64_t m, int64_t lda, double* out, int64_t ldo) const override {
    for (int64_t j = 0; j < size(); ++j)
      for (int64_t i = 0; i < m; ++i) out[i + j * ldo] = w_[j] * Ak[i + j * lda];
  }

  // The diagonal stays -1 and the scaling goes into A's columns, so a new scaling changes values
  // but not positions.
  void kktBlock(const Problem& P, KktBlock& out) const override {
    for (int64_t j = 0; j < size(); ++j) {
      out.add(j, j, -1);
      // Variable numbers become sparse column numbers by taking off P.nd.
      const int64_t c = offset() + j - P.nd;
      for (int64_t e = P.sp[(size_t)c]; e < P.sp[(size_t)(c + 1)]; ++e)
        out.add(KktBlock::row(P.si[(size_t)e]), j, P.sx[(size_t)e] * w_[j]);
    }
  }
  // The right side and the solution both take the factor w_, matching the scaled columns of
  // kktBlock.
  void kktRight(const double* r, double* out) const override { apply(Product::W, r, out); }
  void kktBack(const double* t, double* u) const override { apply(Product::W, t, u); }

 private:
  std::vector<double> d_, w_;  // x./z and its square root
};

}  // namespace

std::unique_ptr<Cone> makeNonnegativeCone(int64_t offset, int64_t size) {
  return std::unique_ptr<Cone>(new NonnegativeCone(offset, size));
}

}  // namespace conesolver
