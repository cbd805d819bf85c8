// The step to the boundary of a semidefinite block: the largest a with
// U + a*dU positive semidefinite, for U = L*L' positive definite.
//
// The least eigenvalue t of Y = L\dU/L' (formed by two triangular solves)
// gives the step -1/t. A few Lanczos steps on Y estimate t; a Cholesky
// factorization of I + a*Y at the estimate less a margin decides it, and
// that a is the answer (kStepBound when the block allows any step). Only
// where the factorization fails are Y's eigenvalues computed in full.
#ifndef CONEKERNELS_SOLVER_CONES_SEMIDEFINITE_STEP_H
#define CONEKERNELS_SOLVER_CONES_SEMIDEFINITE_STEP_H

#include <stdint.h>

#include <vector>

namespace conesolver {

const double kStepBound = 1e6;

// dU q x q (its symmetric part is used), L the lower Cholesky factor of
// U; A and B scratch of q^2 entries each, small of any size (grown as
// needed). Fulls counts the blocks that took the full way.
double semidefiniteStep(const double* dU, const double* L, int64_t q, double* A, double* B,
                        std::vector<double>& small, int64_t* fulls);

// The least eigenvalue of the symmetric Y (overwritten), or where the
// eigenvalue method fails Gershgorin's bound below it; w takes q entries.
double leastEigenvalue(double* Y, int64_t q, double* w);

}  // namespace conesolver

#endif
