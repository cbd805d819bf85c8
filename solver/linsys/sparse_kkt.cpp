// The quasi-definite KKT matrix, sparse. Its unknowns are the cones'
// (scaled by inv(W)' where the cone says so), v (m) and the cones' extra
// rows (e); its upper triangle holds what the cones write
// (Cone::kktBlock: their blocks and their columns of A*W' or A) and the
// regularization's diagonal: -delta on the first part, +delta on v. The
// pattern, its fill-reducing order and the factor's structure are found
// once; each factorization rewrites the values in place.
#include <math.h>
#include <string.h>

#include <algorithm>
#include <vector>

#include "solver/cones/cone_set.h"
#include "solver/linsys/linear_system.h"
#include "solver/problem.h"
#include "solver/sparse/ldl.h"

namespace conesolver {
namespace {

// Static regularization, and the pivots that dynamic regularization
// replaces (below kPivotFloor in the sign expected) and their value.
constexpr double kStatic = 1e-8;
constexpr double kPivotFloor = 1e-14;
constexpr double kPivotValue = 1e-8;
// The stabler order is taken where its factor has at most this many
// times the minimum-degree order's entries.
constexpr double kStableFill = 1.5;
// Refinement steps on the unregularized matrix in each solve.
constexpr int kRefine = 3;

class SparseKkt : public LinearSystem {
 public:
  const char* name() const override { return "sparse"; }

  bool analyse(const Problem& P, const ConeSet& K) override {
    n_ = P.n;
    m_ = P.m;
    if (P.nd != 0) return false;
    // the cones' patterns and their extra rows
    int64_t extras = 0;
    coneStart_.clear();
    std::vector<int64_t> rows, cols;
    std::vector<signed char> extraSign;
    size_t k = 0;
    for (const auto& c : K.cones()) {
      block_.clear();
      c->kktBlock(P, block_);
      coneStart_.push_back(extras);
      extras += (int64_t)block_.extra.size();
      extraSign.insert(extraSign.end(), block_.extra.begin(), block_.extra.end());
      for (size_t t = 0; t < block_.i.size(); ++t) {
        const int64_t a = global(*c, k, block_.i[t]), b = global(*c, k, block_.j[t]);
        rows.push_back(a < b ? a : b);
        cols.push_back(a < b ? b : a);
      }
      ++k;
    }
    const int64_t N = n_ + m_ + extras;
    std::vector<signed char> sign((size_t)N, -1);
    for (int64_t i = 0; i < m_; ++i) sign[(size_t)(n_ + i)] = 1;
    for (int64_t e = 0; e < extras; ++e) sign[(size_t)(n_ + m_ + e)] = extraSign[(size_t)e];
    for (int64_t i = 0; i < m_; ++i) {
      rows.push_back(n_ + i);
      cols.push_back(n_ + i);
    }
    // compressed columns, rows ascending (the diagonal last)
    const int64_t entries = (int64_t)rows.size();
    A_.n = N;
    A_.p.assign((size_t)(N + 1), 0);
    for (int64_t t = 0; t < entries; ++t) ++A_.p[(size_t)(cols[(size_t)t] + 1)];
    for (int64_t j = 0; j < N; ++j) A_.p[(size_t)(j + 1)] += A_.p[(size_t)j];
    std::vector<int64_t> next(A_.p.begin(), A_.p.end() - 1), byColumn((size_t)entries);
    for (int64_t t = 0; t < entries; ++t) byColumn[(size_t)next[(size_t)cols[(size_t)t]]++] = t;
    A_.i.assign((size_t)entries, 0);
    slot_.assign((size_t)entries, 0);
    for (int64_t j = 0; j < N; ++j) {
      const int64_t p0 = A_.p[(size_t)j], p1 = A_.p[(size_t)(j + 1)];
      std::sort(byColumn.begin() + p0, byColumn.begin() + p1,
                [&](int64_t a, int64_t b) { return rows[(size_t)a] < rows[(size_t)b]; });
      for (int64_t p = p0; p < p1; ++p) {
        const int64_t t = byColumn[(size_t)p];
        A_.i[(size_t)p] = rows[(size_t)t];
        slot_[(size_t)t] = p;
        if (p > p0 && A_.i[(size_t)p] == A_.i[(size_t)(p - 1)]) return false;
      }
      if (p1 == p0 || A_.i[(size_t)(p1 - 1)] != j) return false;
    }
    A_.x.assign((size_t)entries, 0);
    diag_.assign((size_t)N, 0);
    for (int64_t j = 0; j < N; ++j) diag_[(size_t)j] = A_.p[(size_t)(j + 1)] - 1;
    sign_ = sign;
    reg_.assign((size_t)entries, 0);
    fresh_ = true;
    // the minimum-degree order, or the stabler one where it fills in
    // little more
    if (!ldl_.analyse(A_, {})) return false;
    const std::vector<int64_t> amd = ldl_.order();
    const double fill = (double)ldl_.factorNonzeros();
    std::vector<int64_t> perm;
    stableOrder(P, K, amd, perm);
    if (!perm.empty() && ldl_.analyse(A_, perm)) {
      if ((double)ldl_.factorNonzeros() > kStableFill * fill && !ldl_.analyse(A_, amd))
        return false;
    } else if (!ldl_.analyse(A_, amd)) {
      return false;
    }
    rhs_.assign((size_t)N, 0);
    sol_.assign((size_t)N, 0);
    res_.assign((size_t)N, 0);
    return true;
  }

