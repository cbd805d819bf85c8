// A sparse LDL' factorization of a symmetric quasi-definite matrix, with
// a fill-reducing order: the pattern analysed once, the values factored
// as often as the caller asks into storage kept between calls.
#ifndef CONEKERNELS_SOLVER_SPARSE_LDL_H
#define CONEKERNELS_SOLVER_SPARSE_LDL_H

#include <stdint.h>

#include <vector>

namespace conesolver {
namespace sparse {

// The upper triangle of a symmetric n x n matrix by columns: the entries
// of column j are i[p[j]] .. i[p[j+1]-1] (rows <= j, ascending, the
// diagonal present and last) with values x.
struct Upper {
  int64_t n = 0;
  std::vector<int64_t> p, i;
  std::vector<double> x;
};

// An approximate-minimum-degree order of the pattern: perm[k] is the
// original index placed k-th. perm is left empty when the order's
// workspace could not be allocated.
void minimumDegreeOrder(const Upper& a, std::vector<int64_t>& perm);

class Ldl {
 public:
  // The elimination tree and the factor's column counts for a's pattern
  // in the order perm (empty perm: a minimum-degree order is found).
  // false when the factor's size would overflow or not fit in memory
  // (and when a's pattern or perm is malformed).
  bool analyse(const Upper& a, const std::vector<int64_t>& perm);
  // Factors values laid out as a.x of the analysed pattern. sign[j] (+1 or
  // -1, original indices) is the sign pivot j must have: a pivot d with
  // sign*d < eps is replaced by sign*delta (dynamic regularization),
  // counted in *corrected. false on a non-finite pivot (and before a
  // successful analyse). A null sign corrects no pivot.
  bool factor(const double* x, const signed char* sign, double eps, double delta,
              int64_t* corrected);
  // b = inv(L*D*L')*b in place, in the original indices. Uses a workspace
  // of the object: one solve at a time per object.
  void solve(double* b) const;
  int64_t factorNonzeros() const;
  const std::vector<int64_t>& order() const;
  // The pivots D in the factor's order (after any correction).
  const std::vector<double>& pivots() const { return d_; }

 private:
  int64_t n_ = 0;
  std::vector<int64_t> perm_;    // perm_[k]: the original index of pivot k
  std::vector<int64_t> parent_;  // elimination tree, -1 at a root
  // The permuted upper triangle: the entries of column k are rows cRow_[q]
  // with values x[cSource_[q]], for q in cStart_[k] .. cStart_[k+1]-1.
  std::vector<int64_t> cStart_, cRow_, cSource_;
  // L by columns (unit diagonal not stored), column j's rows ascending.
  std::vector<int64_t> lStart_, lRow_;
  std::vector<double> lValue_, d_;
  // Factor's workspace: the row being formed, its pattern, marks, fill.
  std::vector<double> y_;
  std::vector<int64_t> pattern_, mark_, fill_;
  mutable std::vector<double> work_;  // solve's permuted right-hand side
  bool analysed_ = false, factored_ = false;
};

}  // namespace sparse
}  // namespace conesolver

#endif
