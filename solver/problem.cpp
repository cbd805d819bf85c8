/*
 * Multiplies by A and by its transpose across the split storage, the dense columns through gemv
 * and the compressed ones by loops over their entries, and supplies the dot product and norm,
 * summed in index order.
 */
#include "solver/problem.h"

#include <math.h>

#include "solver/dense/linalg.h"

namespace conesolver {

double dot(const double* u, const double* v, int64_t n) {
  double s = 0;
  for (int64_t i = 0; i < n; ++i) s += u[i] * v[i];
  return s;
}

double norm2(const double* u, int64_t n) { return sqrt(dot(u, u, n)); }

void Problem::timesA(const double* u, double* y) const {
  linalg::gemv(false, m, nd, 1, A.data(), m, u, 0, y);
  // The loop below adds into y, so without dense columns y must be cleared first.
  if (nd == 0)
    for (int64_t i = 0; i < m; ++i) y[i] = 0;
  for (int64_t j = nd; j < n; ++j) {
    const double t = u[j];
    if (t == 0) continue;
    for (int64_t e = sp[j - nd]; e < sp[j - nd + 1]; ++e) y[si[e]] += sx[e] * t;
  }
}

void Problem::timesAt(const double* y, double* u) const {
  linalg::gemv(true, m, nd, 1, A.data(), m, y, 0, u);
  for (int64_t j = nd; j < n; ++j) {
    double s = 0;
    for (int64_t e = sp[j - nd]; e < sp[j - nd + 1]; ++e) s += sx[e] * y[si[e]];
    u[j] = s;
  }
}

}  // namespace conesolver
