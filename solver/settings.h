// The solver's options and its statuses, each listed once here; the
// command reads the options from opts and reports a status by its name.
#ifndef CONEKERNELS_SOLVER_SETTINGS_H
#define CONEKERNELS_SOLVER_SETTINGS_H

#include <math.h>
#include <stdint.h>

namespace conesolver {

// How the Newton systems are solved.
enum class Path { Auto, Dense, Sparse };

struct Settings {
  double tol = 1e-8;            // the relative residuals and gap of 'solved'
  double tolInaccurate = 1e-5;  // the same for the reduced-accuracy statuses
  int64_t maxit = 100;          // iterations at most
  double maxtime = INFINITY;    // seconds at most (the best iterate then)
  bool verbose = true;          // the iteration table
  int64_t threads = 0;          // 0: as the process's BLAS runs
  Path path = Path::Auto;
  // Which normal equations: those of the problem, or those of its Lagrange
  // dual when it is in slack form (every column after the free ones a
  // slack of a row of its own).
  enum class Normal { Auto, Primal, Dual } normal = Normal::Auto;
};

// An option as the command reads it: its name in opts and what it takes.
struct OptionInfo {
  const char* name;
  const char* takes;  // the complaint's end: "opts.NAME must be ..."
};
extern const OptionInfo kOptions[];
extern const int kOptionCount;

enum class Status {
  Solved,
  SolvedInaccurate,
  PrimalInfeasible,
  PrimalInfeasibleInaccurate,
  DualInfeasible,
  DualInfeasibleInaccurate,
  IterationLimit,
  TimeLimit,
  NumericalProblems,
  Interrupted  // Ctrl-C: nothing is returned
};

// The status's name in info.status.
const char* statusName(Status s);

// Which vectors a status leaves as a solution, a certificate or NaN.
bool isPrimalCertificate(Status s);
bool isDualCertificate(Status s);

}  // namespace conesolver

#endif
