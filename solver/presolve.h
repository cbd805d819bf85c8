// What is done to the problem before the iterations: its working copy
// (the semidefinite blocks' rows and c made symmetric: only their
// symmetric parts count), and the rows of A that are combinations of
// others.
#ifndef CONEKERNELS_SOLVER_PRESOLVE_H
#define CONEKERNELS_SOLVER_PRESOLVE_H

#include <vector>

#include "solver/cones/cone_set.h"
#include "solver/problem.h"
#include "solver/solve.h"

namespace conesolver {

// The working copy of the given problem, its first denseColumns columns
// (at most those before the semidefinite blocks) held densely, the rest
// compressed.
void copyProblem(const Input& in, const ConeSizes& sizes, int64_t denseColumns, Problem& P);

// An estimate of A's largest singular value (steps of the power method
// from a fixed start, so from below).
double spectralNorm(const Problem& P);

// Rows of A that are combinations of the others, by a Cholesky
// factorization of A*A' with diagonal pivoting (held densely: m^2
// entries). Returns the dependent
// rows (ascending). When b agrees with them (to tol relative to ||b||)
// they are redundant and certificate stays empty; otherwise certificate
// is a y with b'*y = 1 and A'*y = 0 up to rounding (in P's units).
std::vector<int64_t> dependentRows(const Problem& P, double tol, std::vector<double>& certificate);

// P without the given rows.
void removeRows(Problem& P, const std::vector<int64_t>& rows);

}  // namespace conesolver

#endif
