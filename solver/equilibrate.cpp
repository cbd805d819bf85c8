#include "solver/equilibrate.h"

#include <limits.h>
#include <math.h>

namespace conesolver {
namespace {

constexpr int kNarrowSpread = 30;

// f(row, value) over the nonzero entries of column j (a sparse column
// may store zeros, which have no binary exponent).
template <typename F>
void eachEntry(const Problem& P, int64_t j, F f) {
  if (j < P.nd) {
    const double* col = P.A.data() + j * P.m;
    for (int64_t i = 0; i < P.m; ++i)
      if (col[i] != 0) f(i, col[i]);
  } else {
    for (int64_t e = P.sp[(size_t)(j - P.nd)]; e < P.sp[(size_t)(j - P.nd + 1)]; ++e)
      if (P.sx[(size_t)e] != 0) f(P.si[(size_t)e], P.sx[(size_t)e]);
  }
}

// Powers of 2 for dr and ds that make the entries' binary exponents add
// up to 0 in the least-squares sense (rows and column groups in turn).
// Unlike the largest entries, this balance does not depend on the scales
// the data came in: a row or column scaled by f shifts its scale by
// 1/f, and the scaled matrix is the same.
void balanceExponents(Problem& P, const std::vector<std::pair<int64_t, int64_t>>& groups) {
  const int64_t m = P.m, n = P.n;
  // Entries within kNarrowSpread binary orders of each other are left to
  // Ruiz's passes alone, which serve such data in fewer iterations.
  int lo = INT_MAX, hi = INT_MIN;
  for (int64_t k = 0; k < n; ++k)
    eachEntry(P, k, [&](int64_t, double a) {
      const int e = ilogb(a);
      lo = e < lo ? e : lo;
      hi = e > hi ? e : hi;
    });
  if (lo > hi || (int64_t)hi - (int64_t)lo <= kNarrowSpread) return;
  // every column its own group but those of the blocks
  std::vector<std::pair<int64_t, int64_t>> units;
  int64_t j = 0;
  for (const auto& g : groups) {
    for (; j < g.first; ++j) units.push_back({j, 1});
    units.push_back(g);
    j = g.first + g.second;
  }
  for (; j < n; ++j) units.push_back({j, 1});
  std::vector<double> u((size_t)m, 0), v((size_t)n, 0), sum((size_t)m), count((size_t)m);
  for (int sweep = 0; sweep < 20; ++sweep) {
    double change = 0;
    for (int64_t i = 0; i < m; ++i) sum[(size_t)i] = count[(size_t)i] = 0;
    for (int64_t k = 0; k < n; ++k)
      eachEntry(P, k, [&](int64_t i, double a) {
        sum[(size_t)i] += ilogb(a) + v[(size_t)k];
        count[(size_t)i] += 1;
      });
    for (int64_t i = 0; i < m; ++i) {
      const double t = count[(size_t)i] > 0 ? -sum[(size_t)i] / count[(size_t)i] : 0;
      change = fmax(change, fabs(t - u[(size_t)i]));
      u[(size_t)i] = t;
    }
    for (const auto& g : units) {
      double s = 0, c = 0;
      for (int64_t k = g.first; k < g.first + g.second; ++k)
        eachEntry(P, k, [&](int64_t i, double a) {
          s += ilogb(a) + u[(size_t)i];
          c += 1;
        });
      const double t = c > 0 ? -s / c : 0;
      for (int64_t k = g.first; k < g.first + g.second; ++k) {
        change = fmax(change, fabs(t - v[(size_t)k]));
        v[(size_t)k] = t;
      }
    }
    if (change < 0.5) break;
  }
  for (int64_t i = 0; i < m; ++i) P.dr[(size_t)i] = ldexp(1, (int)lround(u[(size_t)i]));
  for (int64_t k = 0; k < n; ++k) P.ds[(size_t)k] = ldexp(1, (int)lround(v[(size_t)k]));
}

}  // namespace

void equilibrate(Problem& P, const std::vector<std::pair<int64_t, int64_t>>& groups) {
  const int64_t m = P.m, n = P.n;
  P.dr.assign((size_t)m, 1);
  P.ds.assign((size_t)n, 1);
  balanceExponents(P, groups);
  std::vector<double> rmax((size_t)m), cmax((size_t)n);
  auto shareInGroups = [&]() {
    for (const auto& g : groups) {
      double t = 0;
      for (int64_t i = 0; i < g.second; ++i) t = fmax(t, cmax[(size_t)(g.first + i)]);
      for (int64_t i = 0; i < g.second; ++i) cmax[(size_t)(g.first + i)] = t;
    }
  };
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
    shareInGroups();
    // A column (or block) that no row holds has its entry of c brought to
    // the largest of the other columns' (to 1 if they have none), else
    // that entry alone could set c's norm and so every test on c.
    double cref = 0;
    for (int64_t j = 0; j < n; ++j)
      if (cmax[(size_t)j] != 0) cref = fmax(cref, fabs(P.c[(size_t)j]) * P.ds[(size_t)j]);
    if (cref == 0) cref = 1;
    for (int64_t j = 0; j < n; ++j)
      if (cmax[(size_t)j] == 0) cmax[(size_t)j] = fabs(P.c[(size_t)j]) * P.ds[(size_t)j] / cref;
    shareInGroups();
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
