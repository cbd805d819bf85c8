/*
 * Turns the final iterate into the caller's result, in the units and row numbering of the given
 * problem, and blanks the figures that mean nothing for the outcome reached. fillResult needs
 * out.status set and x, y and z already sized, since the status picks the divisors and y's length
 * gives the original row count. It ends with overflowIsNoSolution, which may change the status, so
 * blankMeaningless, which reads the status, belongs after it.
 */
#include "solver/result.h"

#include <math.h>

namespace conesolver {

// kept[k] is the original index of working row k, so y and P.dr are read by k and out.y is written
// at kept[k].
void fillResult(const Problem& P, const std::vector<int64_t>& kept, const ConeSizes& sizes,
                const std::vector<double>& x, const std::vector<double>& y,
                const std::vector<double>& z, double tau, const Measures& f, Result& out) {
  const int64_t n = P.n, m0 = (int64_t)out.y.size();
  const bool primalCert = isPrimalCertificate(out.status);
  const bool dualCert = isDualCertificate(out.status);
  // the divisors of x and of y, z: tau and the scales of b and c, or the
  // certificate's normalization (b'*y = 1, c'*x = -1)
  const double bs = P.bscale, cs = P.cscale;
  // The given c is the working c over cs*ds, so c'*x becomes f.cx/(cs*dx), which this dx makes -1.
  // Likewise for y: with f.by = 6 and bs = 2, dy is 3 and b'*y = 6/2/3 = 1.
  const double dx = dualCert ? -f.cx / cs : tau * bs;
  const double dy = primalCert ? f.by / bs : tau * cs;
  // Rows that were removed keep the multiplier 0, so they add nothing to A'*y.
  for (int64_t i = 0; i < m0; ++i) out.y[(size_t)i] = dualCert ? NAN : 0;
  for (size_t k = 0; k < kept.size(); ++k)
    if (!dualCert) out.y[(size_t)kept[k]] = P.dr[k] * y[k] / dy;
  for (int64_t j = 0; j < n; ++j) {
    out.x[(size_t)j] = primalCert ? NAN : P.ds[(size_t)j] * x[(size_t)j] / dx;
    out.z[(size_t)j] = dualCert ? NAN : z[(size_t)j] / P.ds[(size_t)j] / dy;
  }
  // b = 0: x = 0 is feasible and, with the dual feasible, optimal (b'*y =
  // 0 for every y); c = 0: y = 0, z = 0 likewise. The iterates only tend
  // to them.
  const bool solution = !primalCert && !dualCert;
  bool zeroB = true, zeroC = true;
  for (double v : P.b) zeroB = zeroB && v == 0;
  for (double v : P.c) zeroC = zeroC && v == 0;
  const bool solved = out.status == Status::Solved || out.status == Status::SolvedInaccurate;
  // Restricted to solved outcomes; for other statuses the iterate is returned as it stands.
  const bool xZero = solution && solved && zeroB, yZero = solution && solved && zeroC;
  if (xZero)
    for (double& v : out.x) v = 0;
  if (yZero) {
    for (double& v : out.y) v = 0;
    for (double& v : out.z) v = 0;
  }
  // the semidefinite blocks made exactly symmetric
  int64_t s = sizes.denseEntries();
  for (int64_t q : sizes.s) {
    for (int64_t j = 0; j < q; ++j)
      for (int64_t i = j + 1; i < q; ++i) {
        const size_t u = (size_t)(s + i + j * q), w = (size_t)(s + j + i * q);
        out.x[u] = out.x[w] = (out.x[u] + out.x[w]) / 2;
        out.z[u] = out.z[w] = (out.z[u] + out.z[w]) / 2;
      }
    s += q * q;
  }
  // For a minimization, an infeasible primal has the value +infinity and an unbounded one
  // -infinity; both objectives carry it.
  out.pobj = primalCert ? INFINITY : dualCert ? -INFINITY : xZero ? 0 : f.pobj;
  out.dobj = primalCert ? INFINITY : dualCert ? -INFINITY : yZero ? 0 : f.dobj;
  out.prel = f.prel;
  out.drel = f.drel;
  out.gaprel = f.gaprel;
  out.pinfres = f.pinf;
  out.dinfres = f.dinf;
  out.pres = f.pres;
  out.dres = f.dres;
  out.gap = f.gap;
  out.relgap = f.relgap;
  out.primalError = f.perr;
  out.dualError = f.derr;
  out.gapError = f.gerr;
  // Must come last, as it inspects the objectives and vectors filled above.
  overflowIsNoSolution(out);
}

// Certificates are left alone, because their NaN vectors and infinite objectives are intended and
// would fail the test.
void overflowIsNoSolution(Result& out) {
  if (out.status != Status::Solved && out.status != Status::SolvedInaccurate) return;
  bool finite = isfinite(out.pobj) && isfinite(out.dobj);
  for (const std::vector<double>* v : {&out.x, &out.y, &out.z})
    for (double d : *v) finite = finite && isfinite(d);
  if (!finite) out.status = Status::NumericalProblems;
}

void blankMeaningless(Result& out) {
  const bool solution = out.status == Status::Solved || out.status == Status::SolvedInaccurate;
  const bool primalCert = isPrimalCertificate(out.status);
  const bool dualCert = isDualCertificate(out.status);
  if (solution) out.pinfres = out.dinfres = NAN;
  // An outcome that is neither a solution nor a certificate keeps all its measures.
  if (!primalCert && !dualCert) return;
  for (double* v : {&out.prel, &out.drel, &out.gaprel, &out.pres, &out.dres, &out.gap, &out.relgap,
                    &out.primalError, &out.dualError, &out.gapError})
    *v = NAN;
  // A certificate keeps just the residual that vouches for it.
  if (primalCert) out.dinfres = NAN;
  if (dualCert) out.pinfres = NAN;
}

}  // namespace conesolver