  double factorCost() const override {
    // a factor of nz entries over N columns: about sum(count^2) flops,
    // at least nz^2/N
    const double nz = (double)ldl_.factorNonzeros(), N = (double)A_.n;
    return N > 0 ? 2 * nz * nz / N : 0;
  }

  bool factor(const Problem& P, const ConeSet& K, double shift, bool* weak) override {
    int64_t t = 0;
    for (const auto& c : K.cones()) {
      block_.clear();
      c->kktBlock(P, block_);
      for (double v : block_.x) A_.x[(size_t)slot_[(size_t)t++]] = v;
    }
    reg_ = A_.x;
    // (the first factorization, W = I, without v's regularization: a row
    // of A that depends on others shows as a corrected pivot there)
    const double delta = fmax(kStatic, shift), dv = fresh_ ? shift : delta;
    fresh_ = false;
    for (int64_t j = 0; j < A_.n; ++j) {
      double& d = reg_[(size_t)diag_[(size_t)j]];
      if (!isfinite(d)) return false;
      // (the extra rows' pivots are +-1 already)
      if (j < n_)
        d -= delta;
      else if (j < n_ + m_)
        d += dv;
    }
    for (double v : reg_)
      if (!isfinite(v)) return false;
    int64_t corrected = 0;
    if (!ldl_.factor(reg_.data(), sign_.data(), kPivotFloor, kPivotValue, &corrected)) return false;
    *weak = corrected > 0;
    return true;
  }

  void solve(const Problem& P, const ConeSet& K, const double* r, const double* s, const double* g,
             double* u, double* v) override {
    const int64_t N = A_.n;
    double* b = rhs_.data();
    double* x = sol_.data();
    double* e = res_.data();
    for (const auto& c : K.cones()) c->kktRight(r + c->offset(), b + c->offset());
    P.timesA(s, b + n_);
    for (int64_t i = 0; i < m_; ++i) b[n_ + i] = g[i] - b[n_ + i];
    for (int64_t j = n_ + m_; j < N; ++j) b[j] = 0;
    memcpy(x, b, (size_t)N * sizeof(double));
    ldl_.solve(x);
    // refinement on the matrix without regularization
    double bnorm = 0;
    for (int64_t j = 0; j < N; ++j) bnorm = fmax(bnorm, fabs(b[j]));
    double was = INFINITY;
    for (int step = 0; step < kRefine; ++step) {
      residual(b, x, e);
      double enorm = 0;
      for (int64_t j = 0; j < N; ++j) enorm = fmax(enorm, fabs(e[j]));
      if (!(enorm > 1e-15 * bnorm) || !(enorm < was / 2)) break;
      was = enorm;
      ldl_.solve(e);
      for (int64_t j = 0; j < N; ++j) x[j] += e[j];
    }
    for (const auto& c : K.cones()) c->kktBack(x + c->offset(), u + c->offset());
    for (int64_t j = 0; j < n_; ++j) u[j] += s[j];
    for (int64_t i = 0; i < m_; ++i) v[i] = x[n_ + i];
  }

