// The measures of an iterate and the stopping tests. Decisions use
// residuals relative to the data's own norms, with no floor, on the
// problem as equilibrated (rows and columns of A scaled to unit size, b
// and c to unit norm), so that a positive scaling of A, b or c, of a row
// of A with its entry of b or of a cone's columns with their entries of c
// changes none:
//   solved:  ||A*x - b|| <= tol*||b||,  ||A'*y + z - c|| <= tol*||c||,
//            |c'*x - b'*y| <= tol*(1 + |c'*x| + |b'*y|),
//   where b and c have unit norm (1 standing for a norm that is 0), and on
//   the data given ||A*x - b|| <= tol*(||b|| + ||A||*||x||),
//   ||A'*y + z - c|| <= tol*(||c|| + ||A||*||y||) and
//   |c'*x - b'*y| <= tol*(||c||*||x|| + ||b||*||y||) (where b, c are not 0);
//   primal infeasible: b'*y > 0, ||A'*y + z||*||b|| <= tol*||A||*b'*y;
//   dual infeasible:   c'*x < 0, ||A*x||*||c|| <= tol*||A||*(-c'*x);
// ||A|| the largest singular value (estimated). Each measure is the larger
// of its value there and in the given units, so that a result that passes
// passes on the data given too; the residuals over max(1, .) and 1 + .
// floors are reported beside them.
#ifndef CONEKERNELS_SOLVER_RESIDUALS_H
#define CONEKERNELS_SOLVER_RESIDUALS_H

#include <vector>

#include "solver/problem.h"

namespace conesolver {

// The norms of the equilibrated A, b and c, and of the given ones.
struct DataNorms {
  double A = 0, b = 0, c = 0;
  double givenA = 0, givenB = 0, givenC = 0;
};

struct Measures {
  double pobj, dobj, cx, by, xz;
  double prel, drel, gaprel, pinf, dinf;  // the tests' measures
  // in the given units: over max(1, .) and 1 + . floors
  double pres, dres, gap, relgap;
  double perr, derr, gerr;
  // the least of the tests' measures for each outcome
  double solutionMerit() const;
};

class Residuals {
 public:
  Residuals(const Problem& P, const DataNorms& norms);
  // The measures of (x, y, z, tau, kappa) in the working units.
  Measures measure(const double* x, const double* y, const double* z, double tau);
  // rp = A*x - b*tau and rd = A'*y + z - c*tau of the last measure.
  const std::vector<double>& rp() const { return rp_; }
  const std::vector<double>& rd() const { return rd_; }

 private:
  const Problem& P_;
  DataNorms norms_;
  std::vector<double> rp_, rd_, ax_, hd_;
};

}  // namespace conesolver

#endif
