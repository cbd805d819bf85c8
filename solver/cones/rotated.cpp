// Rotated second-order cones 2*x0*x1 >= norm(x2)^2, x0, x1 >= 0: the image
// of the second-order cone under the symmetric orthogonal T that maps
// (x0, x1) to ((x0 + x1)/sqrt(2), (x0 - x1)/sqrt(2)) and keeps x2. Every
// operation is the second-order cone's on T*u, mapped back by T (its own
// inverse): the scaling T*W*T, the product T*((T*u) o (T*v)), the unit
// point T*e.
#include <math.h>

#include <vector>

#include "solver/cones/cone_set.h"
#include "solver/cones/second_order.h"

namespace conesolver {
namespace {

class RotatedCone : public Cone {
 public:
  RotatedCone(int64_t offset, const std::vector<int64_t>& sizes)
      : Cone(offset, sumOf(sizes)), soc_(offset, sizes), a_((size_t)size()), b_((size_t)size()) {}
  const char* name() const override { return "rotated"; }
  int64_t blocks() const override { return soc_.blocks(); }
  double degree() const override { return soc_.degree(); }
  void addUnit(double t, double* u) const override {
    int64_t s = 0;
    for (int64_t q : soc_.sizes()) {
      u[s] += t / sqrt(2.0);
      u[s + 1] += t / sqrt(2.0);
      s += q;
    }
  }
  double boundaryShift(const double* u) const override { return soc_.boundaryShift(in(u, a_)); }
  void setUnitScaling() override { soc_.setUnitScaling(); }
  bool setScaling(const double* x, const double* z) override {
    return soc_.setScaling(in(x, a_), in(z, b_));
  }
  void apply(Product how, const double* u, double* out) const override {
    soc_.apply(how, in(u, a_), a_.data());
    back(a_, out);
  }
  void scaledPoint(const double* z, double* lambda) const override {
    soc_.scaledPoint(in(z, a_), a_.data());
    back(a_, lambda);
  }
  void product(const double* u, const double* v, double* w) const override {
    soc_.product(in(u, a_), in(v, b_), a_.data());
    back(a_, w);
  }
  void lambdaProduct(const double* lambda, const double* v, double* w) const override {
    product(lambda, v, w);
  }
  void quotient(const double* lambda, const double* v, double* w) const override {
    soc_.quotient(in(lambda, a_), in(v, b_), a_.data());
    back(a_, w);
  }
  double maxStep(const double* x, const double* dx, const double* z,
                 const double* dz) const override {
    std::vector<double> c((size_t)size()), d((size_t)size());
    return soc_.maxStep(in(x, a_), in(dx, b_), in(z, c), in(dz, d));
  }
  void timesWt(const double* Ak, int64_t m, int64_t lda, double* out, int64_t ldo) const override {
    // A_k*T*W*T: the first two columns of each block mixed before and after
    std::vector<double> B((size_t)(m * size()));
    for (int64_t j = 0; j < size(); ++j)
      for (int64_t i = 0; i < m; ++i) B[(size_t)(i + j * m)] = Ak[i + j * lda];
    mixColumns(B.data(), m, m);
    soc_.timesWt(B.data(), m, m, out, ldo);
    mixColumns(out, m, ldo);
  }

  void analyse(const Problem& P) override { soc_.analyse(P); }
  void kktBlock(const Problem& P, KktBlock& out) const override { soc_.kktEntries(P, out, true); }
  void kktRight(const double* r, double* out) const override {
    soc_.kktScale(in(r, a_), b_.data());
    back(b_, out);
  }
  void kktBack(const double* t, double* u) const override { kktRight(t, u); }

 private:
  // T applied to u into t (returned), and t's T into out.
  const double* in(const double* u, std::vector<double>& t) const {
    for (int64_t j = 0; j < size(); ++j) t[(size_t)j] = u[j];
    mix(t.data());
    return t.data();
  }
  void back(std::vector<double>& t, double* out) const {
    mix(t.data());
    for (int64_t j = 0; j < size(); ++j) out[j] = t[(size_t)j];
  }
  void mix(double* u) const {
    int64_t s = 0;
    for (int64_t q : soc_.sizes()) {
      const double p = u[s], r = u[s + 1];
      u[s] = (p + r) / sqrt(2.0);
      u[s + 1] = (p - r) / sqrt(2.0);
      s += q;
    }
  }
  void mixColumns(double* B, int64_t m, int64_t ld) const {
    int64_t s = 0;
    for (int64_t q : soc_.sizes()) {
      double* p = B + s * ld;
      double* r = B + (s + 1) * ld;
      for (int64_t i = 0; i < m; ++i) {
        const double a = p[i], b = r[i];
        p[i] = (a + b) / sqrt(2.0);
        r[i] = (a - b) / sqrt(2.0);
      }
      s += q;
    }
  }

  SecondOrderCone soc_;
  mutable std::vector<double> a_, b_;
};

}  // namespace

std::unique_ptr<Cone> makeRotatedCone(int64_t offset, const std::vector<int64_t>& sizes) {
  return std::unique_ptr<Cone>(new RotatedCone(offset, sizes));
}

}  // namespace conesolver
