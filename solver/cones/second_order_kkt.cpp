// The second-order cone's part of the sparse KKT matrix. A block is
// scaled, its unknowns inv(W)'*u (block -I) and its columns of A*W' dense
// over the rows they meet, where that costs little: at most kDenseKkt
// entries, or few rows met for its entries (the scaled form is the more
// accurate one). Another block keeps its columns of A and takes
// -inv(W'*W) = -(2*j*j' - J)/rho^2, j = J*w, as a diagonal plus low rank
// D + u*u' - v*v', D = diag(d0, 1, ..., 1), u = (a, al*t), v = (0, be*t),
// t = j's tail: al^2 - be^2 = 2 and a*al = 2*w0 match the matrix off the
// corner, d0 the corner; be^2 between 2/(2*w0^2 - 1) and 1/|t|^2 keeps
// d0 > 0 and D - v*v' positive definite, so that v's extra row (pivot -1)
// joins the negative part of a quasi-definite matrix and u's (pivot +1)
// the positive one.
#include <math.h>

#include "solver/cones/cone_set.h"
#include "solver/cones/second_order.h"
#include "solver/problem.h"

namespace conesolver {
namespace {

constexpr int64_t kDenseKkt = 8;
const double kHalf = 1 / sqrt(2.0);

}  // namespace

void SecondOrderCone::analyse(const Problem& P) {
  scaled_.assign(sizes_.size(), 1);
  if (P.nd != 0) return;
  std::vector<char> seen((size_t)P.m, 0);
  std::vector<int64_t> rows;
  int64_t s = 0;
  for (size_t k = 0; k < sizes_.size(); ++k) {
    const int64_t q = sizes_[k], c0 = offset() + s;
    rows.clear();
    const double stored = (double)(P.sp[(size_t)(c0 + q)] - P.sp[(size_t)c0]);
    for (int64_t e = P.sp[(size_t)c0]; e < P.sp[(size_t)(c0 + q)]; ++e)
      if (!seen[(size_t)P.si[(size_t)e]]) {
        seen[(size_t)P.si[(size_t)e]] = 1;
        rows.push_back(P.si[(size_t)e]);
      }
    for (int64_t i : rows) seen[(size_t)i] = 0;
    const double dense = (double)rows.size() * (double)q;
    scaled_[k] = q <= kDenseKkt || dense <= 4 * stored;
    s += q;
  }
}

void SecondOrderCone::kktScale(const double* u, double* out) const {
  int64_t s = 0;
  for (size_t k = 0; k < sizes_.size(); ++k) {
    const int64_t q = sizes_[k];
    if (!scaled_[k]) {
      for (int64_t i = 0; i < q; ++i) out[s + i] = u[s + i];
    } else {
      // rho*(2*v*(v'*u) - J*u)
      const double* v = v_.data() + s;
      double t = 0;
      for (int64_t i = 0; i < q; ++i) t += v[i] * u[s + i];
      t *= 2;
      const double u0 = u[s];
      for (int64_t i = 1; i < q; ++i) out[s + i] = rho_[k] * (t * v[i] + u[s + i]);
      out[s] = rho_[k] * (t * v[0] - u0);
    }
    s += q;
  }
}

void SecondOrderCone::kktEntries(const Problem& P, KktBlock& out, bool rotated) const {
  if ((int64_t)mark_.size() != P.m) mark_.assign((size_t)P.m, -1);
  int64_t s = 0, extra = size();
  for (size_t k = 0; k < sizes_.size(); ++k) {
    const int64_t q = sizes_[k];
    const int64_t c0 = offset() + s - P.nd;
    if (scaled_[k]) {
      // the rows the block meets, in order of first meeting, and its
      // columns there (mixed by T where rotated)
      rows_.clear();
      for (int64_t c = 0; c < q; ++c)
        for (int64_t e = P.sp[(size_t)(c0 + c)]; e < P.sp[(size_t)(c0 + c + 1)]; ++e) {
          const int64_t i = P.si[(size_t)e];
          if (mark_[(size_t)i] < 0) {
            mark_[(size_t)i] = (int64_t)rows_.size();
            rows_.push_back(i);
          }
        }
      const int64_t r = (int64_t)rows_.size();
      dense_.assign((size_t)(r * q), 0);
      for (int64_t c = 0; c < q; ++c)
        for (int64_t e = P.sp[(size_t)(c0 + c)]; e < P.sp[(size_t)(c0 + c + 1)]; ++e)
          dense_[(size_t)(mark_[(size_t)P.si[(size_t)e]] + c * r)] = P.sx[(size_t)e];
      for (int64_t i : rows_) mark_[(size_t)i] = -1;
      const double* v = v_.data() + s;
      std::vector<double> a((size_t)q);
      for (int64_t h = 0; h < r; ++h) {
        for (int64_t c = 0; c < q; ++c) a[(size_t)c] = dense_[(size_t)(h + c * r)];
        if (rotated) {
          const double p0 = a[0], p1 = a[1];
          a[0] = kHalf * (p0 + p1);
          a[1] = kHalf * (p0 - p1);
        }
        double t = 0;
        for (int64_t c = 0; c < q; ++c) t += v[c] * a[(size_t)c];
        t *= 2;
        const double a0 = a[0];
        for (int64_t c = 1; c < q; ++c) a[(size_t)c] = rho_[k] * (t * v[c] + a[(size_t)c]);
        a[0] = rho_[k] * (t * v[0] - a0);
        if (rotated) {
          const double p0 = a[0], p1 = a[1];
          a[0] = kHalf * (p0 + p1);
          a[1] = kHalf * (p0 - p1);
        }
        for (int64_t c = 0; c < q; ++c)
          out.add(KktBlock::row(rows_[(size_t)h]), s + c, a[(size_t)c]);
      }
      for (int64_t c = 0; c < q; ++c) out.add(s + c, s + c, -1);
      s += q;
      continue;
    }
    // A's columns as they are
    for (int64_t c = 0; c < q; ++c)
      for (int64_t e = P.sp[(size_t)(c0 + c)]; e < P.sp[(size_t)(c0 + c + 1)]; ++e)
        out.add(KktBlock::row(P.si[(size_t)e]), s + c, P.sx[(size_t)e]);
    const double* w = wb_.data() + s;
    const double e2 = 1 / rho2_[k];
    const double w0 = w[0];
    double n1 = 0;
    for (int64_t i = 1; i < q; ++i) n1 += w[i] * w[i];
    const double low = 2 / (2 * w0 * w0 - 1);
    const double be2 = n1 > 0 ? (low + 1 / n1) / 2 : low + 1;
    const double al = sqrt(2 + be2), be = sqrt(be2), a = 2 * w0 / al;
    // d0 = 2*w0^2 - 1 - a^2 = ((2*w0^2 - 1)*be^2 - 2)/(2 + be^2), with
    // w0^2 - |t|^2 = 1 taken exact (a difference of large numbers else)
    const double d0 = (n1 > 0 ? 1 / (2 * n1) : 2 * w0 * w0 - 1) / (2 + be2);
    const double e = sqrt(e2);
    const int64_t ev = extra, eu = extra + 1;
    // the diagonal, then v's and u's columns (t = -w's tail)
    if (rotated) {
      out.add(s, s, -e2 * (d0 + 1) / 2);
      out.add(s, s + 1, -e2 * (d0 - 1) / 2);
      out.add(s + 1, s + 1, -e2 * (d0 + 1) / 2);
    } else {
      out.add(s, s, -e2 * d0);
      out.add(s + 1, s + 1, -e2);
    }
    for (int64_t i = 2; i < q; ++i) out.add(s + i, s + i, -e2);
    const double v1 = -be * w[1], u0 = a, u1 = -al * w[1];
    if (rotated) {
      out.add(s, ev, e * kHalf * v1);
      out.add(s + 1, ev, -e * kHalf * v1);
    } else {
      out.add(s + 1, ev, e * v1);
    }
    for (int64_t i = 2; i < q; ++i) out.add(s + i, ev, -e * be * w[i]);
    out.add(ev, ev, -1);
    if (rotated) {
      out.add(s, eu, e * kHalf * (u0 + u1));
      out.add(s + 1, eu, e * kHalf * (u0 - u1));
    } else {
      out.add(s, eu, e * u0);
      out.add(s + 1, eu, e * u1);
    }
    for (int64_t i = 2; i < q; ++i) out.add(s + i, eu, -e * al * w[i]);
    out.add(eu, eu, 1);
    out.extra.push_back(-1);
    out.extra.push_back(1);
    extra += 2;
    s += q;
  }
}

}  // namespace conesolver
