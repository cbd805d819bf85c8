/*
 * Keeps the option table and maps a status to its printed name or its kind of certificate, with
 * constant data and no state.
 */
#include "solver/settings.h"

namespace conesolver {

// A namespace-scope const is local to its file by default; the extern declaration in the header is
// what lets other files link to this table.
const OptionInfo kOptions[] = {
    {"tol", "a number between 0 and 1."},
    {"tol_inaccurate", "a number between 0 and 1."},
    {"maxit", "a nonnegative integer."},
    {"maxtime", "a positive number of seconds."},
    {"verbose", "true or false."},
    {"threads", "a nonnegative integer up to 1024."},
    {"path", "'auto', 'dense', 'sparse', 'kkt' or 'socpdense'."},
    {"normal", "'auto', 'primal' or 'dual'."},
};
// Taken from the array, so a new row is counted by itself; the header's declaration gives no
// length to loop over.
const int kOptionCount = (int)(sizeof kOptions / sizeof kOptions[0]);

const char* statusName(Status s) {
  switch (s) {
    case Status::Solved:
      return "solved";
    case Status::SolvedInaccurate:
      return "solved inaccurate";
    case Status::PrimalInfeasible:
      return "primal infeasible";
    case Status::PrimalInfeasibleInaccurate:
      return "primal infeasible inaccurate";
    case Status::DualInfeasible:
      return "dual infeasible";
    case Status::DualInfeasibleInaccurate:
      return "dual infeasible inaccurate";
    case Status::IterationLimit:
      return "iteration limit";
    case Status::TimeLimit:
      return "time limit";
    case Status::NumericalProblems:
      return "numerical problems";
    case Status::Interrupted:
      return "interrupted";
  }
  // Reached only by a value outside the enumerators, so the result is never null.
  return "numerical problems";
}

// Exact and inaccurate certificates count alike; for solutions, limits, numerical problems and
// interrupts both this test and the dual one are false.
bool isPrimalCertificate(Status s) {
  return s == Status::PrimalInfeasible || s == Status::PrimalInfeasibleInaccurate;
}

bool isDualCertificate(Status s) {
  return s == Status::DualInfeasible || s == Status::DualInfeasibleInaccurate;
}

}  // namespace conesolver
