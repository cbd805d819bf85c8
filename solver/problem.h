// The problem as the method works on it: min c'*x, A*x = b, x in K, with
// A's columns before the semidefinite blocks held densely and the blocks'
// columns compressed (their rows are sparse in the problems that have
// them). Everything here is in the method's working units (presolved and
// equilibrated); the scales map back.
#ifndef CONEKERNELS_SOLVER_PROBLEM_H
#define CONEKERNELS_SOLVER_PROBLEM_H

#include <stdint.h>

#include <vector>

namespace conesolver {

struct Problem {
  int64_t m = 0, n = 0;
  int64_t nd = 0;            // columns held densely: 0 .. nd-1
  std::vector<double> A;     // m x nd, column-major
  std::vector<int64_t> sp;   // n - nd + 1 starts of the compressed columns nd .. n-1
  std::vector<int64_t> si;   // their row indices, ascending in a column
  std::vector<double> sx;    // and values
  std::vector<double> b, c;  // m and n entries
  std::vector<double> dr;    // row scales: the given A is diag(1./dr)*A*diag(1./ds)
  std::vector<double> ds;    // column scales
  // b and c scaled to unit norm besides: the working b is bscale*dr.*b,
  // the working c cscale*ds.*c
  double bscale = 1, cscale = 1;
  int64_t threads = 0;  // opts.threads, for the parts that run threads of their own

  // y = A*u (m entries) and u = A'*y (n entries).
  void timesA(const double* u, double* y) const;
  void timesAt(const double* y, double* u) const;
};

// Dot product and norm in one fixed order.
double dot(const double* u, const double* v, int64_t n);
double norm2(const double* u, int64_t n);

}  // namespace conesolver

#endif
