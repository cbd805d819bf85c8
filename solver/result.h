// The solve's result in the given units, from the iterate that decides.
#ifndef CONEKERNELS_SOLVER_RESULT_H
#define CONEKERNELS_SOLVER_RESULT_H

#include <vector>

#include "solver/cones/cone_set.h"
#include "solver/problem.h"
#include "solver/residuals.h"
#include "solver/solve.h"

namespace conesolver {

// out.status set: x, y, z (rows of kept given-row numbers, the others 0),
// the objectives and the measures.
void fillResult(const Problem& P, const std::vector<int64_t>& kept, const ConeSizes& sizes,
                const std::vector<double>& x, const std::vector<double>& y,
                const std::vector<double>& z, double tau, const Measures& f, Result& out);

// A 'solved' result whose values overflowed in the given units (x, y, z or
// the objectives not finite) becomes 'numerical problems'.
void overflowIsNoSolution(Result& out);

// The measures that mean nothing for the status reached made NaN: the
// certificates' under a solution, all but the certificate's own under an
// infeasibility status (the limits and 'numerical problems' keep both).
void blankMeaningless(Result& out);

}  // namespace conesolver

#endif
