// The entry point: the problem as given, or its slack-form dual.
#include "solver/solve.h"

#include <chrono>

#include "solver/dual.h"
#include "solver/report.h"
#include "solver/result.h"

namespace conesolver {

void solve(const Input& in, const ConeSizes& sizes, const Settings& st, Result& out) {
  const auto t0 = std::chrono::steady_clock::now();
  SlackForm s;
  // Under Normal::Primal the short circuit skips slackForm altogether.
  if (st.normal != Settings::Normal::Primal && slackForm(in, sizes, s)) {
    DualProblem d;
    buildDual(in, sizes, s, d);
    // The comparison needs the dual already built; Normal::Dual skips it.
    if (st.normal == Settings::Normal::Dual || dualIsSmaller(in, d)) {
      Result rd;
      solveDirect(d.in, d.sizes, st, rd);
      // Only the status reaches out; its other fields stay as the caller passed them.
      if (rd.status == Status::Interrupted) {
        out.status = rd.status;
        return;
      }
      fromDual(in, sizes, s, d, rd, out);
      overflowIsNoSolution(out);
      blankMeaningless(out);
      // Counted from t0, so it includes building the dual and mapping back.
      out.time = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
      Report(in, sizes, st).ending(out);
      return;
    }
  }
  // Reached even under Normal::Dual when slackForm returns false.
  solveDirect(in, sizes, st, out);
  blankMeaningless(out);
}

}  // namespace conesolver
