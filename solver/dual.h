// The slack-form dual. When every column after the free ones has a single
// nonzero, each in a row of its own, A*x = b reads G*u + diag(g)*s = h,
// E*u = f for the free u and the cone part s, and the problem is the
// Lagrange dual of
//   max -h2'*s' - f'*v  s.t.  G2'*s' + E'*v = -c2,  s' in K, v free,
// with G2 = diag(g)\G, h2 = h./g, c2 = c_u - G2'*c_s: a problem whose
// normal matrix has as many rows as u has entries.
#ifndef CONEKERNELS_SOLVER_DUAL_H
#define CONEKERNELS_SOLVER_DUAL_H

#include <vector>

#include "solver/cones/cone_set.h"
#include "solver/solve.h"

namespace conesolver {

struct SlackForm {
  std::vector<int64_t> rows;  // the row of each column after the free ones
  std::vector<double> g;      // and its value
  std::vector<int64_t> eq;    // the rows of no such column, ascending
};

// Whether the problem is in slack form, and its parts.
bool slackForm(const Input& in, const ConeSizes& k, SlackForm& s);

// The dual in standard form (v first, as free variables), its data owned
// here; offset = c_s'*h2, so that the given objective is offset minus the
// dual's.
struct DualProblem {
  Input in;
  ConeSizes sizes;
  std::vector<int64_t> jc, ir;
  std::vector<double> values, b, c;
  double offset = 0;
};
void buildDual(const Input& in, const ConeSizes& k, const SlackForm& s, DualProblem& d);

// Whether the dual's normal matrix costs less to form and factor, by
// estimates from the counts of nonzeros.
bool dualIsSmaller(const Input& in, const DualProblem& d);

// Whether the sparse KKT backend may serve the problem better than the
// dense normal equations, before its ordering is known: A stored sparse
// with few entries, no semidefinite block, and the dense equations not
// cheap (their cost in flops in *denseCost). The solve then compares
// the KKT factor's cost, known after its ordering.
bool kktMayServe(const Input& in, const ConeSizes& k, double* denseCost);

// Whether the solve takes the slack-form dual, for settings' normal.
bool takesDual(const Input& in, const ConeSizes& k, const Settings& st);

// The given problem's result from the dual's.
void fromDual(const Input& in, const ConeSizes& k, const SlackForm& s, const DualProblem& d,
              const Result& rd, Result& out);

}  // namespace conesolver

#endif
