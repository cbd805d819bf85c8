// The normal equations on full storage.
#include <math.h>
#include <string.h>

#include <vector>

#include "solver/cones/cone_set.h"
#include "solver/dense/linalg.h"
#include "solver/linsys/linear_system.h"
#include "solver/problem.h"

namespace conesolver {
namespace {

class DenseNormal : public LinearSystem {
 public:
  const char* name() const override { return "dense"; }

  // Sizes every buffer here, so factor and solve only overwrite them. With m = 300 and nd = 1000
  // the cost is 9e7 for the product plus 9e6 for Cholesky.
  bool analyse(const Problem& P, const ConeSet&) override {
    L_.assign((size_t)(P.m * P.m), 0);
    AW_.assign((size_t)(P.m * P.nd), 0);
    diag_.assign((size_t)P.m, 0);
    h_.assign((size_t)P.n, 0);
    const double m = (double)P.m;
    cost_ = m * m * (double)P.nd + m * m * m / 3;
    return true;
  }

  double factorCost() const override { return cost_; }

  bool factor(const Problem& P, const ConeSet& K, double shift, bool* weak) override {
    const int64_t m = P.m;
    double* L = L_.data();
    // AW_ receives the scaled columns of A below nd; cones without dense columns add straight into
    // L further down.
    for (const auto& c : K.cones())
      if (c->denseColumns() && c->offset() < P.nd)
        c->timesWt(P.A.data() + c->offset() * m, m, m, AW_.data() + c->offset() * m, m);
    // With no dense columns L must still be cleared, because addNormal adds to it and it holds the
    // previous factor.
    if (P.nd > 0)
      linalg::syrkLower(m, P.nd, 1, AW_.data(), m, 0, L, m);
    else
      for (int64_t i = 0; i < m * m; ++i) L[i] = 0;
    for (const auto& c : K.cones())
      if (!c->denseColumns()) c->addNormal(P, L);
    double top = 0;
    for (int64_t i = 0; i < m; ++i) top = fmax(top, L[i + i * m]);
    for (int64_t i = 0; i < m; ++i) {
      L[i + i * m] += shift * top;
      // Saved after the shift and before Cholesky overwrites L, for the pivot test below.
      diag_[(size_t)i] = L[i + i * m];
    }
    for (int64_t i = 0; i < m; ++i)
      if (!isfinite(diag_[(size_t)i])) return false;
    if (!linalg::choleskyLower(L, m, m)) return false;
    *weak = false;
    for (int64_t i = 0; i < m; ++i) {
      const double l = L[i + i * m];
      if (!(l > 0) || !isfinite(l)) return false;
      // l*l is what elimination left of the diagonal entry: from 4, a pivot l = 1e-7 leaves 1e-14,
      // below 4e-13, so the matrix counts as weak but still factored.
      if (l * l <= 1e-13 * diag_[(size_t)i]) *weak = true;
    }
    return true;
  }

  void solve(const Problem& P, const ConeSet& K, const double* r, const double* s, const double* g,
             double* u, double* v) override {
    const int64_t m = P.m;
    // h = W'*W*r - s, u = W'*W*A'*v - h
    double* h = h_.data();
    K.apply(Product::W2, r, h);
    for (int64_t j = 0; j < P.n; ++j) h[j] -= s[j];
    // v becomes A*h + g, the right side, and the two triangular solves then turn it into the
    // solution in place.
    P.timesA(h, v);
    for (int64_t i = 0; i < m; ++i) v[i] += g[i];
    linalg::solveLower(false, L_.data(), m, m, v, 1, m);
    linalg::solveLower(true, L_.data(), m, m, v, 1, m);
    P.timesAt(v, u);
    K.apply(Product::W2, u, u);
    for (int64_t j = 0; j < P.n; ++j) u[j] -= h[j];
  }

 private:
  std::vector<double> L_, AW_, diag_, h_;
  double cost_ = 0;
};

}  // namespace

std::unique_ptr<LinearSystem> makeDenseNormal() {
  return std::unique_ptr<LinearSystem>(new DenseNormal());
}

}  // namespace conesolver
