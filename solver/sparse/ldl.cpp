// The up-looking LDL': row k of L solves L(0:k-1,0:k-1)*D*l = C(0:k-1,k),
// C the permuted matrix. The rows l touches are the nodes of the
// elimination tree on the paths from C(:,k)'s rows up to k; visited from
// the leaves up, each node's column of L, filled so far with the rows
// before k, updates the rest. The analysis finds the tree and each
// column's count, so that the numeric pass writes into fixed storage.
#include "solver/sparse/ldl.h"

#include <math.h>

#include <algorithm>
#include <limits>
#include <new>
#include <stdexcept>

#include "portable/overflow.h"

namespace conesolver {
namespace sparse {

namespace {

// The pattern as the header describes it, rows within 0..j in column j.
bool wellFormed(const Upper& a) {
  const int64_t n = a.n;
  if (n < 0 || (int64_t)a.p.size() != n + 1 || a.p[0] != 0) return false;
  if (a.p[n] != (int64_t)a.i.size()) return false;
  for (int64_t j = 0; j < n; ++j) {
    if (a.p[j + 1] < a.p[j]) return false;
    for (int64_t q = a.p[j]; q < a.p[j + 1]; ++q)
      if (a.i[q] < 0 || a.i[q] > j) return false;
  }
  return true;
}

bool isPermutation(const std::vector<int64_t>& perm, int64_t n, std::vector<int64_t>& inverse) {
  if ((int64_t)perm.size() != n) return false;
  inverse.assign(n, -1);
  for (int64_t k = 0; k < n; ++k) {
    const int64_t j = perm[k];
    if (j < 0 || j >= n || inverse[j] >= 0) return false;
    inverse[j] = k;
  }
  return true;
}

}  // namespace

bool Ldl::analyse(const Upper& a, const std::vector<int64_t>& perm) {
  analysed_ = factored_ = false;
  n_ = 0;
  try {
    if (!wellFormed(a)) return false;
    const int64_t n = a.n;
    if (perm.empty() && n > 0) {
      minimumDegreeOrder(a, perm_);
      if (perm_.empty()) return false;
    } else {
      perm_ = perm;
    }
    std::vector<int64_t> inverse;
    if (!isPermutation(perm_, n, inverse)) return false;

    // C = P*A*P' by columns, upper triangle: entry (i, j) of A goes to
    // column max(inverse[i], inverse[j]).
    const int64_t entries = a.p[n];
    cStart_.assign(n + 1, 0);
    for (int64_t j = 0; j < n; ++j)
      for (int64_t q = a.p[j]; q < a.p[j + 1]; ++q)
        ++cStart_[std::max(inverse[a.i[q]], inverse[j]) + 1];
    for (int64_t k = 0; k < n; ++k) cStart_[k + 1] += cStart_[k];
    cRow_.resize(entries);
    cSource_.resize(entries);
    std::vector<int64_t> next(cStart_.begin(), cStart_.end() - 1);
    for (int64_t j = 0; j < n; ++j)
      for (int64_t q = a.p[j]; q < a.p[j + 1]; ++q) {
        const int64_t r = inverse[a.i[q]], c = inverse[j];
        const int64_t at = next[std::max(r, c)]++;
        cRow_[at] = std::min(r, c);
        cSource_[at] = q;
      }

    // The elimination tree and the count of each column of L: row k's
    // pattern is the union of the tree's paths from C(:,k)'s rows to k.
    parent_.assign(n, -1);
    mark_.assign(n, -1);
    std::vector<int64_t> count(n, 0);
    for (int64_t k = 0; k < n; ++k) {
      mark_[k] = k;
      for (int64_t q = cStart_[k]; q < cStart_[k + 1]; ++q) {
        for (int64_t i = cRow_[q]; mark_[i] != k; i = parent_[i]) {
          if (parent_[i] < 0) parent_[i] = k;
          ++count[i];
          mark_[i] = k;
        }
      }
    }
    lStart_.assign(n + 1, 0);
    for (int64_t j = 0; j < n; ++j) {
      if (count[j] > std::numeric_limits<int64_t>::max() - lStart_[j]) return false;
      lStart_[j + 1] = lStart_[j] + count[j];
    }
    const int64_t total = lStart_[n];
    int64_t bytes;
    if (mulOverflow(total, (int64_t)(sizeof(int64_t) + sizeof(double)), &bytes)) return false;
    if ((uint64_t)total > std::min(lRow_.max_size(), lValue_.max_size())) return false;
    lRow_.assign(total, 0);
    lValue_.assign(total, 0.0);
    d_.assign(n, 0.0);
    y_.assign(n, 0.0);
    pattern_.assign(n, 0);
    fill_.assign(n, 0);
    work_.assign(n, 0.0);
    n_ = n;
    analysed_ = true;
    return true;
  } catch (const std::bad_alloc&) {
  } catch (const std::length_error&) {
  }
  n_ = 0;
  perm_.clear();
  lRow_ = std::vector<int64_t>();
  lValue_ = std::vector<double>();
  return false;
}

bool Ldl::factor(const double* x, const signed char* sign, double eps, double delta,
                 int64_t* corrected) {
  factored_ = false;
  int64_t fixes = 0;
  if (corrected) *corrected = 0;
  const int64_t n = n_;
  if (!analysed_ || (n > 0 && !x)) return false;
  std::fill(y_.begin(), y_.end(), 0.0);
  std::fill(mark_.begin(), mark_.end(), -1);
  std::fill(fill_.begin(), fill_.end(), 0);
  for (int64_t k = 0; k < n; ++k) {
    // Scatter C(:,k) into y and collect row k's pattern, each path pushed
    // whole so that every node comes before its ancestors.
    mark_[k] = k;
    int64_t top = n;
    for (int64_t q = cStart_[k]; q < cStart_[k + 1]; ++q) {
      int64_t i = cRow_[q];
      y_[i] += x[cSource_[q]];
      int64_t len = 0;
      for (; mark_[i] != k; i = parent_[i]) {
        pattern_[len++] = i;
        mark_[i] = k;
      }
      while (len > 0) pattern_[--top] = pattern_[--len];
    }
    double d = y_[k];
    y_[k] = 0.0;
    for (int64_t t = top; t < n; ++t) {
      const int64_t i = pattern_[t];
      const double yi = y_[i];
      y_[i] = 0.0;
      const int64_t start = lStart_[i], end = start + fill_[i];
      for (int64_t q = start; q < end; ++q) y_[lRow_[q]] -= lValue_[q] * yi;
      const double l = yi / d_[i];
      d -= l * yi;
      lRow_[end] = k;
      lValue_[end] = l;
      ++fill_[i];
    }
    if (!isfinite(d)) {
      if (corrected) *corrected = fixes;
      return false;
    }
    if (sign) {
      const double s = sign[perm_[k]] < 0 ? -1.0 : 1.0;
      if (s * d < eps) {
        d = s * delta;
        ++fixes;
      }
    }
    d_[k] = d;
  }
  if (corrected) *corrected = fixes;
  factored_ = true;
  return true;
}

void Ldl::solve(double* b) const {
  const int64_t n = n_;
  if (n == 0 || !factored_) return;
  double* w = work_.data();
  for (int64_t k = 0; k < n; ++k) w[k] = b[perm_[k]];
  for (int64_t j = 0; j < n; ++j) {
    const double wj = w[j];
    if (wj == 0.0) continue;
    for (int64_t q = lStart_[j]; q < lStart_[j + 1]; ++q) w[lRow_[q]] -= lValue_[q] * wj;
  }
  for (int64_t k = 0; k < n; ++k) w[k] /= d_[k];
  for (int64_t j = n - 1; j >= 0; --j) {
    double s = w[j];
    for (int64_t q = lStart_[j]; q < lStart_[j + 1]; ++q) s -= lValue_[q] * w[lRow_[q]];
    w[j] = s;
  }
  for (int64_t k = 0; k < n; ++k) b[perm_[k]] = w[k];
}

int64_t Ldl::factorNonzeros() const { return n_ > 0 ? lStart_[n_] : 0; }

const std::vector<int64_t>& Ldl::order() const { return perm_; }

}  // namespace sparse
}  // namespace conesolver
