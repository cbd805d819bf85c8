// The linear systems of the method behind one interface. Each Newton step
// needs, for the cones' current scaling W, solutions of
//   A*u = g,  u = W'*W*(A'*v - r) + s
// (u, r, s n entries, v, g m entries): with u = u' + s the quasi-definite
// system [-inv(W'*W), A'; A, 0]*[u'; v] = [r; g - A*s], whose block of
// the free variables is 0 (W'*W infinite there; s is 0 on them). A
// backend analyses the problem once, factors each iteration and solves as
// often as the method asks; the method refines the solutions on the whole
// Newton system.
#ifndef CONEKERNELS_SOLVER_LINSYS_LINEAR_SYSTEM_H
#define CONEKERNELS_SOLVER_LINSYS_LINEAR_SYSTEM_H

#include <stdint.h>

#include <memory>

namespace conesolver {

struct Problem;
class ConeSet;

class LinearSystem {
 public:
  virtual ~LinearSystem() = default;
  virtual const char* name() const = 0;
  // Once per solve, before any factorization: false when the backend
  // cannot hold the problem (its factor would not fit).
  virtual bool analyse(const Problem& P, const ConeSet& K) = 0;
  // For the cones' current scaling, with shift*max(diagonal) added to the
  // matrix's diagonal: false when it could not be factored; weak when a
  // pivot was nearly zero (the rows of A nearly dependent).
  virtual bool factor(const Problem& P, const ConeSet& K, double shift, bool* weak) = 0;
  // u and v from r, s (n) and g (m); u may not alias r or s.
  virtual void solve(const Problem& P, const ConeSet& K, const double* r, const double* s,
                     const double* g, double* u, double* v) = 0;
  // After analyse: an estimate of one factorization's floating-point
  // operations.
  virtual double factorCost() const = 0;
};

// The normal equations A*W'*W*A'*v = g + A*(W'*W*r - s) on full storage:
// the cones' columns of A*W' multiplied out by one symmetric rank-k
// product and a dense Cholesky factorization (BLAS-3 and LAPACK where the
// build has them). Free variables carry a large weight in W'*W.
std::unique_ptr<LinearSystem> makeDenseNormal();

// The quasi-definite KKT matrix, sparse: A compressed for every column
// (Problem::nd = 0), the cones' blocks from Cone::kktBlock, static
// regularization (-delta on the first block, +delta on the second),
// dynamic correction of pivots of the wrong sign, a fill-reducing order
// and the factor's pattern found once, the values factored each
// iteration, and solves refined on the unregularized matrix.
std::unique_ptr<LinearSystem> makeSparseKkt();

}  // namespace conesolver

#endif
