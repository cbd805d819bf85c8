// The entry kernels of neqmat's tile loops (normal/neqmat_tiles.cpp, their
// one user): the terms of one block on one entry, or on four entries at
// once where the compiler has vectors, along runs of a column.
#ifndef CONEKERNELS_NORMAL_NEQMAT_TERMS_H
#define CONEKERNELS_NORMAL_NEQMAT_TERMS_H

#include <stdint.h>

#include "portable/portable.h"

namespace {

#define CK_INLINE CK_ALWAYS_INLINE
#if defined(CK_VECTORS)
typedef CkDouble4 Vec;
#endif

// A column's factors of terms 2 to 8: the vectors' entries j (a0, w_x,
// w_z) and the coefficients c[1] ... c[7], as doubles or as vectors of
// four equal lanes.
template <typename T>
struct ColumnFactors {
  T A, X, Z, c2, c3, c4, c5, c6, c7, c8;
};

CK_INLINE void splat(double& out, double d) { out = d; }
#if defined(CK_VECTORS)
CK_INLINE void splat(Vec& out, double d) { out = Vec{d, d, d, d}; }
#endif

template <typename T>
CK_INLINE void columnFactors(ColumnFactors<T>& f, double aj, double xj, double zj,
                             const double* c) {
  splat(f.A, aj);
  splat(f.X, xj);
  splat(f.Z, zj);
  splat(f.c2, c[1]);
  splat(f.c3, c[2]);
  splat(f.c4, c[3]);
  splat(f.c5, c[4]);
  splat(f.c6, c[5]);
  splat(f.c7, c[6]);
  splat(f.c8, c[7]);
}

// Terms 2 to 8 of one block on the entry v of row i, column j (or on four
// such entries at once): a, x and w the vectors' entries i; upper: i <= j.
template <bool upper, typename T>
CK_INLINE void termsTwoToEight(T& v, const T& a, const T& x, const T& w,
                               const ColumnFactors<T>& f) {
  v = (a * f.A) * f.c2 + v;
  const T k = a * f.X, kt = f.A * x;
  v = k * f.c3 + v;
  v = (upper ? k + kt : kt + k) * f.c4 + v;
  const T l = w * f.A, lt = f.Z * a;
  v = l * f.c5 + v;
  v = v - (upper ? l + lt : lt + l) * f.c6;
  v = v - (w * f.X) * f.c7;
  v = (w * f.Z) * f.c8 + v;
}

template <bool upper>
CK_INLINE double generalEntry(double v, double a, double x, double w, double aj, double xj,
                              double zj, const double* c) {
  ColumnFactors<double> f{};
  columnFactors(f, aj, xj, zj, c);
  termsTwoToEight<upper>(v, a, x, w, f);
  return v;
}

// Terms 2 to 8 of one block (and term 1 first when aat is given) on n
// consecutive entries of column j: o and aat at the entries, a0, wx and wz at
// their rows, aj, xj and zj the vectors' entries j, c the coefficients.
// upper: the entries lie on or above the diagonal.
template <bool withAAT, bool upper>
CK_INLINE void generalRun(double* o, const double* aat, const double* a0, const double* wx,
                          const double* wz, double aj, double xj, double zj, const double* c,
                          int64_t n) {
  int64_t i = 0;
#if defined(CK_VECTORS)
  const Vec c1 = {c[0], c[0], c[0], c[0]};
  ColumnFactors<Vec> f{};
  columnFactors(f, aj, xj, zj, c);
  for (; i + 4 <= n; i += 4) {
    Vec v, a, x, w;
    memcpy(&v, o + i, sizeof v);
    memcpy(&a, a0 + i, sizeof a);
    memcpy(&x, wx + i, sizeof x);
    memcpy(&w, wz + i, sizeof w);
    if (withAAT) {
      Vec t;
      memcpy(&t, aat + i, sizeof t);
      v = t * c1 + v;
    }
    termsTwoToEight<upper>(v, a, x, w, f);
    memcpy(o + i, &v, sizeof v);
  }
#endif
  for (; i < n; ++i) {
    double v = o[i];
    if (withAAT) v = aat[i] * c[0] + v;
    o[i] = generalEntry<upper>(v, a0[i], wx[i], wz[i], aj, xj, zj, c);
  }
}

// Term 1 alone on n consecutive entries.
CK_INLINE void termOneRun(double* o, const double* aat, double r, int64_t n) {
  int64_t i = 0;
#if defined(CK_VECTORS)
  const Vec R = {r, r, r, r};
  for (; i + 4 <= n; i += 4) {
    Vec v, t;
    memcpy(&v, o + i, sizeof v);
    memcpy(&t, aat + i, sizeof t);
    v = t * R + v;
    memcpy(o + i, &v, sizeof v);
  }
#endif
  for (; i < n; ++i) o[i] = aat[i] * r + o[i];
}

// Terms 2 to 8 of a compact block on the entries of column j at its active
// rows rows[0] ... rows[n - 1] (all on or all below the diagonal, as upper
// says): o the column, a0, wx and wz the active rows' entries.
template <bool upper>
CK_INLINE void compactRun(double* o, const int64_t* rows, const double* a0, const double* wx,
                          const double* wz, double aj, double xj, double zj, const double* c,
                          int64_t n) {
  int64_t i = 0;
#if defined(CK_VECTORS)
  ColumnFactors<Vec> f{};
  columnFactors(f, aj, xj, zj, c);
  for (; i + 4 <= n; i += 4) {
    double* const e0 = o + rows[i];
    double* const e1 = o + rows[i + 1];
    double* const e2 = o + rows[i + 2];
    double* const e3 = o + rows[i + 3];
    Vec v = {*e0, *e1, *e2, *e3}, a, x, w;
    memcpy(&a, a0 + i, sizeof a);
    memcpy(&x, wx + i, sizeof x);
    memcpy(&w, wz + i, sizeof w);
    termsTwoToEight<upper>(v, a, x, w, f);
    *e0 = v[0];
    *e1 = v[1];
    *e2 = v[2];
    *e3 = v[3];
  }
#endif
  for (; i < n; ++i)
    o[rows[i]] = generalEntry<upper>(o[rows[i]], a0[i], wx[i], wz[i], aj, xj, zj, c);
}

// The first of the ascending values first ... last - 1 that is at least v.
CK_INLINE const int64_t* firstAtLeast(const int64_t* first, const int64_t* last, int64_t v) {
  while (first < last) {
    const int64_t* mid = first + (last - first) / 2;
    if (*mid < v)
      first = mid + 1;
    else
      last = mid;
  }
  return first;
}

}  // namespace

#endif
