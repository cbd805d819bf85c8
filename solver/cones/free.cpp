// Free variables: no cone. Their dual slack is zero; in the normal matrix
// they carry the weight kFreeWeight (W'*W = kFreeWeight*I), a
// regularization whose error the refinement on the exact system removes;
// in the KKT matrix their block is 0.
#include <math.h>

#include "solver/cones/cone_set.h"
#include "solver/problem.h"

namespace conesolver {
namespace {

// As W'*W is 1e8, W itself multiplies by 1e4 and inv(W)' by 1e-4.
constexpr double kFreeWeight = 1e8;

class FreeCone : public Cone {
 public:
  FreeCone(int64_t offset, int64_t size) : Cone(offset, size) {}
  const char* name() const override { return "free"; }
  int64_t blocks() const override { return size(); }
  double degree() const override { return 0; }
  bool isFree() const override { return true; }
  void addUnit(double, double*) const override {}
  // -Inf is neutral in the maximum that ConeSet takes, so free variables never ask for a shift;
  // the Inf of maxStep is neutral in its minimum likewise.
  double boundaryShift(const double*) const override { return -INFINITY; }
  void setUnitScaling() override {}
  // Any value of a free variable is acceptable and the weight is constant, so there is nothing to
  // check or store.
  bool setScaling(const double*, const double*) override { return true; }
  void apply(Product how, const double* u, double* out) const override {
    // W and Wt share the last case because the scaling is a multiple of the identity.
    const double f = how == Product::W2      ? kFreeWeight
                     : how == Product::WinvT ? 1 / sqrt(kFreeWeight)
                                             : sqrt(kFreeWeight);
    for (int64_t j = 0; j < size(); ++j) out[j] = f * u[j];
  }
  void scaledPoint(const double*, double* lambda) const override { zero(lambda); }
  void product(const double*, const double*, double* w) const override { zero(w); }
  void lambdaProduct(const double*, const double*, double* w) const override { zero(w); }
  // Zero is written without dividing: the scaled point is zero here, and a true quotient would be
  // 0/0.
  void quotient(const double*, const double*, double* w) const override { zero(w); }
  double maxStep(const double*, const double*, const double*, const double*) const override {
    return INFINITY;
  }
  // Scales column by column; lda and ldo may differ, so the two matrices are indexed separately.
  void timesWt(const double* Ak, int64_t m, int64_t lda, double* out, int64_t ldo) const override {
    const double f = sqrt(kFreeWeight);
    for (int64_t j = 0; j < size(); ++j)
      for (int64_t i = 0; i < m; ++i) out[i + j * ldo] = f * Ak[i + j * lda];
  }

  void kktBlock(const Problem& P, KktBlock& out) const override {
    // unscaled, no weight: the regularization alone
    for (int64_t j = 0; j < size(); ++j) {
      // The zero is entered explicitly so that the diagonal position exists in the pattern.
      out.add(j, j, 0);
      // The sparse columns of P are counted from variable P.nd on, hence the subtraction: with
      // P.nd = 0 and offset 0, variable j is column j. sp[c] to sp[c + 1] bounds the entries of
      // that column.
      const int64_t c = offset() + j - P.nd;
      for (int64_t e = P.sp[(size_t)c]; e < P.sp[(size_t)(c + 1)]; ++e)
        out.add(KktBlock::row(P.si[(size_t)e]), j, P.sx[(size_t)e]);
    }
  }
  // A plain copy, because kktBlock leaves these columns unscaled; kktBack has to match it, so the
  // solution is u without a factor. Scaling one of the three alone would make the system
  // inconsistent.
  void kktRight(const double* r, double* out) const override {
    for (int64_t j = 0; j < size(); ++j) out[j] = r[j];
  }
  void kktBack(const double* t, double* u) const override { kktRight(t, u); }

 private:
  void zero(double* w) const {
    for (int64_t j = 0; j < size(); ++j) w[j] = 0;
  }
};

}  // namespace

std::unique_ptr<Cone> makeFreeCone(int64_t offset, int64_t size) {
  return std::unique_ptr<Cone>(new FreeCone(offset, size));
}

}  // namespace conesolver
