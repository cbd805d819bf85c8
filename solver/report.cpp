/*
 * Formats the iteration table and hands it to the caller's print function. Whether anything is
 * printed is settled once, at construction, and the public methods return early when it is off.
 * The object keeps references to the input and the cone sizes, so both must outlive it. Lines go
 * through fixed buffers with snprintf, which cuts a long text short instead of overrunning.
 */
#include "solver/report.h"

#include <stdio.h>

#include <string>

namespace conesolver {

// Requiring in.print here means print never calls a null function.
Report::Report(const Input& in, const ConeSizes& sizes, const Settings& st)
    : in_(in), sizes_(sizes), on_(st.verbose && in.print) {}

void Report::print(const char* text) const {
  if (on_) in_.print(text);
}

void Report::heading(int64_t rows, const char* path, int64_t dependent) const {
  if (!on_) return;
  char line[400];
  // Stays 0 without semidefinite blocks, which leaves the order out of the heading.
  int64_t largest = 0;
  for (int64_t q : sizes_.s) largest = q > largest ? q : largest;
  std::string text;
  snprintf(line, sizeof line,
           "%s: m = %lld, n = %lld, %lld free, %lld linear, %lld second-order, %lld rotated, "
           "%lld semidefinite",
           in_.caller, (long long)rows, (long long)in_.n, (long long)sizes_.f, (long long)sizes_.l,
           (long long)sizes_.q.size(), (long long)sizes_.r.size(), (long long)sizes_.s.size());
  text += line;
  if (largest > 0) {
    snprintf(line, sizeof line, " (largest order %lld)", (long long)largest);
    text += line;
  }
  snprintf(line, sizeof line, ", %s path", path);
  text += line;
  if (in_.dualOf) {
    snprintf(line, sizeof line, " (the dual problem: its normal matrix has %lld rows)",
             (long long)rows);
    text += line;
  }
  if (dependent > 0) {
    snprintf(line, sizeof line, ", %lld dependent rows removed", (long long)dependent);
    text += line;
  }
  snprintf(line, sizeof line, "\n%4s %14s %14s %9s %9s %9s %9s %7s\n", "iter", "pobj", "dobj",
           "pres", "dres", "gap", "k/t", "step");
  text += line;
  // The pieces are gathered first, so the heading reaches the printer in one call.
  print(text.c_str());
}

void Report::row(int64_t it, const Measures& f, double kappaOverTau, double step) const {
  if (!on_) return;
  char line[200];
  // the dual's figures as the given problem's: objectives from the offset,
  // the residuals swapped
  const bool d = in_.dualOf;
  const double o = in_.dualOffset;
  // With an offset of 10, a dobj of 3 prints as pobj 7 and a pobj of 4 as dobj 6.
  snprintf(line, sizeof line, "%4lld %14.7e %14.7e %9.2e %9.2e %9.2e %9.2e %7.4f\n", (long long)it,
           d ? o - f.dobj : f.pobj, d ? o - f.pobj : f.dobj, d ? f.drel : f.prel,
           d ? f.prel : f.drel, f.gaprel, kappaOverTau, step);
  print(line);
}

void Report::ending(const Result& out) const {
  // A run on the dual prints its table but no outcome line from here.
  if (!on_ || in_.dualOf) return;
  char line[200];
  snprintf(line, sizeof line, "%s: %s after %lld iterations, %.3g s\n", in_.caller,
           statusName(out.status), (long long)out.iter, out.time);
  print(line);
}

}  // namespace conesolver
