// The second-order cone's class, which the rotated cone builds on.
#ifndef CONEKERNELS_SOLVER_CONES_SECOND_ORDER_H
#define CONEKERNELS_SOLVER_CONES_SECOND_ORDER_H

#include <vector>

#include "solver/cones/cone.h"

namespace conesolver {

class SecondOrderCone : public Cone {
 public:
  SecondOrderCone(int64_t offset, const std::vector<int64_t>& sizes);
  const char* name() const override { return "second-order"; }
  int64_t blocks() const override { return (int64_t)sizes_.size(); }
  double degree() const override { return (double)sizes_.size(); }
  void addUnit(double t, double* u) const override;
  double boundaryShift(const double* u) const override;
  void setUnitScaling() override;
  bool setScaling(const double* x, const double* z) override;
  void apply(Product how, const double* u, double* out) const override;
  void scaledPoint(const double* z, double* lambda) const override;
  void product(const double* u, const double* v, double* w) const override;
  void lambdaProduct(const double* lambda, const double* v, double* w) const override;
  void quotient(const double* lambda, const double* v, double* w) const override;
  double maxStep(const double* x, const double* dx, const double* z,
                 const double* dz) const override;
  void timesWt(const double* Ak, int64_t m, int64_t lda, double* out, int64_t ldo) const override;
  void kktBlock(const Problem& P, KktBlock& out) const override { kktEntries(P, out, false); }
  void kktRight(const double* r, double* out) const override { kktScale(r, out); }
  void kktBack(const double* t, double* u) const override { kktScale(t, u); }
  // The KKT entries, where rotated of the cone T*K*T for T the rotated
  // cone's reflection of each block's first two entries (A's columns
  // given in the rotated cone's units); W*u on the scaled blocks (W is
  // symmetric), u on the others.
  void kktEntries(const Problem& P, KktBlock& out, bool rotated) const;
  void kktScale(const double* u, double* out) const;
  // Which blocks enter the KKT matrix scaled, from A's pattern.
  void analyse(const Problem& P) override;

  const std::vector<int64_t>& sizes() const { return sizes_; }

 private:
  static int64_t total(const std::vector<int64_t>& sizes);
  std::vector<int64_t> sizes_;
  std::vector<double> wb_, v_;                // per entry
  std::vector<double> rho_, rho2_;            // per block
  std::vector<char> scaled_;                  // per block, for the KKT matrix
  mutable std::vector<int64_t> mark_, rows_;  // KKT scratch: rows of a block
  mutable std::vector<double> dense_;
};

}  // namespace conesolver

#endif
