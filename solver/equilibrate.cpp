#include "solver/equilibrate.h"

#include <math.h>

namespace conesolver {

void equilibrate(Problem& P, const std::vector<std::pair<int64_t, int64_t>>& groups) {
  const int64_t m = P.m, n = P.n;
  P.dr.assign((size_t)m, 1);
  P.ds.assign((size_t)n, 1);
  std::vector<double> rmax((size_t)m), cmax((size_t)n);
  for (int pass = 0; pass < 10; ++pass) {
    for (double& r : rmax) r = 0;
    for (int64_t j = 0; j < n; ++j) {
      double t = 0;
      const double f = P.ds[(size_t)j];
      auto see = [&](int64_t i, double a) {
        const double v = fabs(a) * P.dr[(size_t)i] * f;
        t = fmax(t, v);
        rmax[(size_t)i] = fmax(rmax[(size_t)i], v);
      };
      if (j < P.nd) {
        const double* col = P.A.data() + j * m;
        for (int64_t i = 0; i < m; ++i) see(i, col[i]);
      } else {
        for (int64_t e = P.sp[(size_t)(j - P.nd)]; e < P.sp[(size_t)(j - P.nd + 1)]; ++e)
          see(P.si[(size_t)e], P.sx[(size_t)e]);
      }
      cmax[(size_t)j] = t;
    }
    for (const auto& g : groups) {
      double t = 0;
      for (int64_t i = 0; i < g.second; ++i) t = fmax(t, cmax[(size_t)(g.first + i)]);
      for (int64_t i = 0; i < g.second; ++i) cmax[(size_t)(g.first + i)] = t;
    }
    double worst = 0;
    for (double& r : rmax) {
      if (r == 0) r = 1;
      worst = fmax(worst, fabs(log(r)));
    }
    for (double& c : cmax) {
      if (c == 0) c = 1;
      worst = fmax(worst, fabs(log(c)));
    }
    if (worst < log(2.0)) break;
    for (int64_t i = 0; i < m; ++i) P.dr[(size_t)i] /= sqrt(rmax[(size_t)i]);
    for (int64_t j = 0; j < n; ++j) P.ds[(size_t)j] /= sqrt(cmax[(size_t)j]);
  }
  for (int64_t j = 0; j < P.nd; ++j) {
    double* col = P.A.data() + j * m;
    for (int64_t i = 0; i < m; ++i) col[i] = (P.dr[(size_t)i] * col[i]) * P.ds[(size_t)j];
  }
  for (int64_t j = P.nd; j < n; ++j)
    for (int64_t e = P.sp[(size_t)(j - P.nd)]; e < P.sp[(size_t)(j - P.nd + 1)]; ++e)
      P.sx[(size_t)e] = (P.dr[(size_t)P.si[(size_t)e]] * P.sx[(size_t)e]) * P.ds[(size_t)j];
  for (int64_t j = 0; j < n; ++j) P.c[(size_t)j] *= P.ds[(size_t)j];
  for (int64_t i = 0; i < m; ++i) P.b[(size_t)i] *= P.dr[(size_t)i];
  // b and c to unit norm, so that data of any magnitude starts alike
  const double nb = norm2(P.b.data(), m), nc = norm2(P.c.data(), n);
  P.bscale = nb > 0 && isfinite(1 / nb) ? 1 / nb : 1;
  P.cscale = nc > 0 && isfinite(1 / nc) ? 1 / nc : 1;
  for (double& v : P.b) v *= P.bscale;
  for (double& v : P.c) v *= P.cscale;
}

}  // namespace conesolver
