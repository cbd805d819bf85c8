// The command's arguments as the solver takes them: the checks of A, b,
// c, K and opts in a fixed order, each failure a message
// "NAME: complaint." with the identifier conekernels:NAME:KIND, NAME the
// caller's name (conesolve, socpsolve or the command's own).
#ifndef CONEKERNELS_SOLVER_ARGUMENTS_H
#define CONEKERNELS_SOLVER_ARGUMENTS_H

#include <string>
#include <vector>

#include "host/mexhost.h"
#include "solver/cones/cone_set.h"
#include "solver/settings.h"
#include "solver/solve.h"

namespace conesolver {

struct Arguments {
  std::string caller;
  Input input;
  std::vector<double> b, c;  // dense copies of b and c
  ConeSizes sizes;
  Settings settings;
};

// Reads and checks prhs[0..4] (prhs[4] may be null: no options). False
// when a check failed and was reported (the caller returns at once).
bool readArguments(const mxArray* const* prhs, int nrhs, Arguments& a);

// Reports "NAME: complaint" under conekernels:NAME:kind; does not return.
void fail(const std::string& caller, const char* kind, const char* complaint);

}  // namespace conesolver

#endif
