// The semidefinite blocks' part of the normal matrix: over the blocks,
// M(i, j) += trace(A_i*G*A_j*G), G = R*R' the block's scaling point and
// A_i the (symmetric) block of row i, on the lower triangle of M.
//
// The pattern decides once per solve how each pair of rows is summed, by
// the density of each row's matrix and measured costs (constants in the
// .cpp): dense rows by products with G, G*A_i*G for a chunk of them and
// then one product with all their rows (BLAS-3), their pairs with sparse
// rows by the sparse row's entries against those columns; among the rest,
// ordered by entries, the earlier row i of each pair either forms
// G*A_i*G (by rank-one updates from its entries, or by a product) and
// takes every later row's entries against it, or sums the entries of both
// rows against G's directly. Threads take rows from a counter; every
// entry of M gets its block's term from one thread in one fixed order,
// so the bits do not depend on the number of threads.
#ifndef CONEKERNELS_SOLVER_CONES_SEMIDEFINITE_SCHUR_H
#define CONEKERNELS_SOLVER_CONES_SEMIDEFINITE_SCHUR_H

#include <stdint.h>

#include <vector>

namespace conesolver {

struct Problem;

class SemidefiniteSchur {
 public:
  // The rows' entries in the blocks of the given orders, whose first
  // column is `first` among P's compressed ones; threads as opts.threads.
  void analyse(const Problem& P, int64_t first, const std::vector<int64_t>& orders,
               int64_t threads);
  // M += the blocks' part, G the blocks' matrices one after the other.
  void add(const double* G, double* M) const;

  // How the leading rows are summed, for the tests and the verbose line.
  struct Counts {
    int64_t dense = 0, rankOne = 0, product = 0, entries = 0;
  };
  Counts counts() const;

  enum class Way : char { Entries, RankOne, Product };

 private:
  struct Block {
    int64_t q = 0, s = 0;        // order, first entry in G
    std::vector<int64_t> start;  // row i's entries: start[i] .. start[i+1]-1
    std::vector<int64_t> pos;    // their place in the block (column order)
    std::vector<double> val;
    std::vector<int64_t> ustart;  // the entries on and above the diagonal
    std::vector<int64_t> up, ur;  // (row, column) in the block
    std::vector<double> uw;       // value, half of it on the diagonal
    std::vector<int64_t> dense;   // dense rows, ascending
    std::vector<double> Ad;       // their matrices, q^2 x dense.size()
    std::vector<int64_t> order;   // the other rows with entries, most first
    std::vector<Way> way;         // by order
  };
  void addDense(const Block& b, const double* G, double* M) const;
  void addSparse(const Block& b, const double* G, double* M) const;

  std::vector<Block> blocks_;
  int64_t m_ = 0, threads_ = 0;
  mutable std::vector<double> work_;
};

}  // namespace conesolver

#endif