 private:
  // The matrix's index of a cone's index (KktBlock).
  int64_t global(const Cone& c, size_t k, int64_t local) const {
    if (local < 0) return n_ + (-1 - local);
    return local < c.size() ? c.offset() + local : n_ + m_ + coneStart_[k] + (local - c.size());
  }

  // The minimum-degree order amd kept close to the normal equations' where
  // they are accurate: each row of A (v's pivot) after the cone entries in
  // it, so that its pivot holds their weight and not the regularization
  // alone, and each free variable after its rows; entries that meet many
  // others stay where amd puts them.
  void stableOrder(const Problem& P, const ConeSet& K, const std::vector<int64_t>& amd,
                   std::vector<int64_t>& perm) const {
    perm.clear();
    if ((int64_t)amd.size() != A_.n) return;
    // (entries that meet many others stay where the order puts them: late)
    std::vector<int64_t> degree((size_t)A_.n, 0);
    for (int64_t j = 0; j < A_.n; ++j)
      for (int64_t p = A_.p[(size_t)j]; p < A_.p[(size_t)(j + 1)] - 1; ++p) {
        ++degree[(size_t)j];
        ++degree[(size_t)A_.i[(size_t)p]];
      }
    const double many = fmax(16, 10 * sqrt((double)A_.n));
    std::vector<char> isFree((size_t)n_, 0), placed((size_t)A_.n, 0);
    for (int64_t j = 0; j < n_; ++j) isFree[(size_t)j] = (double)degree[(size_t)j] > many;
    for (const auto& c : K.cones())
      if (c->isFree())
        for (int64_t j = c->offset(); j < c->offset() + c->size(); ++j) isFree[(size_t)j] = 1;
    perm.reserve((size_t)A_.n);
    auto place = [&](int64_t k) {
      if (!placed[(size_t)k]) {
        placed[(size_t)k] = 1;
        perm.push_back(k);
      }
    };
    auto placeRow = [&](int64_t i) {
      const int64_t col = n_ + i;
      if (placed[(size_t)col]) return;
      for (int64_t p = A_.p[(size_t)col]; p < A_.p[(size_t)(col + 1)] - 1; ++p) {
        const int64_t j = A_.i[(size_t)p];
        if (!isFree[(size_t)j]) place(j);
      }
      place(col);
    };
    for (int64_t k : amd) {
      if (k >= n_ && k < n_ + m_) {
        placeRow(k - n_);
      } else if (k < n_ && isFree[(size_t)k] && (double)degree[(size_t)k] <= many) {
        for (int64_t e = P.sp[(size_t)k]; e < P.sp[(size_t)(k + 1)]; ++e) placeRow(P.si[(size_t)e]);
        place(k);
      } else {
        place(k);
      }
    }
  }

  // e = b - M*x for the unregularized matrix M (its upper triangle A_).
  void residual(const double* b, const double* x, double* e) const {
    const int64_t N = A_.n;
    for (int64_t j = 0; j < N; ++j) e[j] = b[j];
    for (int64_t j = 0; j < N; ++j) {
      const int64_t p1 = A_.p[(size_t)(j + 1)] - 1;  // the diagonal
      double t = e[j] - A_.x[(size_t)p1] * x[j];
      const double xj = x[j];
      for (int64_t p = A_.p[(size_t)j]; p < p1; ++p) {
        const int64_t i = A_.i[(size_t)p];
        const double a = A_.x[(size_t)p];
        t -= a * x[i];
        e[i] -= a * xj;
      }
      e[j] = t;
    }
  }

  int64_t n_ = 0, m_ = 0;
  bool fresh_ = false;
  sparse::Upper A_;
  sparse::Ldl ldl_;
  KktBlock block_;
  std::vector<int64_t> coneStart_, slot_, diag_;
  std::vector<signed char> sign_;
  std::vector<double> reg_, rhs_, sol_, res_;
};

}  // namespace

std::unique_ptr<LinearSystem> makeSparseKkt() {
  return std::unique_ptr<LinearSystem>(new SparseKkt());
}

}  // namespace conesolver
