// The step to the boundary of a semidefinite block: the largest a with
// U + a*dU positive semidefinite, for U = L*L' positive definite.
//
// A few Lanczos steps on L\dU/L' (two triangular solves and a product a
// step, no matrix formed) estimate its least eigenvalue t and so the step
// -1/t; a Cholesky factorization of U + a*dU at the estimate less a
// margin decides it, and that a is the answer (at most kStepBound when
// the block allows any step). Only where the factorization fails is the
// least eigenvalue of L\dU/L' computed in full.
#ifndef CONEKERNELS_SOLVER_CONES_SEMIDEFINITE_STEP_H
#define CONEKERNELS_SOLVER_CONES_SEMIDEFINITE_STEP_H

#include <stdint.h>

#include <vector>

namespace conesolver {

const double kStepBound = 1e6;

// U and dU q x q (their symmetric parts are used), L the lower Cholesky
// factor of U's; A and B scratch of q^2 entries each, small of any size
// (grown as needed). Fulls counts the blocks that took the full way.
double semidefiniteStep(const double* U, const double* dU, const double* L, int64_t q, double* A,
                        double* B, std::vector<double>& small, int64_t* fulls);

// The least eigenvalue of the symmetric Y (overwritten), or where the
// eigenvalue method fails Gershgorin's bound below it; w takes q entries.
double leastEigenvalue(double* Y, int64_t q, double* w);

}  // namespace conesolver

#endif
