// The cones of a problem, one object per kind present, in the order of the
// variables: free, nonnegative, second-order, rotated, semidefinite.
#ifndef CONEKERNELS_SOLVER_CONES_CONE_SET_H
#define CONEKERNELS_SOLVER_CONES_CONE_SET_H

#include <stdint.h>

#include <memory>
#include <vector>

#include "solver/cones/cone.h"

namespace conesolver {

// The sizes of the cone fields: K.f, K.l, K.q, K.r and K.s.
struct ConeSizes {
  int64_t f = 0, l = 0;
  std::vector<int64_t> q, r, s;
  int64_t entries() const;  // the length of x
  int64_t denseEntries() const { return entries() - semidefiniteEntries(); }
  int64_t semidefiniteEntries() const;
};

int64_t sumOf(const std::vector<int64_t>& v);

std::unique_ptr<Cone> makeFreeCone(int64_t offset, int64_t size);
std::unique_ptr<Cone> makeNonnegativeCone(int64_t offset, int64_t size);
std::unique_ptr<Cone> makeSecondOrderCone(int64_t offset, const std::vector<int64_t>& sizes);
std::unique_ptr<Cone> makeRotatedCone(int64_t offset, const std::vector<int64_t>& sizes);
std::unique_ptr<Cone> makeSemidefiniteCone(int64_t offset, const std::vector<int64_t>& orders);

class ConeSet {
 public:
  explicit ConeSet(const ConeSizes& sizes);
  const std::vector<std::unique_ptr<Cone>>& cones() const { return cones_; }
  int64_t entries() const { return n_; }
  // The degree of the cone part: its number of eigenvalues.
  double degree() const { return degree_; }

  // Each cone's operation on whole n-vectors.
  void addUnit(double t, double* u) const;
  double boundaryShift(const double* u) const;
  void setUnitScaling();
  bool setScaling(const double* x, const double* z);
  void apply(Product how, const double* u, double* out) const;
  void scaledPoint(const double* z, double* lambda) const;
  void product(const double* u, const double* v, double* w) const;
  void lambdaProduct(const double* lambda, const double* v, double* w) const;
  void quotient(const double* lambda, const double* v, double* w) const;
  double maxStep(const double* x, const double* dx, const double* z, const double* dz) const;
  // Zero on the entries whose dual slack is zero (free variables).
  void zeroFree(double* u) const;
  // Squared norm over the entries that have complementarity.
  double coneNormSquared(const double* u) const;

 private:
  std::vector<std::unique_ptr<Cone>> cones_;
  int64_t n_ = 0;
  double degree_ = 0;
};

}  // namespace conesolver

#endif
