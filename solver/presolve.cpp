/*
 * Builds the working problem from the caller's data and strips rows of A that other rows already
 * imply. copyProblem fills a Problem whose leading columns are dense and whose remaining ones are
 * compressed; spectralNorm and dependentRows read that form, and removeRows rewrites it in place.
 * Row indices stay ascending within a compressed column, an order dependentRows relies on and
 * removeRows preserves. The list dependentRows returns is what removeRows expects, provided P has
 * not changed in between.
 */
#include "solver/presolve.h"

#include <math.h>
#include <string.h>

#include <algorithm>

#include "solver/dense/linalg.h"

namespace conesolver {
namespace {

// Any width other than 4 is read as 64-bit.
int64_t indexAt(const void* a, int bytes, int64_t k) {
  return bytes == 4 ? (int64_t)((const int32_t*)a)[k] : ((const int64_t*)a)[k];
}

}  // namespace

void copyProblem(const Input& in, const ConeSizes& sizes, int64_t denseColumns, Problem& P) {
  const int64_t m = in.m, n = in.n;
  P.m = m;
  P.n = n;
  // The clamp keeps the semidefinite columns out of the dense part, whatever the caller asks: with
  // denseColumns = 10 and 7 entries before the blocks, nd is 7.
  P.nd = std::min(denseColumns, sizes.denseEntries());
  P.A.assign((size_t)(m * P.nd), 0);
  P.b.assign(in.b, in.b + m);
  P.c.assign(in.c, in.c + n);
  const bool sparse = in.jc != nullptr;
  // entry (i, j) of the given A, column by column
  auto column = [&](int64_t j, auto f) {
    // A null jc means values is a full column-major m x n array. The dense branch skips zeros
    // itself, while the sparse one passes on zeros that were stored explicitly.
    if (sparse) {
      const int64_t e1 = indexAt(in.jc, in.indexBytes, j + 1);
      for (int64_t e = indexAt(in.jc, in.indexBytes, j); e < e1; ++e)
        f(indexAt(in.ir, in.indexBytes, e), in.values[e]);
    } else {
      const double* col = in.values + j * m;
      for (int64_t i = 0; i < m; ++i)
        if (col[i] != 0) f(i, col[i]);
    }
  };
  for (int64_t j = 0; j < P.nd; ++j)
    column(j, [&](int64_t i, double a) { P.A[(size_t)(i + j * m)] = a; });
  // The blocks' columns: column (p, r) and its partner (r, p) both hold
  // (a_pr + a_rp)/2, merged from the two given columns.
  P.sp.assign(1, 0);
  P.si.clear();
  P.sx.clear();
  // (the given rows are ascending in a column where A is sparse)
  for (int64_t j = P.nd; j < sizes.denseEntries(); ++j) {
    column(j, [&](int64_t i, double a) {
      // Drops the explicit zeros of a sparse input.
      if (a == 0) return;
      P.si.push_back(i);
      P.sx.push_back(a);
    });
    P.sp.push_back((int64_t)P.si.size());
  }
  std::vector<double> acc((size_t)m, 0);
  std::vector<int64_t> rows;
  std::vector<char> seen((size_t)m, 0);
  int64_t s = sizes.denseEntries();
  for (int64_t q : sizes.s) {
    for (int64_t j = 0; j < q * q; ++j) {
      // Entry (p, r) of a block of order q sits at p + r*q. For q = 3, j = 1 gives p = 1, r = 0
      // and partner 3, and j = 3 gives partner 1 in turn.
      const int64_t p = j % q, r = j / q, partner = r + p * q;
      rows.clear();
      auto add = [&](int64_t i, double a) {
        // A separate flag is needed because acc can cancel back to 0 between two additions;
        // testing acc itself could list a row twice.
        if (!seen[(size_t)i]) {
          seen[(size_t)i] = 1;
          rows.push_back(i);
        }
        // A diagonal entry is its own partner and is visited once, so it counts in full. Off the
        // diagonal, given values 4 and 0 leave 2 in both columns.
        acc[(size_t)i] += partner == j ? a : a / 2;
      };
      column(s + j, add);
      if (partner != j) column(s + partner, add);
      // The partner's rows were appended after the column's own, so the ascending order must be
      // restored.
      std::sort(rows.begin(), rows.end());
      for (int64_t i : rows) {
        // (each of the pair halved first: no overflow near the largest double)
        const double v = acc[(size_t)i];
        // A skew pair such as 3 and -3 cancels, and no entry is stored for it.
        if (v != 0) {
          P.si.push_back(i);
          P.sx.push_back(v);
        }
        // Resetting just the touched rows leaves acc and seen clear for the next column without a
        // sweep over all m.
        acc[(size_t)i] = 0;
        seen[(size_t)i] = 0;
      }
      P.sp.push_back((int64_t)P.si.size());
    }
    // The costs are averaged over the same pairs, so c'*x keeps its value for symmetric x.
    for (int64_t j = 0; j < q; ++j)
      for (int64_t i = j + 1; i < q; ++i) {
        double& u = P.c[(size_t)(s + i + j * q)];
        double& w = P.c[(size_t)(s + j + i * q)];
        u = w = u / 2 + w / 2;
      }
    s += q * q;
  }
}

double spectralNorm(const Problem& P) {
  std::vector<double> v((size_t)P.n), w((size_t)P.m);
  // Entries between 0.5 and 1.5, the same on every run, so the estimate is reproducible.
  for (int64_t j = 0; j < P.n; ++j) v[(size_t)j] = 1 + 0.5 * sin((double)j);
  double sigma = 0;
  for (int step = 0; step < 8; ++step) {
    const double nv = norm2(v.data(), P.n);
    // Written negated so that a NaN norm returns 0 as well, not just a zero vector.
    if (!(nv > 0)) return 0;
    for (double& t : v) t /= nv;
    P.timesA(v.data(), w.data());
    P.timesAt(w.data(), v.data());
    // v was a unit vector and is now A'*A*v, whose norm approaches the square of the singular
    // value; hence the root. For A = diag(3, 1) and v = (1, 0) the norm is 9 and next is 3.
    const double next = sqrt(norm2(v.data(), P.n));
    if (fabs(next - sigma) <= 1e-2 * next) return next;
    sigma = next;
  }
  return sigma;
}

std::vector<int64_t> dependentRows(const Problem& P, double tol, std::vector<double>& certificate) {
  const int64_t m = P.m;
  certificate.clear();
  // G = A*A' (lower triangle, then mirrored)
  std::vector<double> G((size_t)(m * m), 0);
  if (P.nd > 0) linalg::syrkLower(m, P.nd, 1, P.A.data(), m, 0, G.data(), m);
  // f starts at e and the row indices ascend, so each product lands on or below the diagonal.
  for (int64_t j = 0; j + 1 < (int64_t)P.sp.size(); ++j)
    for (int64_t e = P.sp[(size_t)j]; e < P.sp[(size_t)(j + 1)]; ++e)
      for (int64_t f = e; f < P.sp[(size_t)(j + 1)]; ++f)
        G[(size_t)(P.si[(size_t)f] + P.si[(size_t)e] * m)] += P.sx[(size_t)e] * P.sx[(size_t)f];
  for (int64_t j = 0; j < m; ++j)
    for (int64_t i = 0; i < j; ++i) G[(size_t)(i + j * m)] = G[(size_t)(j + i * m)];
  // Pivoted Cholesky: at each step the row with the largest remaining
  // diagonal; a pivot below 1e-13 of the largest diagonal ends it.
  std::vector<double> F(G);
  // Pivoting permutes this list only. F keeps the original row positions and is read through
  // order, while G stays unfactored for the residuals below.
  std::vector<int64_t> order((size_t)m);
  for (int64_t i = 0; i < m; ++i) order[(size_t)i] = i;
  double top = 0;
  for (int64_t i = 0; i < m; ++i) top = fmax(top, G[(size_t)(i + i * m)]);
  int64_t rank = 0;
  auto at = [&](int64_t i, int64_t j) -> double& { return F[(size_t)(i + j * m)]; };
  for (; rank < m; ++rank) {
    int64_t best = rank;
    for (int64_t k = rank + 1; k < m; ++k)
      if (at(order[(size_t)k], order[(size_t)k]) > at(order[(size_t)best], order[(size_t)best]))
        best = k;
    std::swap(order[(size_t)rank], order[(size_t)best]);
    const int64_t p = order[(size_t)rank];
    const double d = at(p, p);
    // The negated test also stops on NaN, and on A = 0, where top and d are both 0, the rank is 0
    // and every row counts as dependent.
    if (!(d > 1e-13 * top)) break;
    const double l = sqrt(d);
    at(p, p) = l;
    for (int64_t k = rank + 1; k < m; ++k) at(order[(size_t)k], p) /= l;
    for (int64_t k = rank + 1; k < m; ++k) {
      const int64_t r = order[(size_t)k];
      const double t = at(r, p);
      for (int64_t h = k; h < m; ++h) {
        const int64_t u = order[(size_t)h];
        at(u, r) -= at(u, p) * t;
        // Both triangles are kept current, because a later swap decides which of (u, r) and (r, u)
        // is read as the factor's entry.
        if (u != r) at(r, u) = at(u, r);
      }
    }
  }
  // order itself must stay in pivot order for the solves; just this copy is sorted.
  std::vector<int64_t> dependent(order.begin() + rank, order.end());
  std::sort(dependent.begin(), dependent.end());
  if (dependent.empty()) return dependent;
  // w = G_II \ b_I by the factor (in pivot order), then
  // r = b_D - G_DI*w: what b leaves unexplained
  std::vector<double> w((size_t)rank);
  for (int64_t k = 0; k < rank; ++k) w[(size_t)k] = P.b[(size_t)order[(size_t)k]];
  auto lower = [&](int64_t i, int64_t k) { return at(order[(size_t)i], order[(size_t)k]); };
  // Solves with the factor and then its transpose, overwriting v. Entry k of v belongs to row
  // order[k], not to row k.
  auto solveFactor = [&](std::vector<double>& v) {
    for (int64_t i = 0; i < rank; ++i) {
      double t = v[(size_t)i];
      for (int64_t k = 0; k < i; ++k) t -= lower(i, k) * v[(size_t)k];
      v[(size_t)i] = t / lower(i, i);
    }
    for (int64_t i = rank - 1; i >= 0; --i) {
      double t = v[(size_t)i];
      for (int64_t k = i + 1; k < rank; ++k) t -= lower(k, i) * v[(size_t)k];
      v[(size_t)i] = t / lower(i, i);
    }
  };
  solveFactor(w);
  // x = A_I'*w, the least-norm solution of the kept rows; a dependent row
  // agrees when its r is rounding next to its terms, |b_d| + |A_d|*|x|
  // (a measure that no scaling of rows or columns changes)
  std::vector<double> wm((size_t)m, 0), x((size_t)P.n), terms((size_t)m, 0);
  // Zeros at the dependent rows make the full product with A' equal to A_I'*w.
  for (int64_t k = 0; k < rank; ++k) wm[(size_t)order[(size_t)k]] = w[(size_t)k];
  P.timesAt(wm.data(), x.data());
  for (int64_t j = 0; j < P.nd; ++j)
    for (int64_t i = 0; i < m; ++i)
      terms[(size_t)i] += fabs(P.A[(size_t)(i + j * m)] * x[(size_t)j]);
  for (int64_t j = P.nd; j < P.n; ++j)
    for (int64_t e = P.sp[(size_t)(j - P.nd)]; e < P.sp[(size_t)(j - P.nd + 1)]; ++e)
      terms[(size_t)P.si[(size_t)e]] += fabs(P.sx[(size_t)e] * x[(size_t)j]);
  // Here nd counts the dependent rows, unlike P.nd.
  const int64_t nd = m - rank;
  std::vector<double> r((size_t)nd);
  bool agrees = true;
  // For rows (1, 0) and (2, 0) the second is the pivot. With b = (1, 2), w = 2/4 and r = 1 - 2*0.5
  // = 0, so they agree; with b = (1, 3), w = 0.75 and r = -0.5.
  for (int64_t h = 0; h < nd; ++h) {
    const int64_t d = order[(size_t)(rank + h)];
    double t = P.b[(size_t)d];
    for (int64_t k = 0; k < rank; ++k) t -= G[(size_t)(d + order[(size_t)k] * m)] * w[(size_t)k];
    r[(size_t)h] = t;
    agrees = agrees && fabs(t) <= tol * (fabs(P.b[(size_t)d]) + terms[(size_t)d]);
  }
  if (agrees) return dependent;
  // y_D = r, y_I = -G_II \ (G_ID*r), scaled to b'*y = 1
  std::vector<double> v((size_t)rank, 0);
  for (int64_t k = 0; k < rank; ++k) {
    double t = 0;
    for (int64_t h = 0; h < nd; ++h)
      t += G[(size_t)(order[(size_t)k] + order[(size_t)(rank + h)] * m)] * r[(size_t)h];
    v[(size_t)k] = t;
  }
  solveFactor(v);
  // Continuing with r = -0.5: v = 2*(-0.5)/4 = -0.25, so y = (-0.5, 0.25) and A'*y = 0.
  certificate.assign((size_t)m, 0);
  for (int64_t h = 0; h < nd; ++h) certificate[(size_t)order[(size_t)(rank + h)]] = r[(size_t)h];
  for (int64_t k = 0; k < rank; ++k) certificate[(size_t)order[(size_t)k]] = -v[(size_t)k];
  // refinement of y_I against A'*y = 0 (the normal equations square the
  // condition of A's kept rows)
  std::vector<double> t((size_t)P.n), ut((size_t)m);
  // Each step solves for the part of A*A'*y left in the kept rows and subtracts it; the entries of
  // the dependent rows stay fixed.
  for (int step = 0; step < 2; ++step) {
    P.timesAt(certificate.data(), t.data());
    P.timesA(t.data(), ut.data());
    for (int64_t k = 0; k < rank; ++k) v[(size_t)k] = ut[(size_t)order[(size_t)k]];
    solveFactor(v);
    for (int64_t k = 0; k < rank; ++k) certificate[(size_t)order[(size_t)k]] -= v[(size_t)k];
  }
  // In exact arithmetic b'*y is the sum of r's squares, hence positive when a row disagrees. In
  // the example it is 0.25, and the scaled y is (-2, 1).
  const double by = dot(P.b.data(), certificate.data(), m);
  for (double& y : certificate) y /= by;
  return dependent;
}

// The list may be unsorted or hold duplicates, but its indices must lie in 0 .. m-1.
void removeRows(Problem& P, const std::vector<int64_t>& rows) {
  const int64_t m = P.m;
  std::vector<int64_t> newIndex((size_t)m, 0);
  for (int64_t i : rows) newIndex[(size_t)i] = -1;
  int64_t k = 0;
  // 0 marks a row still to be numbered, and each entry is tested before it is overwritten. For m =
  // 4 without row 1 the map becomes 0, -1, 1, 2.
  for (int64_t i = 0; i < m; ++i)
    if (newIndex[(size_t)i] == 0) newIndex[(size_t)i] = k++;
  const int64_t mk = k;
  std::vector<double> A((size_t)(mk * P.nd));
  for (int64_t j = 0; j < P.nd; ++j)
    for (int64_t i = 0; i < m; ++i)
      if (newIndex[(size_t)i] >= 0)
        A[(size_t)(newIndex[(size_t)i] + j * mk)] = P.A[(size_t)(i + j * m)];
  P.A.swap(A);
  std::vector<int64_t> sp(1, 0), si;
  std::vector<double> sx;
  for (size_t j = 0; j + 1 < P.sp.size(); ++j) {
    for (int64_t e = P.sp[j]; e < P.sp[j + 1]; ++e)
      if (newIndex[(size_t)P.si[(size_t)e]] >= 0) {
        si.push_back(newIndex[(size_t)P.si[(size_t)e]]);
        sx.push_back(P.sx[(size_t)e]);
      }
    // Pushed for emptied columns too, so the number of columns does not change.
    sp.push_back((int64_t)si.size());
  }
  P.sp.swap(sp);
  P.si.swap(si);
  P.sx.swap(sx);
  std::vector<double> b, dr;
  for (int64_t i = 0; i < m; ++i)
    if (newIndex[(size_t)i] >= 0) {
      b.push_back(P.b[(size_t)i]);
      // An empty dr, meaning no row scales are held, stays empty.
      if (!P.dr.empty()) dr.push_back(P.dr[(size_t)i]);
    }
  P.b.swap(b);
  P.dr.swap(dr);
  P.m = mk;
}

}  // namespace conesolver
