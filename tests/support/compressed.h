// Compressed-column arrays at the substitute host's index width, built from
// dense values or from entries in storage order: the one conversion that
// the unit tests, the case tables, the fuzzers and the benchmarks share.
#ifndef CONEKERNELS_TESTS_COMPRESSED_H
#define CONEKERNELS_TESTS_COMPRESSED_H

#include <stdint.h>

#include <vector>

#include "subhost/subhost.h"

namespace compressed {

struct Columns {
  int64_t m = 0;
  int64_t n = 0;
  std::vector<mwIndex> jc{0};  // n + 1 column starts
  std::vector<mwIndex> ir;
  std::vector<double> pr;
};

// Appends the columns of the dense m x count matrix d (column-major),
// storing its nonzero entries; c.m must be m.
inline void appendDense(Columns& c, const double* d, int64_t count) {
  for (int64_t j = 0; j < count; ++j) {
    for (int64_t i = 0; i < c.m; ++i) {
      const double v = d[i + j * c.m];
      if (v == 0.0) continue;
      c.ir.push_back((mwIndex)i);
      c.pr.push_back(v);
    }
    c.jc.push_back((mwIndex)c.ir.size());
  }
  c.n += count;
}

// The nonzero entries of the dense m x n matrix d.
inline Columns fromDense(const double* d, int64_t m, int64_t n) {
  Columns c;
  c.m = m;
  appendDense(c, d, n);
  return c;
}

inline Columns fromDense(const std::vector<double>& d, int64_t m, int64_t n) {
  return fromDense(d.data(), m, n);
}

struct Entry {
  int64_t row;  // zero-based
  int64_t col;
  double value;
};

// One stored entry for each of the given ones, zeros included; they must
// come in storage order (by column, then by row).
inline Columns fromEntries(int64_t m, int64_t n, const std::vector<Entry>& entries) {
  Columns c;
  c.m = m;
  c.n = n;
  c.jc.assign((size_t)n + 1, 0);
  for (const Entry& e : entries) {
    c.ir.push_back((mwIndex)e.row);
    c.pr.push_back(e.value);
    c.jc[(size_t)e.col + 1] += 1;
  }
  for (int64_t j = 0; j < n; ++j) c.jc[(size_t)j + 1] += c.jc[(size_t)j];
  return c;
}

// The array in the substitute host, its arrays as they are; the caller
// destroys it.
inline mxArray* make(const Columns& c, subhost::ClassId cls = subhost::ClassId::Double,
                     bool complex = false) {
  return subhost::makeSparse((size_t)c.m, (size_t)c.n, c.jc, c.ir, c.pr, cls, complex);
}

// The dense m x n values as a dense array, or as the sparse array of their
// nonzero entries.
inline mxArray* stored(size_t m, size_t n, const std::vector<double>& values, bool sparse) {
  if (!sparse) return subhost::makeDense(m, n, values);
  return make(fromDense(values, (int64_t)m, (int64_t)n));
}

}  // namespace compressed

#endif
