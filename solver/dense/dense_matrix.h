// Dense linear algebra on small square matrices of order n, stored in
// column order, in plain loops: products, the Cholesky factor, triangular
// solves, the symmetric eigenvalue problem and the singular value
// decomposition. The solver's own linear algebra (linalg_own.cpp) uses them.
#ifndef CONEKERNELS_SOLVER_DENSE_MATRIX_H
#define CONEKERNELS_SOLVER_DENSE_MATRIX_H

#include <float.h>
#include <math.h>
#include <stdint.h>
#include <string.h>

#include "portable/portable.h"

namespace dense {

// Loops over entries that do not depend on each other, four at a time
// where the compiler has vectors: each entry takes the same operations
// in the same order either way.

// a'*b in four partial sums (the entries i mod 4), added pairwise, then
// the last entries in order: one fixed order in every build, and four
// additions in flight instead of one.
inline double dotFour(const double* a, const double* b, int64_t n) {
  double s0 = 0, s1 = 0, s2 = 0, s3 = 0;
  int64_t i = 0;
  for (; i + 4 <= n; i += 4) {
    s0 += a[i] * b[i];
    s1 += a[i + 1] * b[i + 1];
    s2 += a[i + 2] * b[i + 2];
    s3 += a[i + 3] * b[i + 3];
  }
  double s = (s0 + s1) + (s2 + s3);
  for (; i < n; ++i) s += a[i] * b[i];
  return s;
}

// y = y + x*t (and y - x*t as y + x*(-t), which rounds alike).
inline void addScaled(double* y, const double* x, double t, int64_t n) {
  int64_t i = 0;
#if defined(CK_VECTORS)
  const CkDouble4 tv = {t, t, t, t};
  for (; i + 4 <= n; i += 4) {
    CkDouble4 a, b;
    memcpy(&a, y + i, sizeof a);
    memcpy(&b, x + i, sizeof b);
    a = a + b * tv;
    memcpy(y + i, &a, sizeof a);
  }
#endif
  for (; i < n; ++i) y[i] += x[i] * t;
}

// y = y - (v*a + p*b).
inline void subtractRankTwo(double* y, const double* v, double a, const double* p, double b,
                            int64_t n) {
  int64_t i = 0;
#if defined(CK_VECTORS)
  const CkDouble4 av = {a, a, a, a}, bv = {b, b, b, b};
  for (; i + 4 <= n; i += 4) {
    CkDouble4 yv, vv, pv;
    memcpy(&yv, y + i, sizeof yv);
    memcpy(&vv, v + i, sizeof vv);
    memcpy(&pv, p + i, sizeof pv);
    yv = yv - (vv * av + pv * bv);
    memcpy(y + i, &yv, sizeof yv);
  }
#endif
  for (; i < n; ++i) y[i] -= v[i] * a + p[i] * b;
}

// The rotation (u, w) = (c*u - s*w, s*u + c*w).
inline void rotate(double* u, double* w, double c, double s, int64_t n) {
  int64_t k = 0;
#if defined(CK_VECTORS)
  const CkDouble4 cv = {c, c, c, c}, sv = {s, s, s, s};
  for (; k + 4 <= n; k += 4) {
    CkDouble4 uv, wv;
    memcpy(&uv, u + k, sizeof uv);
    memcpy(&wv, w + k, sizeof wv);
    const CkDouble4 nw = sv * uv + cv * wv;
    uv = cv * uv - sv * wv;
    memcpy(u + k, &uv, sizeof uv);
    memcpy(w + k, &nw, sizeof nw);
  }
#endif
  for (; k < n; ++k) {
    const double t = w[k];
    w[k] = s * u[k] + c * t;
    u[k] = c * u[k] - s * t;
  }
}

// C = A*B (C apart from A and B): a column of C sixteen rows at a time,
// held in four lane groups over the whole sum, so that every entry sums
// its terms in the order of k from +0, as the plain loop below does.
[[maybe_unused]] CK_MULTIVERSION static void multiply(const double* A, const double* B, double* C,
                                                      int64_t n) {
  for (int64_t j = 0; j < n; ++j) {
    const double* b = B + j * n;
    double* c = C + j * n;
    int64_t i = 0;
#if defined(CK_VECTORS)
    for (; i + 16 <= n; i += 16) {
      CkDouble4 s0 = {0, 0, 0, 0}, s1 = s0, s2 = s0, s3 = s0;
      for (int64_t k = 0; k < n; ++k) {
        const double* a = A + k * n + i;
        CkDouble4 a0, a1, a2, a3;
        memcpy(&a0, a, sizeof a0);
        memcpy(&a1, a + 4, sizeof a1);
        memcpy(&a2, a + 8, sizeof a2);
        memcpy(&a3, a + 12, sizeof a3);
        const CkDouble4 t = {b[k], b[k], b[k], b[k]};
        s0 += a0 * t;
        s1 += a1 * t;
        s2 += a2 * t;
        s3 += a3 * t;
      }
      memcpy(c + i, &s0, sizeof s0);
      memcpy(c + i + 4, &s1, sizeof s1);
      memcpy(c + i + 8, &s2, sizeof s2);
      memcpy(c + i + 12, &s3, sizeof s3);
    }
    for (; i + 4 <= n; i += 4) {
      CkDouble4 s0 = {0, 0, 0, 0};
      for (int64_t k = 0; k < n; ++k) {
        CkDouble4 a0;
        memcpy(&a0, A + k * n + i, sizeof a0);
        const CkDouble4 t = {b[k], b[k], b[k], b[k]};
        s0 += a0 * t;
      }
      memcpy(c + i, &s0, sizeof s0);
    }
#endif
    for (; i < n; ++i) {
      double s = 0;
      for (int64_t k = 0; k < n; ++k) s += A[i + k * n] * b[k];
      c[i] = s;
    }
  }
}

// B = A'.
inline void transpose(const double* A, double* B, int64_t n) {
  for (int64_t j = 0; j < n; ++j)
    for (int64_t i = 0; i < n; ++i) B[j + i * n] = A[i + j * n];
}

// C = A'*B.
inline void multiplyAt(const double* A, const double* B, double* C, int64_t n) {
  for (int64_t j = 0; j < n; ++j) {
    const double* b = B + j * n;
    for (int64_t i = 0; i < n; ++i) {
      C[i + j * n] = dotFour(A + i * n, b, n);
    }
  }
}

// B = (A + A')/2.
inline void symmetricPart(const double* A, double* B, int64_t n) {
  for (int64_t j = 0; j < n; ++j)
    for (int64_t i = 0; i < n; ++i) B[i + j * n] = (A[i + j * n] + A[j + i * n]) / 2;
}

// A = L*L' with L lower triangular, in place (the upper triangle zeroed);
// false when a pivot is not positive.
inline bool cholesky(double* A, int64_t n) {
  for (int64_t k = 0; k < n; ++k) {
    double* ck = A + k * n;
    const double d = ck[k];
    if (!(d > 0) || !isfinite(d)) return false;
    const double l = sqrt(d);
    ck[k] = l;
    for (int64_t r = k + 1; r < n; ++r) ck[r] /= l;
    for (int64_t j = k + 1; j < n; ++j) {
      const double t = ck[j];
      if (t == 0) continue;
      addScaled(A + j * n + j, ck + j, -t, n - j);
    }
  }
  for (int64_t j = 1; j < n; ++j)
    for (int64_t i = 0; i < j; ++i) A[i + j * n] = 0;
  return true;
}

// B = L \ B, L lower triangular.
inline void solveLower(const double* L, double* B, int64_t n) {
  for (int64_t j = 0; j < n; ++j) {
    double* b = B + j * n;
    for (int64_t k = 0; k < n; ++k) {
      const double* ck = L + k * n;
      const double t = b[k] / ck[k];
      b[k] = t;
      if (t == 0) continue;
      addScaled(b + k + 1, ck + k + 1, -t, n - k - 1);
    }
  }
}

// B = L' \ B, L lower triangular.
inline void solveLowerTransposed(const double* L, double* B, int64_t n) {
  for (int64_t j = 0; j < n; ++j) {
    double* b = B + j * n;
    for (int64_t k = n - 1; k >= 0; --k) {
      const double* ck = L + k * n;
      b[k] = (b[k] - dotFour(ck + k + 1, b + k + 1, n - k - 1)) / ck[k];
    }
  }
}

// Eigenvalues d (n) of the symmetric A, and with Q its eigenvectors as
// columns (Q may be null): Householder reduction to tridiagonal form, then
// implicit QL steps with shifts. A is overwritten; work takes 2n entries.
// False when the steps do not converge.
inline bool symmetricEigen(double* A, double* d, double* Q, double* work, int64_t n) {
  double* e = work;      // subdiagonal, e[i] between i and i+1
  double* p = work + n;  // the Householder step's products
  // Column k: H = I - beta*v*v' maps A(k+1:n, k) to alpha*e_1; v is kept
  // below the subdiagonal of A and beta on its diagonal.
  for (int64_t k = 0; k + 2 < n; ++k) {
    double* v = A + k * n + k + 1;
    const int64_t len = n - k - 1;
    double tail = 0;
    for (int64_t i = 1; i < len; ++i) tail += v[i] * v[i];
    if (!(tail > 0)) {
      // nothing below the subdiagonal: no reflection (beta = 0)
      e[k] = v[0];
      d[k] = 0;
      continue;
    }
    const double norm = sqrt(tail + v[0] * v[0]);
    const double alpha = v[0] > 0 ? -norm : norm;
    v[0] -= alpha;
    const double vv = tail + v[0] * v[0];
    const double beta = 2 / vv;
    e[k] = alpha;
    d[k] = beta;
    // trailing block S = A(k+1:n, k+1:n): S = S - v*w' - w*v' with
    // w = beta*S*v - (beta^2/2)*(v'*S*v)*v; S is read from its lower part
    double* S = A + (k + 1) * n + k + 1;
    for (int64_t i = 0; i < len; ++i) p[i] = 0;
    for (int64_t j = 0; j < len; ++j) {
      const double* col = S + j * n;
      addScaled(p + j + 1, col + j + 1, v[j], len - j - 1);
      p[j] += col[j] * v[j] + dotFour(col + j + 1, v + j + 1, len - j - 1);
    }
    double pv = 0;
    for (int64_t i = 0; i < len; ++i) {
      p[i] *= beta;
      pv += p[i] * v[i];
    }
    const double h = beta * pv / 2;
    addScaled(p, v, -h, len);
    for (int64_t j = 0; j < len; ++j)
      subtractRankTwo(S + j * n + j, v + j, p[j], p + j, v[j], len - j);
  }
  if (n >= 2) e[n - 2] = A[(n - 1) + (n - 2) * n];
  e[n - 1] = 0;
  if (Q) {
    for (int64_t j = 0; j < n; ++j)
      for (int64_t i = 0; i < n; ++i) Q[i + j * n] = i == j;
    for (int64_t k = n - 3; k >= 0; --k) {
      const double beta = d[k];
      if (beta == 0) continue;
      const double* v = A + k * n + k + 1;
      const int64_t len = n - k - 1;
      for (int64_t j = k + 1; j < n; ++j) {
        double* q = Q + j * n + k + 1;
        addScaled(q, v, -(beta * dotFour(v, q, len)), len);
      }
    }
  }
  for (int64_t i = 0; i < n; ++i) d[i] = A[i + i * n];

  for (int64_t l = 0; l < n; ++l) {
    for (int iter = 0;; ++iter) {
      int64_t m = l;
      for (; m < n - 1; ++m) {
        const double dd = fabs(d[m]) + fabs(d[m + 1]);
        if (fabs(e[m]) <= DBL_EPSILON * dd) break;
      }
      if (m == l) break;
      if (iter == 60) return false;
      double g = (d[l + 1] - d[l]) / (2 * e[l]);
      double r = hypot(g, 1.0);
      g = d[m] - d[l] + e[l] / (g + copysign(r, g));
      double s = 1, c = 1, shift = 0;
      bool split = false;
      for (int64_t i = m - 1; i >= l; --i) {
        const double f = s * e[i], b = c * e[i];
        r = sqrt(f * f + g * g);
        if (!(r <= DBL_MAX) || (r == 0 && (f != 0 || g != 0))) r = hypot(f, g);
        e[i + 1] = r;
        if (r == 0) {
          d[i + 1] -= shift;
          e[m] = 0;
          split = true;
          break;
        }
        s = f / r;
        c = g / r;
        g = d[i + 1] - shift;
        r = (d[i] - g) * s + 2 * c * b;
        shift = s * r;
        d[i + 1] = g + shift;
        g = c * r - b;
        if (Q) rotate(Q + i * n, Q + (i + 1) * n, c, s, n);
      }
      if (split) continue;
      d[l] -= shift;
      e[l] = g;
      e[m] = 0;
    }
  }
  for (int64_t i = 0; i < n; ++i)
    if (!isfinite(d[i])) return false;
  return true;
}

// The smallest eigenvalue of the symmetric A (overwritten); NaN when the
// steps do not converge. work takes 3n entries.
inline double smallestEigenvalue(double* A, double* work, int64_t n) {
  double* d = work + 2 * n;
  if (!symmetricEigen(A, d, nullptr, work, n)) return NAN;
  double low = d[0];
  for (int64_t i = 1; i < n; ++i) low = fmin(low, d[i]);
  return low;
}

// M = U*diag(sigma)*V' by one-sided Jacobi rotations of M's columns: M is
// overwritten by U*diag(sigma) (sigma the norms of its columns), V (n x n)
// is set. False when the sweeps do not converge.
inline bool jacobiSvd(double* M, double* V, int64_t n) {
  for (int64_t j = 0; j < n; ++j)
    for (int64_t i = 0; i < n; ++i) V[i + j * n] = i == j;
  for (int sweep = 0; sweep < 60; ++sweep) {
    bool rotated = false;
    for (int64_t i = 0; i + 1 < n; ++i) {
      for (int64_t j = i + 1; j < n; ++j) {
        double* mi = M + i * n;
        double* mj = M + j * n;
        double a = 0, b = 0, g = 0;
        for (int64_t k = 0; k < n; ++k) {
          a += mi[k] * mi[k];
          b += mj[k] * mj[k];
          g += mi[k] * mj[k];
        }
        if (!(fabs(g) > DBL_EPSILON * sqrt(a * b))) continue;
        rotated = true;
        const double zeta = (b - a) / (2 * g);
        const double t = copysign(1.0, zeta) / (fabs(zeta) + sqrt(1 + zeta * zeta));
        const double c = 1 / sqrt(1 + t * t), s = c * t;
        auto rotate = [&](double* u, double* w) {
          for (int64_t k = 0; k < n; ++k) {
            const double x = u[k], y = w[k];
            u[k] = c * x - s * y;
            w[k] = s * x + c * y;
          }
        };
        rotate(mi, mj);
        rotate(V + i * n, V + j * n);
      }
    }
    if (!rotated) return true;
  }
  return false;
}

}  // namespace dense

#endif
