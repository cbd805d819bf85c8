// Cone-block helpers for the reference computations of the tests.
#ifndef CONEKERNELS_TESTS_CONES_H
#define CONEKERNELS_TESTS_CONES_H

#include <math.h>

#include <random>
#include <utility>
#include <vector>

namespace cones {

// Appends one block of size n strictly inside the cone: the n - 1 trailing
// entries uniform in [-1, 1), the first |x1| + gap + spread*(u + 1) with u
// uniform in [-1, 1).
inline void appendInteriorBlock(std::mt19937& rng, int n, double gap, double spread,
                                std::vector<double>& v) {
  std::uniform_real_distribution<double> u(-1.0, 1.0);
  std::vector<double> tail;
  double norm = 0;
  for (int i = 1; i < n; ++i) {
    tail.push_back(u(rng));
    norm += tail.back() * tail.back();
  }
  v.push_back(sqrt(norm) + gap + spread * (u(rng) + 1.0));
  v.insert(v.end(), tail.begin(), tail.end());
}

// The n x n arrow matrix L(v), row-major.
inline std::vector<double> arrowMatrix(const double* v, int n) {
  std::vector<double> L((size_t)(n * n), 0.0);
  for (int i = 0; i < n; ++i) L[(size_t)(i * n + i)] = v[0];
  for (int i = 1; i < n; ++i) L[(size_t)i] = L[(size_t)(i * n)] = v[i];
  return L;
}

// inv(L) * B for the n x n matrix L and the n x cols matrix B, both
// row-major, by Gauss-Jordan elimination with partial pivoting.
inline std::vector<double> solveRowMajor(std::vector<double> L, std::vector<double> B, int n,
                                         int cols) {
  for (int c = 0; c < n; ++c) {
    int piv = c;
    for (int r = c + 1; r < n; ++r)
      if (fabs(L[(size_t)(r * n + c)]) > fabs(L[(size_t)(piv * n + c)])) piv = r;
    for (int j = 0; j < n; ++j) std::swap(L[(size_t)(c * n + j)], L[(size_t)(piv * n + j)]);
    for (int j = 0; j < cols; ++j)
      std::swap(B[(size_t)(c * cols + j)], B[(size_t)(piv * cols + j)]);
    double d = L[(size_t)(c * n + c)];
    for (int j = 0; j < n; ++j) L[(size_t)(c * n + j)] /= d;
    for (int j = 0; j < cols; ++j) B[(size_t)(c * cols + j)] /= d;
    for (int r = 0; r < n; ++r) {
      if (r == c) continue;
      double f = L[(size_t)(r * n + c)];
      for (int j = 0; j < n; ++j) L[(size_t)(r * n + j)] -= f * L[(size_t)(c * n + j)];
      for (int j = 0; j < cols; ++j) B[(size_t)(r * cols + j)] -= f * B[(size_t)(c * cols + j)];
    }
  }
  return B;
}

}  // namespace cones

#endif
