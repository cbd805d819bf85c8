// The iteration table, printed through the caller's printer when verbose:
// a heading, a row an iteration, and the outcome.
#ifndef CONEKERNELS_SOLVER_REPORT_H
#define CONEKERNELS_SOLVER_REPORT_H

#include "solver/cones/cone_set.h"
#include "solver/residuals.h"
#include "solver/solve.h"

namespace conesolver {

class Report {
 public:
  Report(const Input& in, const ConeSizes& sizes, const Settings& st);
  void heading(int64_t rows, const char* path, int64_t dependent) const;
  void row(int64_t it, const Measures& f, double kappaOverTau, double step) const;
  void ending(const Result& out) const;

 private:
  void print(const char* text) const;
  const Input& in_;
  const ConeSizes& sizes_;
  bool on_;
};

}  // namespace conesolver

#endif
