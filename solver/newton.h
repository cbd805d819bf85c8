// The Newton system of the homogeneous self-dual embedding, for the
// cones' current scaling W and scaled point lambda:
//   A*dx - b*dtau = r1,  A'*dy + dz - c*dtau = r2 (dz = 0 on free entries),
//   c'*dx - b'*dy + dkappa = r3,  lambda o (W'\dx + W*dz) = rc,
//   kappa*dtau + tau*dkappa = rk,
// solved through the backend's reduced system and refined on the whole.
#ifndef CONEKERNELS_SOLVER_NEWTON_H
#define CONEKERNELS_SOLVER_NEWTON_H

#include <vector>

#include "solver/cones/cone_set.h"
#include "solver/linsys/linear_system.h"
#include "solver/problem.h"

namespace conesolver {

// A direction (x n, y m, z n) or a right side (x: r1 m, y: r2 n, z: rc n),
// with its two scalars.
struct Direction {
  std::vector<double> x, y, z;
  double tau = 0, kappa = 0;
  void sizeAsDirection(int64_t m, int64_t n);
  void sizeAsRightSide(int64_t m, int64_t n);
};

class Newton {
 public:
  Newton(const Problem& P, const ConeSet& K, LinearSystem& L);
  // After the backend's factorization: the direction of the tau column.
  void prepare(const double* lambda, double tau, double kappa);
  // d for the right side r, refined on the whole system: up to four
  // steps of iterative refinement, until the residual is 1e-10 of the
  // right side or a step fails to halve it; then, if the residual is still
  // above that, GMRES on the correction with the reduced system's solve as
  // its preconditioner (the normal matrix loses accuracy where the problem
  // has no strictly feasible point). Returns the residual over the right
  // side's norm.
  double solve(const Direction& r, Direction& d);

 private:
  void solveOnce(const Direction& r, Direction& d);
  double residual(const Direction& r, const Direction& d, Direction& e);
  double rightSideNorm(const Direction& r) const;
  double krylov(const Direction& r, Direction& d, double res, double small);

  const Problem& P_;
  const ConeSet& K_;
  LinearSystem& L_;
  const double* lambda_ = nullptr;
  double tau_ = 1, kappa_ = 1;
  Direction one_;      // the tau column's direction
  double oneDen_ = 1;  // kappa + tau*(b'*one.y - c'*one.x)
  Direction e_, c_, ec_;
  std::vector<double> t1_, t2_;
  // GMRES: the Krylov basis (right sides), the preconditioned directions,
  // the Hessenberg matrix, its rotations and the projected right side
  std::vector<Direction> basis_, pre_;
  Direction zero_, w_;
  std::vector<double> hess_, cs_, sn_, g_;
};

}  // namespace conesolver

#endif
