// The solver's entry point: min c'*x, A*x = b, x in K and its dual
// max b'*y, z = c - A'*y in K*, by the homogeneous self-dual embedding with
// Nesterov-Todd scaling and Mehrotra's predictor-corrector. It knows no
// host: the command hands it views of the arguments and a printer.
#ifndef CONEKERNELS_SOLVER_SOLVE_H
#define CONEKERNELS_SOLVER_SOLVE_H

#include <stdint.h>

#include <vector>

#include "solver/cones/cone_set.h"
#include "solver/settings.h"

namespace conesolver {

// The data as given: A dense (jc and ir null: m*n values in column order)
// or compressed columns with indices of indexBytes (4 or 8) bytes each.
struct Input {
  int64_t m = 0, n = 0;
  const double* values = nullptr;
  const void* jc = nullptr;
  const void* ir = nullptr;
  int indexBytes = 8;
  const double* b = nullptr;
  const double* c = nullptr;
  const char* caller = "conesolve";           // the name in the printed table
  void (*print)(const char* text) = nullptr;  // the table's lines, each ending in a newline
  // Set on the slack-form dual of the problem the caller gave: its table
  // shows the given problem's objectives (offset minus the dual's).
  bool dualOf = false;
  double dualOffset = 0;
};

// What the solve found, in the given units. Under 'solved' (and its
// inaccurate form) and the limits, x, y, z are the iterate; under
// 'primal infeasible' y and z are the certificate (b'*y = 1, z = -A'*y)
// and x is NaN; under 'dual infeasible' x is (c'*x = -1, A*x = 0) and y,
// z are NaN.
struct Result {
  Status status = Status::NumericalProblems;
  int64_t iter = 0;
  std::vector<double> x, y, z;
  double pobj = NAN, dobj = NAN;
  // the measures of the stopping tests, relative to the data's own norms
  double prel = NAN, drel = NAN, gaprel = NAN, pinfres = NAN, dinfres = NAN;
  // with max(1, .) floors, as earlier versions reported them
  double pres = NAN, dres = NAN, gap = NAN, relgap = NAN;
  // with 1 + . floors
  double primalError = NAN, dualError = NAN, gapError = NAN;
  double time = 0, factorTime = 0, solveTime = 0;
  std::vector<int64_t> dependent;  // rows found dependent on others, 0-based
  const char* path = "dense";
  const char* normal = "primal";
};

// Memory that cannot be had ends the solve with std::bad_alloc. solve
// takes the slack-form dual where settings ask for it or it is cheaper;
// solveDirect always the problem given.
void solve(const Input& in, const ConeSizes& sizes, const Settings& settings, Result& out);
void solveDirect(const Input& in, const ConeSizes& sizes, const Settings& settings, Result& out);

}  // namespace conesolver

#endif
