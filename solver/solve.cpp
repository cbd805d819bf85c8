// The entry point: the problem as given, or its slack-form dual.
#include "solver/solve.h"

#include <math.h>
#include <stdio.h>
#include <string.h>

#include <chrono>

#include "solver/dual.h"
#include "solver/report.h"
#include "solver/result.h"

namespace conesolver {
namespace {

// The most rows for which a sparse solve that ends short of full accuracy
// is solved again on the dense normal equations.
constexpr int64_t kDenseRetryRows = 5000;

bool fullAccuracy(Status s) {
  return s == Status::Solved || s == Status::PrimalInfeasible || s == Status::DualInfeasible ||
         s == Status::IterationLimit || s == Status::TimeLimit || s == Status::Interrupted;
}

// The problem on the path the rule picks; where that was the sparse one
// and it ended short of full accuracy (a large second-order block's
// diagonal plus low rank loses digits when the iterates run off to a
// certificate), once more on the dense normal equations, whose result is
// kept where it reaches full accuracy.
void direct(const Input& in, const ConeSizes& sizes, const Settings& st, Result& out) {
  const auto t0 = std::chrono::steady_clock::now();
  solveDirect(in, sizes, st, out);
  if (st.path != Path::Auto || strcmp(out.path, "sparse") != 0 || fullAccuracy(out.status) ||
      in.m > kDenseRetryRows)
    return;
  if (st.verbose && in.print) {
    char line[160];
    snprintf(line, sizeof line, "%s: %s on the sparse path; again on the dense one\n", in.caller,
             statusName(out.status));
    in.print(line);
  }
  Settings dense = st;
  dense.path = Path::Dense;
  Result again;
  solveDirect(in, sizes, dense, again);
  if (again.status == Status::Interrupted) {
    out.status = again.status;
    return;
  }
  again.factorTime += out.factorTime;
  again.solveTime += out.solveTime;
  if (fullAccuracy(again.status)) {
    out = again;
  } else {
    out.factorTime = again.factorTime;
    out.solveTime = again.solveTime;
  }
  out.time = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
}

// |c'*x - b'*y| against ||c||*||x|| + ||b||*||y|| on the given data: the
// dual's tests hold on the dual's data, which weighs the terms otherwise.
double givenGap(const Input& in, const Result& r) {
  double nb = 0, nc = 0, nx = 0, ny = 0, cx = 0, by = 0;
  for (int64_t i = 0; i < in.m; ++i) {
    nb += in.b[i] * in.b[i];
    ny += r.y[(size_t)i] * r.y[(size_t)i];
    by += in.b[i] * r.y[(size_t)i];
  }
  for (int64_t j = 0; j < in.n; ++j) {
    nc += in.c[j] * in.c[j];
    nx += r.x[(size_t)j] * r.x[(size_t)j];
    cx += in.c[j] * r.x[(size_t)j];
  }
  const double scale = sqrt(nc) * sqrt(nx) + sqrt(nb) * sqrt(ny);
  return cx == by ? 0 : fabs(cx - by) / scale;
}

}  // namespace

void solve(const Input& in, const ConeSizes& sizes, const Settings& st, Result& out) {
  const auto t0 = std::chrono::steady_clock::now();
  SlackForm s;
  if (st.normal != Settings::Normal::Primal && slackForm(in, sizes, s)) {
    DualProblem d;
    buildDual(in, sizes, s, d);
    if (st.normal == Settings::Normal::Dual || dualIsSmaller(in, d)) {
      Result rd;
      direct(d.in, d.sizes, st, rd);
      if (rd.status == Status::Interrupted) {
        out.status = rd.status;
        return;
      }
      fromDual(in, sizes, s, d, rd, out);
      overflowIsNoSolution(out);
      if (out.status == Status::Solved && st.normal == Settings::Normal::Auto &&
          !(givenGap(in, out) <= st.tol)) {
        // solved on the dual's data only: the problem as given instead
        direct(in, sizes, st, out);
        blankMeaningless(out);
        return;
      }
      blankMeaningless(out);
      out.time = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
      Report(in, sizes, st).ending(out);
      return;
    }
  }
  direct(in, sizes, st, out);
  blankMeaningless(out);
}

}  // namespace conesolver
