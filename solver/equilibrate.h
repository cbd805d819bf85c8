// Ruiz's equilibration: row and column scales that bring the largest
// entry of every row and column of diag(dr)*A*diag(ds) near 1 (ten passes
// at most); the columns of a cone block share one scale, so that K stays
// K. A, b and c are scaled in place, b and c then to unit norm; P.dr,
// P.ds, P.bscale and P.cscale receive the scales.
#ifndef CONEKERNELS_SOLVER_EQUILIBRATE_H
#define CONEKERNELS_SOLVER_EQUILIBRATE_H

#include <utility>
#include <vector>

#include "solver/problem.h"

namespace conesolver {

// groups: (first column, count) of the blocks whose columns share a scale.
void equilibrate(Problem& P, const std::vector<std::pair<int64_t, int64_t>>& groups);

}  // namespace conesolver

#endif
