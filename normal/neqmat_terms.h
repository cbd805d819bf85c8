// The entry kernels of neqmat's tile loops (normal/neqmat_tiles.cpp, their
// one user): the terms of one block on one entry, or on the lanes of a
// vector V of entries at once (V double for one entry, CkDouble4 or
// CkDouble8 where the compiler has vectors), along runs of a column.
//
// An entry on or above the diagonal and its mirror below it take the same
// symmetrized sums: a sum of two doubles does not depend on the order of
// its operands (any NaN counting as any other), so one kernel serves both.
#ifndef CONEKERNELS_NORMAL_NEQMAT_TERMS_H
#define CONEKERNELS_NORMAL_NEQMAT_TERMS_H

#include <stdint.h>
#include <string.h>

#include "portable/portable.h"

namespace {

#define CK_INLINE CK_ALWAYS_INLINE

template <typename V>
struct Lanes {
  static const int count = (int)(sizeof(V) / sizeof(double));
};

// Vectors are passed by reference only: a vector argument or result by
// value would take another calling convention in each version of a loop.
template <typename V>
CK_INLINE void splat(V& v, double d) {
  double t[Lanes<V>::count];
  for (int l = 0; l < Lanes<V>::count; ++l) t[l] = d;
  memcpy(&v, t, sizeof v);
}

template <typename V>
CK_INLINE void load(V& v, const double* p) {
  memcpy(&v, p, sizeof v);
}

template <typename V>
CK_INLINE void store(double* p, const V& v) {
  memcpy(p, &v, sizeof v);
}

// A column's factors of terms 1 to 8: the vectors' entries j (a0, w_x,
// w_z) and the coefficients c[0] ... c[7], in every lane.
template <typename T>
struct ColumnFactors {
  T A, X, Z, c1, c2, c3, c4, c5, c6, c7, c8;
};

template <typename T>
CK_INLINE void columnFactors(ColumnFactors<T>& f, double aj, double xj, double zj,
                             const double* c) {
  splat(f.A, aj);
  splat(f.X, xj);
  splat(f.Z, zj);
  splat(f.c1, c[0]);
  splat(f.c2, c[1]);
  splat(f.c3, c[2]);
  splat(f.c4, c[3]);
  splat(f.c5, c[4]);
  splat(f.c6, c[5]);
  splat(f.c7, c[6]);
  splat(f.c8, c[7]);
}

// Terms 2 to 8 of one block on the entry v of row i, column j (or on the
// lanes of v): a, x and w the vectors' entries i.
template <typename T>
CK_INLINE void termsTwoToEight(T& v, const T& a, const T& x, const T& w,
                               const ColumnFactors<T>& f) {
  v = (a * f.A) * f.c2 + v;
  const T k = a * f.X, kt = f.A * x;
  v = k * f.c3 + v;
  v = (k + kt) * f.c4 + v;
  const T l = w * f.A, lt = f.Z * a;
  v = l * f.c5 + v;
  v = v - (l + lt) * f.c6;
  v = v - (w * f.X) * f.c7;
  v = (w * f.Z) * f.c8 + v;
}

// Columns of AAT that a run asks for while it adds, one cache line of each
// for every eight rows, from the same row on: the next block's part of the
// tile, which memory delivers in one stream while the terms are formed, so
// that the next block finds it in cache (the hardware alone does not run
// ahead from one block's part of AAT to the next one's, and a burst of
// requests in a loop of its own would keep the terms waiting).
struct Ahead {
  const double* column[4];
  int count;
};

CK_INLINE void askAhead(const Ahead& ahead, int64_t i) {
  if ((i & 7) == 0)
    for (int q = 0; q < ahead.count; ++q) CK_PREFETCH_NEAR(ahead.column[q] + i);
}

// Terms 2 to 8 of one block (and term 1 first when aat is given) on n
// consecutive entries of column j: o and aat at the entries, a0, wx and wz
// at their rows, aj, xj and zj the vectors' entries j, c the coefficients.
template <typename V, bool withAAT>
CK_INLINE void generalRun(double* o, const double* aat, const double* a0, const double* wx,
                          const double* wz, double aj, double xj, double zj, const double* c,
                          int64_t n, const Ahead& ahead) {
  const int L = Lanes<V>::count;
  int64_t i = 0;
  if (L > 1) {
    ColumnFactors<V> f;
    columnFactors(f, aj, xj, zj, c);
    for (; i + L <= n; i += L) {
      askAhead(ahead, i);
      V v, a, x, w;
      load(v, o + i);
      if (withAAT) {
        V t;
        load(t, aat + i);
        v = t * f.c1 + v;
      }
      load(a, a0 + i);
      load(x, wx + i);
      load(w, wz + i);
      termsTwoToEight(v, a, x, w, f);
      store(o + i, v);
    }
  }
  ColumnFactors<double> g;
  columnFactors(g, aj, xj, zj, c);
  for (; i < n; ++i) {
    askAhead(ahead, i);
    double v = o[i];
    if (withAAT) v = aat[i] * g.c1 + v;
    termsTwoToEight(v, a0[i], wx[i], wz[i], g);
    o[i] = v;
  }
}

// The same on columns j and j + 1 at once (o, aat and the vectors' entries
// of column j + 1 the second ones), which share the loads of a0, wx and wz.
template <typename V, bool withAAT>
CK_INLINE void generalRunTwo(double* o, double* o2, const double* aat, const double* aat2,
                             const double* a0, const double* wx, const double* wz, const double* cj,
                             const double* cj2, const double* c, int64_t n, const Ahead& ahead) {
  const int L = Lanes<V>::count;
  int64_t i = 0;
  if (L > 1) {
    ColumnFactors<V> f, f2;
    columnFactors(f, cj[0], cj[1], cj[2], c);
    columnFactors(f2, cj2[0], cj2[1], cj2[2], c);
    for (; i + L <= n; i += L) {
      askAhead(ahead, i);
      V v, v2, a, x, w;
      load(v, o + i);
      load(v2, o2 + i);
      if (withAAT) {
        V t, t2;
        load(t, aat + i);
        load(t2, aat2 + i);
        v = t * f.c1 + v;
        v2 = t2 * f2.c1 + v2;
      }
      load(a, a0 + i);
      load(x, wx + i);
      load(w, wz + i);
      termsTwoToEight(v, a, x, w, f);
      termsTwoToEight(v2, a, x, w, f2);
      store(o + i, v);
      store(o2 + i, v2);
    }
  }
  ColumnFactors<double> g, g2;
  columnFactors(g, cj[0], cj[1], cj[2], c);
  columnFactors(g2, cj2[0], cj2[1], cj2[2], c);
  for (; i < n; ++i) {
    askAhead(ahead, i);
    double v = o[i], v2 = o2[i];
    if (withAAT) {
      v = aat[i] * g.c1 + v;
      v2 = aat2[i] * g2.c1 + v2;
    }
    termsTwoToEight(v, a0[i], wx[i], wz[i], g);
    termsTwoToEight(v2, a0[i], wx[i], wz[i], g2);
    o[i] = v;
    o2[i] = v2;
  }
}

// Term 1 alone on n consecutive entries.
template <typename V>
CK_INLINE void termOneRun(double* o, const double* aat, double r, int64_t n, const Ahead& ahead) {
  const int L = Lanes<V>::count;
  int64_t i = 0;
  if (L > 1) {
    V R;
    splat(R, r);
    for (; i + L <= n; i += L) {
      askAhead(ahead, i);
      V v, t;
      load(v, o + i);
      load(t, aat + i);
      v = t * R + v;
      store(o + i, v);
    }
  }
  for (; i < n; ++i) {
    askAhead(ahead, i);
    o[i] = aat[i] * r + o[i];
  }
}

// Terms 2 to 8 of a compact block on the entries of column j at its active
// rows rows[0] ... rows[n - 1]: o the column, a0, wx and wz the active rows'
// entries.
template <typename V>
CK_INLINE void compactRun(double* o, const int64_t* rows, const double* a0, const double* wx,
                          const double* wz, double aj, double xj, double zj, const double* c,
                          int64_t n) {
  const int L = Lanes<V>::count;
  int64_t i = 0;
  if (L > 1) {
    ColumnFactors<V> f;
    columnFactors(f, aj, xj, zj, c);
    for (; i + L <= n; i += L) {
      double t[Lanes<V>::count];
      for (int l = 0; l < L; ++l) t[l] = o[rows[i + l]];
      V v, a, x, w;
      load(v, t);
      load(a, a0 + i);
      load(x, wx + i);
      load(w, wz + i);
      termsTwoToEight(v, a, x, w, f);
      store(t, v);
      for (int l = 0; l < L; ++l) o[rows[i + l]] = t[l];
    }
  }
  ColumnFactors<double> g;
  columnFactors(g, aj, xj, zj, c);
  for (; i < n; ++i) termsTwoToEight(o[rows[i]], a0[i], wx[i], wz[i], g);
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
