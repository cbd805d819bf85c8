// The benchmark workloads: deterministic data from a seed, so that every
// program of bench/ (and the peer script, through the peer library) runs on
// the same numbers.
#ifndef CONEKERNELS_BENCH_WORKLOADS_H
#define CONEKERNELS_BENCH_WORKLOADS_H

#include <math.h>
#include <stdint.h>
#include <string.h>

#include <vector>

#include "host/mexhost.h"
#include "tests/support/compressed.h"

namespace workloads {

// splitmix64: fixed output for a given seed on every platform.
struct Random {
  uint64_t state;
  explicit Random(uint64_t seed) : state(seed) {}
  uint64_t next() {
    uint64_t z = (state += 0x9e3779b97f4a7c15ULL);
    z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ULL;
    z = (z ^ (z >> 27)) * 0x94d049bb133111ebULL;
    return z ^ (z >> 31);
  }
  double uniform() { return (double)(next() >> 11) * (1.0 / 9007199254740992.0); }  // [0, 1)
  double symmetric() { return 2.0 * uniform() - 1.0; }                              // [-1, 1)
};

// blocks blocks of size each: x strictly inside the cone (x0 above the norm
// of x1 by at least 0.5), so that every L(x_k) is invertible; v in [-1, 1).
struct ConeWorkload {
  std::vector<double> blk;
  std::vector<double> x;
  std::vector<double> v;
};

inline std::vector<double> interiorCone(Random& rng, int64_t blocks, int32_t size) {
  std::vector<double> c((size_t)(blocks * size));
  for (int64_t k = 0; k < blocks; ++k) {
    double* b = c.data() + k * size;
    double norm = 0.0;
    for (int32_t i = 1; i < size; ++i) {
      b[i] = rng.symmetric();
      norm += b[i] * b[i];
    }
    b[0] = sqrt(norm) + 0.5 + rng.uniform();
  }
  return c;
}

inline ConeWorkload coneWorkload(int64_t blocks, int32_t size, uint64_t seed) {
  Random rng(seed);
  ConeWorkload w;
  w.blk.assign((size_t)blocks, (double)size);
  w.x = interiorCone(rng, blocks, size);
  w.v.resize(w.x.size());
  for (double& e : w.v) e = rng.symmetric();
  return w;
}

// Compressed columns at the substitute host's index width.
typedef compressed::Columns Sparse;

// neqmat: A is m x (p*size), dense (every entry random) or sparse (three
// random entries per column); AAT holds A_k*A_k' for every block, side by
// side, dense or sparse like A; x and z strictly inside the cone.
struct NormalWorkload {
  int64_t m = 0;
  int64_t p = 0;
  int32_t size = 0;
  bool sparse = false;
  std::vector<double> blk;
  std::vector<double> A;    // m x n, column-major (zeros kept)
  std::vector<double> AAT;  // m x (m*p), column-major; dense workloads only
  Sparse sparseA;           // sparse workloads only
  Sparse sparseAAT;
  std::vector<double> x;
  std::vector<double> z;
};

inline NormalWorkload normalWorkload(int64_t m, int64_t p, int32_t size, bool sparse,
                                     uint64_t seed) {
  Random rng(seed);
  NormalWorkload w;
  w.m = m;
  w.p = p;
  w.size = size;
  w.sparse = sparse;
  const int64_t n = p * size;
  w.blk.assign((size_t)p, (double)size);
  w.A.assign((size_t)(m * n), 0.0);
  for (int64_t j = 0; j < n; ++j) {
    double* column = w.A.data() + j * m;
    if (sparse) {
      for (int e = 0; e < 3; ++e) column[rng.next() % (uint64_t)m] = rng.symmetric();
    } else {
      for (int64_t i = 0; i < m; ++i) column[i] = rng.symmetric();
    }
  }
  // AAT_k = A_k * A_k', block by block, over the rows each column holds.
  if (sparse) {
    w.sparseA = compressed::fromDense(w.A, m, n);
    w.sparseAAT.m = m;
  } else {
    w.AAT.assign((size_t)(m * m * p), 0.0);
  }
  std::vector<double> g;
  std::vector<int64_t> rows;
  for (int64_t k = 0; k < p; ++k) {
    g.assign((size_t)(m * m), 0.0);
    for (int32_t c = 0; c < size; ++c) {
      const double* a = w.A.data() + (k * size + c) * m;
      rows.clear();
      for (int64_t i = 0; i < m; ++i)
        if (a[i] != 0.0) rows.push_back(i);
      for (int64_t j : rows)
        for (int64_t i : rows) g[(size_t)(i + j * m)] += a[i] * a[j];
    }
    if (sparse) {
      compressed::appendDense(w.sparseAAT, g.data(), m);
    } else {
      memcpy(w.AAT.data() + k * m * m, g.data(), g.size() * sizeof(double));
    }
  }
  w.x = interiorCone(rng, p, size);
  w.z = interiorCone(rng, p, size);
  return w;
}

// Block-diagonal test matrices in blocks of size: A random, Evsum(i, j) =
// l_i + l_j with l in [1, 2), Q random. Every entry of every block is
// stored.
struct BlockDiagonalWorkload {
  int64_t n = 0;
  std::vector<double> blk;
  Sparse A;
  Sparse Q;
  Sparse E;
};

inline Sparse fullBlocks(const std::vector<std::vector<double>>& blocks, int32_t size) {
  const int64_t count = (int64_t)blocks.size();
  std::vector<compressed::Entry> entries;
  for (int64_t k = 0; k < count; ++k)
    for (int32_t c = 0; c < size; ++c)
      for (int32_t r = 0; r < size; ++r)
        entries.push_back({k * size + r, k * size + c, blocks[(size_t)k][(size_t)(r + c * size)]});
  return compressed::fromEntries(count * size, count * size, entries);
}

inline BlockDiagonalWorkload blockDiagonalWorkload(int64_t blocks, int32_t size, uint64_t seed) {
  Random rng(seed);
  BlockDiagonalWorkload w;
  w.n = blocks * size;
  w.blk.assign((size_t)blocks, (double)size);
  std::vector<std::vector<double>> a((size_t)blocks), q((size_t)blocks), e((size_t)blocks);
  const size_t count = (size_t)size * (size_t)size;
  std::vector<double> lambda((size_t)size);
  for (int64_t k = 0; k < blocks; ++k) {
    a[(size_t)k].resize(count);
    q[(size_t)k].resize(count);
    e[(size_t)k].resize(count);
    for (double& v : a[(size_t)k]) v = rng.symmetric();
    for (double& v : q[(size_t)k]) v = rng.symmetric();
    for (double& l : lambda) l = 1.0 + rng.uniform();
    for (int32_t c = 0; c < size; ++c)
      for (int32_t r = 0; r < size; ++r)
        e[(size_t)k][(size_t)(r + c * size)] = lambda[(size_t)r] + lambda[(size_t)c];
  }
  w.A = fullBlocks(a, size);
  w.Q = fullBlocks(q, size);
  w.E = fullBlocks(e, size);
  return w;
}

// Dense n x n: A random, Evsum(i, j) = l_i + l_j.
struct DenseQuotientWorkload {
  int64_t n = 0;
  std::vector<double> A;
  std::vector<double> E;
};

inline DenseQuotientWorkload denseQuotientWorkload(int64_t n, uint64_t seed) {
  Random rng(seed);
  DenseQuotientWorkload w;
  w.n = n;
  w.A.resize((size_t)(n * n));
  w.E.resize((size_t)(n * n));
  for (double& v : w.A) v = rng.symmetric();
  std::vector<double> lambda((size_t)n);
  for (double& l : lambda) l = 1.0 + rng.uniform();
  for (int64_t c = 0; c < n; ++c)
    for (int64_t r = 0; r < n; ++r)
      w.E[(size_t)(r + c * n)] = lambda[(size_t)r] + lambda[(size_t)c];
  return w;
}

}  // namespace workloads

#endif
