#include "solver/residuals.h"

#include <math.h>

namespace conesolver {
namespace {

// a/d, 0 when a is 0 (d may be 0 too).
double ratio(double a, double d) { return a == 0 ? 0 : a / d; }

// norm(u./s) or norm(u.*s)
double scaledNorm(const std::vector<double>& u, const std::vector<double>& s, bool divide) {
  double t = 0;
  for (size_t i = 0; i < u.size(); ++i) {
    const double v = divide ? u[i] / s[i] : u[i] * s[i];
    t += v * v;
  }
  return sqrt(t);
}

}  // namespace

double Measures::solutionMerit() const { return fmax(prel, fmax(drel, gaprel)); }

Residuals::Residuals(const Problem& P, const DataNorms& norms)
    : P_(P),
      norms_(norms),
      rp_((size_t)P.m),
      rd_((size_t)P.n),
      ax_((size_t)P.m),
      hd_((size_t)P.n) {}

Measures Residuals::measure(const double* x, const double* y, const double* z, double tau) {
  const Problem& P = P_;
  const int64_t m = P.m, n = P.n;
  Measures f;
  P.timesA(x, ax_.data());
  for (int64_t i = 0; i < m; ++i) rp_[(size_t)i] = ax_[(size_t)i] - P.b[(size_t)i] * tau;
  P.timesAt(y, hd_.data());
  for (int64_t j = 0; j < n; ++j) {
    hd_[(size_t)j] += z[j];
    rd_[(size_t)j] = hd_[(size_t)j] - P.c[(size_t)j] * tau;
  }
  f.cx = dot(P.c.data(), x, n);
  f.by = dot(P.b.data(), y, m);
  f.xz = dot(x, z, n);
  // the tests, in the working units
  const DataNorms& d = norms_;
  const double npw = norm2(rp_.data(), m) / tau, ndw = norm2(rd_.data(), n) / tau;
  // (there b and c have unit norm, or are 0: the residuals relative to
  // them, 1 standing for a norm that is 0, so that x = 0 or y = 0 optimal,
  // with b = 0 or c = 0, is reached too; the gap against the objectives)
  f.prel = npw;
  f.drel = ndw;
  f.gaprel = ratio(fabs(f.cx - f.by) / tau, 1 + fabs(f.cx) / tau + fabs(f.by) / tau);
  f.pinf = f.by > 0 ? ratio(norm2(hd_.data(), n) * d.b, d.A * f.by) : NAN;
  f.dinf = f.cx < 0 ? ratio(norm2(ax_.data(), m) * d.c, d.A * -f.cx) : NAN;
  // in the given units: x = ds.*x/(tau*bs), y = dr.*y/(tau*cs), z =
  // z./ds/(tau*cs), for the scales bs, cs of b and c
  const double bs = P.bscale, cs = P.cscale;
  f.pobj = f.cx / (tau * bs * cs);
  f.dobj = f.by / (tau * bs * cs);
  const double np = scaledNorm(rp_, P.dr, true) / (tau * bs);
  const double nd = scaledNorm(rd_, P.ds, true) / (tau * cs);
  const double gapAbs = fabs(f.pobj - f.dobj);
  // the same tests on the data given
  const double nx = scaledNorm(std::vector<double>(x, x + n), P.ds, false) / (tau * bs);
  const double ny = scaledNorm(std::vector<double>(y, y + m), P.dr, false) / (tau * cs);
  // (where b or c is 0 these have no scale of their own: the tests above
  // alone decide)
  if (d.givenB > 0) f.prel = fmax(f.prel, ratio(np, d.givenB + d.givenA * nx));
  if (d.givenC > 0) f.drel = fmax(f.drel, ratio(nd, d.givenC + d.givenA * ny));
  if (d.givenB > 0 && d.givenC > 0)
    f.gaprel = fmax(f.gaprel, ratio(gapAbs, d.givenC * nx + d.givenB * ny));

  if (f.by > 0)
    f.pinf = fmax(f.pinf, ratio(scaledNorm(hd_, P.ds, true) * d.givenB * bs, d.givenA * f.by));
  if (f.cx < 0)
    f.dinf = fmax(f.dinf, ratio(scaledNorm(ax_, P.dr, true) * d.givenC * cs, d.givenA * -f.cx));
  f.pres = np / fmax(1, d.givenB);
  f.dres = nd / fmax(1, d.givenC);
  f.gap = f.xz / (tau * tau * bs * cs);
  f.relgap = f.pobj < 0 ? f.gap / -f.pobj : f.dobj > 0 ? f.gap / f.dobj : NAN;
  f.perr = np / (1 + d.givenB);
  f.derr = nd / (1 + d.givenC);
  f.gerr = gapAbs / (1 + fabs(f.pobj) + fabs(f.dobj));
  return f;
}

}  // namespace conesolver
