// The linear systems of the method behind one interface. Each Newton step
// needs, for the cones' current scaling W, solutions of
//   A*u = g,  u = W'*W*A'*v - h
// (u n entries, v m entries): the quasi-definite system
// [-inv(W'*W), A'; A, 0]*[u; v] = [inv(W'*W)*h; g] with W'*W's large
// weight on the free variables. A backend analyses the problem once,
// factors each iteration and solves as often as the method asks; the
// method refines the solutions on the whole Newton system.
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
  // Once per solve, before any factorization.
  virtual void analyse(const Problem& P, const ConeSet& K) = 0;
  // For the cones' current scaling, with shift*max(diagonal) added to the
  // matrix's diagonal: false when it could not be factored; weak when a
  // pivot was nearly zero (the rows of A nearly dependent).
  virtual bool factor(const Problem& P, const ConeSet& K, double shift, bool* weak) = 0;
  // u and v from h (n) and g (m); u may not alias h.
  virtual void solve(const Problem& P, const ConeSet& K, const double* h, const double* g,
                     double* u, double* v) = 0;
};

// The normal equations A*W'*W*A'*v = g + A*h on full storage: the cones'
// columns of A*W' multiplied out by one symmetric rank-k product and a
// dense Cholesky factorization (BLAS-3 and LAPACK where the build has
// them).
std::unique_ptr<LinearSystem> makeDenseNormal();

}  // namespace conesolver

#endif
