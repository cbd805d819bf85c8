// The entry point: the problem as given, or its slack-form dual.
#include "solver/solve.h"

#include <math.h>

#include <chrono>

#include "solver/dual.h"
#include "solver/report.h"
#include "solver/result.h"

namespace conesolver {
namespace {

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
      solveDirect(d.in, d.sizes, st, rd);
      if (rd.status == Status::Interrupted) {
        out.status = rd.status;
        return;
      }
      fromDual(in, sizes, s, d, rd, out);
      overflowIsNoSolution(out);
      if (out.status == Status::Solved && st.normal == Settings::Normal::Auto &&
          !(givenGap(in, out) <= st.tol)) {
        // solved on the dual's data only: the problem as given instead
        solveDirect(in, sizes, st, out);
        return;
      }
      out.time = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
      Report(in, sizes, st).ending(out);
      return;
    }
  }
  solveDirect(in, sizes, st, out);
}

}  // namespace conesolver
