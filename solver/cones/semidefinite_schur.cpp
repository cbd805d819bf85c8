#include "solver/cones/semidefinite_schur.h"

#include <algorithm>
#include <atomic>

#include "host/blas_threads.h"
#include "solver/dense/linalg.h"
#include "solver/interrupt.h"
#include "solver/problem.h"
#include "solver/workers.h"

namespace conesolver {
namespace {

// Measured on one core of the development machine (AMD EPYC, OpenBLAS
// 0.3.21; bench/schur_costs.cpp, orders 50 to 1000), in nanoseconds: a
// flop of a BLAS-3 product (0.016 to 0.020), an entry of a rank-one update
// of a matrix of the block's order (0.25 to 0.45), one entry of a row
// gathered against G*A_i*G (0.46 to 1.5) and one pair of entries of two
// rows summed against G's (0.7 to 1.4).
const double kFlop = 0.016;
const double kAxpy = 0.3;
const double kGather = 0.6;
const double kPair = 1.0;
// Work (in those nanoseconds) that pays for one more thread.
const double kGrain = 2e5;
// Doubles of dense G*A_i*G columns held at once.
const int64_t kChunkDoubles = (int64_t)1 << 22;

template <typename F>
void runOn(int64_t workers, F& f) {
  runWorkers(
      workers, [](void* c, int64_t w) { (*(F*)c)(w); }, &f);
}

inline int64_t lowerAt(int64_t a, int64_t b, int64_t m) { return a >= b ? a + b * m : b + a * m; }

}  // namespace

void SemidefiniteSchur::analyse(const Problem& P, int64_t first, const std::vector<int64_t>& orders,
                                int64_t threads) {
  m_ = P.m;
  threads_ = threads;
  const int64_t m = P.m;
  blocks_.assign(orders.size(), Block());
  int64_t col = first, s = 0;
  size_t work = 0;
  for (size_t k = 0; k < orders.size(); ++k) {
    Block& b = blocks_[k];
    const int64_t q = orders[k], qq = q * q;
    b.q = q;
    b.s = s;
    // count by row, then place: the columns of the block are its entries
    b.start.assign((size_t)(m + 1), 0);
    b.ustart.assign((size_t)(m + 1), 0);
    for (int64_t j = 0; j < qq; ++j)
      for (int64_t e = P.sp[(size_t)(col + j)]; e < P.sp[(size_t)(col + j + 1)]; ++e) {
        const int64_t i = P.si[(size_t)e];
        ++b.start[(size_t)(i + 1)];
        if (j % q <= j / q) ++b.ustart[(size_t)(i + 1)];
      }
    for (int64_t i = 0; i < m; ++i) {
      b.start[(size_t)(i + 1)] += b.start[(size_t)i];
      b.ustart[(size_t)(i + 1)] += b.ustart[(size_t)i];
    }
    b.pos.resize((size_t)b.start[(size_t)m]);
    b.val.resize(b.pos.size());
    b.up.resize((size_t)b.ustart[(size_t)m]);
    b.ur.resize(b.up.size());
    b.uw.resize(b.up.size());
    std::vector<int64_t> next(b.start.begin(), b.start.end() - 1);
    std::vector<int64_t> unext(b.ustart.begin(), b.ustart.end() - 1);
    for (int64_t j = 0; j < qq; ++j)
      for (int64_t e = P.sp[(size_t)(col + j)]; e < P.sp[(size_t)(col + j + 1)]; ++e) {
        const int64_t i = P.si[(size_t)e];
        const double a = P.sx[(size_t)e];
        const int64_t at = next[(size_t)i]++;
        b.pos[(size_t)at] = j;
        b.val[(size_t)at] = a;
        const int64_t p = j % q, r = j / q;
        if (p <= r) {
          const int64_t u = unext[(size_t)i]++;
          b.up[(size_t)u] = p;
          b.ur[(size_t)u] = r;
          b.uw[(size_t)u] = p == r ? a / 2 : a;
        }
      }
    // Dense rows: a pair of them by a product's 2*q^2 flops costs less
    // than gathering one's entries.
    std::vector<int64_t> sparse;
    for (int64_t i = 0; i < m; ++i) {
      const int64_t e = b.start[(size_t)(i + 1)] - b.start[(size_t)i];
      if (e == 0) continue;
      if ((double)e * kGather >= 2.0 * (double)qq * kFlop)
        b.dense.push_back(i);
      else
        sparse.push_back(i);
    }
    const int64_t d = (int64_t)b.dense.size();
    if (d > 0) {
      b.Ad.assign((size_t)(qq * d), 0);
      for (int64_t t = 0; t < d; ++t) {
        const int64_t i = b.dense[(size_t)t];
        for (int64_t e = b.start[(size_t)i]; e < b.start[(size_t)(i + 1)]; ++e)
          b.Ad[(size_t)(t * qq + b.pos[(size_t)e])] = b.val[(size_t)e];
      }
      const int64_t chunk = std::max<int64_t>(1, std::min<int64_t>(d, kChunkDoubles / qq));
      work = std::max(work, (size_t)((chunk + 1) * qq + d * chunk));
    }
    // The other rows, most entries first; each pair is summed by its
    // earlier row's way, chosen by the cost over all its pairs.
    auto entries = [&](int64_t i) { return b.start[(size_t)(i + 1)] - b.start[(size_t)i]; };
    std::stable_sort(sparse.begin(), sparse.end(),
                     [&](int64_t x, int64_t y) { return entries(x) > entries(y); });
    b.order = sparse;
    b.way.assign(sparse.size(), Way::Entries);
    double later = 0, laterUpper = 0, total = 0;
    bool formed = false;
    for (size_t t = sparse.size(); t-- > 0;) {
      const int64_t i = sparse[t];
      const double e = (double)entries(i);
      const double u = (double)(b.ustart[(size_t)(i + 1)] - b.ustart[(size_t)i]);
      later += e;
      laterUpper += u;
      const double byPairs = kPair * u * laterUpper;
      const double gather = kGather * later + kAxpy * (double)qq;
      const double byRankOne = kAxpy * e * (double)qq + gather;
      const double byProduct = kFlop * 2.0 * (double)(qq * q) + kAxpy * e * (double)q + gather;
      double best = byPairs;
      if (byRankOne < best) {
        best = byRankOne;
        b.way[t] = Way::RankOne;
      }
      if (byProduct < best) {
        best = byProduct;
        b.way[t] = Way::Product;
      }
      if (b.way[t] != Way::Entries) formed = true;
      total += best;
    }
    const int64_t workers = workersFor(threads, total, kGrain, (int64_t)sparse.size());
    // each worker that forms G*A_i*G holds two matrices of the order; at
    // most kChunkDoubles*8 of them in all (one worker at least)
    const int64_t holding = std::max<int64_t>(1, std::min(workers, 8 * kChunkDoubles / (2 * qq)));
    if (formed) work = std::max(work, (size_t)(2 * qq * holding));
    col += qq;
    s += qq;
  }
  work_.assign(work, 0);
}

SemidefiniteSchur::Counts SemidefiniteSchur::counts() const {
  Counts c;
  for (const Block& b : blocks_) {
    c.dense += (int64_t)b.dense.size();
    for (Way w : b.way) {
      if (w == Way::Entries) ++c.entries;
      if (w == Way::RankOne) ++c.rankOne;
      if (w == Way::Product) ++c.product;
    }
  }
  return c;
}

void SemidefiniteSchur::add(const double* G, double* M) const {
  for (const Block& b : blocks_) {
    if (interrupted()) return;
    if (!b.dense.empty()) addDense(b, G + b.s, M);
    if (!b.order.empty()) addSparse(b, G + b.s, M);
  }
}

void SemidefiniteSchur::addDense(const Block& b, const double* G, double* M) const {
  const int64_t q = b.q, qq = q * q, m = m_, d = (int64_t)b.dense.size();
  const int64_t chunk = std::max<int64_t>(1, std::min<int64_t>(d, kChunkDoubles / qq));
  double* T = work_.data();
  double* T1 = T + chunk * qq;
  double* C = T1 + qq;
  double sparseEntries = 0;
  for (int64_t i : b.order)
    sparseEntries += (double)(b.start[(size_t)(i + 1)] - b.start[(size_t)i]);
  for (int64_t j0 = 0; j0 < d; j0 += chunk) {
    if (interrupted()) return;
    const int64_t w = std::min(chunk, d - j0);
    // T's columns: G*A_i*G for the chunk's rows
    for (int64_t j = 0; j < w; ++j) {
      linalg::gemm(false, false, q, q, q, 1, b.Ad.data() + (j0 + j) * qq, q, G, q, 0, T1, q);
      linalg::gemm(false, false, q, q, q, 1, G, q, T1, q, 0, T + j * qq, q);
    }
    // the dense rows from the chunk's first on against them
    const int64_t h = d - j0;
    linalg::gemm(true, false, h, w, qq, 1, b.Ad.data() + j0 * qq, qq, T, qq, 0, C, h);
    for (int64_t j = 0; j < w; ++j) {
      const int64_t c = b.dense[(size_t)(j0 + j)];
      for (int64_t a = j; a < h; ++a) M[b.dense[(size_t)(j0 + a)] + c * m] += C[a + j * h];
    }
    // the sparse rows' entries against them
    std::atomic<int64_t> next(0);
    const int64_t rows = (int64_t)b.order.size();
    auto gather = [&](int64_t) {
      for (int64_t t; (t = next.fetch_add(1)) < rows;) {
        const int64_t r = b.order[(size_t)t];
        const int64_t e0 = b.start[(size_t)r], e1 = b.start[(size_t)(r + 1)];
        for (int64_t j = 0; j < w; ++j) {
          const double* B = T + j * qq;
          double sum = 0;
          for (int64_t e = e0; e < e1; ++e) sum += b.val[(size_t)e] * B[b.pos[(size_t)e]];
          M[lowerAt(r, b.dense[(size_t)(j0 + j)], m)] += sum;
        }
      }
    };
    if (rows > 0) {
      const int64_t workers =
          workersFor(threads_, kGather * sparseEntries * (double)w, kGrain, rows);
      BlasThreads blas(0, workers > 1);
      runOn(workers, gather);
    }
  }
}

void SemidefiniteSchur::addSparse(const Block& b, const double* G, double* M) const {
  const int64_t q = b.q, qq = q * q, m = m_, rows = (int64_t)b.order.size();
  // the same estimate as the analysis, for the number of workers
  double total = 0;
  bool product = false, formed = false;
  {
    double later = 0, laterUpper = 0;
    for (int64_t t = rows; t-- > 0;) {
      const int64_t i = b.order[(size_t)t];
      const double e = (double)(b.start[(size_t)(i + 1)] - b.start[(size_t)i]);
      const double u = (double)(b.ustart[(size_t)(i + 1)] - b.ustart[(size_t)i]);
      later += e;
      laterUpper += u;
      const Way way = b.way[(size_t)t];
      total +=
          way == Way::Entries ? kPair * u * laterUpper : kGather * later + kAxpy * e * (double)qq;
      if (way == Way::Product) product = true;
      if (way != Way::Entries) formed = true;
    }
  }
  int64_t workers = workersFor(threads_, total, kGrain, rows);
  if (formed) workers = std::min<int64_t>(workers, (int64_t)(work_.size() / (size_t)(2 * qq)));
  if (workers < 1) workers = 1;
  std::atomic<int64_t> next(0);
  std::atomic<bool> stop(false);
  auto lead = [&](int64_t worker) {
    double* B = formed ? work_.data() + worker * 2 * qq : nullptr;
    double* T1 = formed ? B + qq : nullptr;
    for (int64_t t; !stop.load(std::memory_order_relaxed) && (t = next.fetch_add(1)) < rows;) {
      // the host is asked on the calling thread only
      if (worker == 0 && t % 16 == 0 && interrupted()) stop.store(true);
      const int64_t i = b.order[(size_t)t];
      const Way way = b.way[(size_t)t];
      if (way == Way::Entries) {
        // 2*sum of w_e*w_f*(G(r_e,p_f)*G(p_e,r_f) + G(r_e,r_f)*G(p_e,p_f))
        // over the entries e of i and f of r on and above the diagonal
        const int64_t u0 = b.ustart[(size_t)i], u1 = b.ustart[(size_t)(i + 1)];
        for (int64_t t2 = t; t2 < rows; ++t2) {
          const int64_t r = b.order[(size_t)t2];
          double sum = 0;
          for (int64_t f = b.ustart[(size_t)r]; f < b.ustart[(size_t)(r + 1)]; ++f) {
            const int64_t pf = b.up[(size_t)f], rf = b.ur[(size_t)f];
            const double* Gp = G + pf * q;
            const double* Gr = G + rf * q;
            double part = 0;
            for (int64_t e = u0; e < u1; ++e) {
              const int64_t pe = b.up[(size_t)e], re = b.ur[(size_t)e];
              part += b.uw[(size_t)e] * (Gp[re] * Gr[pe] + Gr[re] * Gp[pe]);
            }
            sum += b.uw[(size_t)f] * part;
          }
          M[lowerAt(r, i, m)] += 2 * sum;
        }
        continue;
      }
      const int64_t e0 = b.start[(size_t)i], e1 = b.start[(size_t)(i + 1)];
      for (int64_t k = 0; k < qq; ++k) B[k] = 0;
      if (way == Way::RankOne) {
        // B = sum of a*G(:, p)*G(r, :) over the row's entries a at (p, r)
        for (int64_t e = e0; e < e1; ++e) {
          const int64_t p = b.pos[(size_t)e] % q, r = b.pos[(size_t)e] / q;
          const double a = b.val[(size_t)e];
          const double* gp = G + p * q;
          for (int64_t j = 0; j < q; ++j) {
            const double s = a * G[r + j * q];
            double* bj = B + j * q;
            for (int64_t h = 0; h < q; ++h) bj[h] += s * gp[h];
          }
        }
      } else {
        // T1 = A_i*G from the entries, B = G*T1
        for (int64_t k = 0; k < qq; ++k) T1[k] = 0;
        for (int64_t e = e0; e < e1; ++e) {
          const int64_t p = b.pos[(size_t)e] % q, r = b.pos[(size_t)e] / q;
          const double a = b.val[(size_t)e];
          for (int64_t j = 0; j < q; ++j) T1[p + j * q] += a * G[r + j * q];
        }
        linalg::gemm(false, false, q, q, q, 1, G, q, T1, q, 0, B, q);
      }
      for (int64_t t2 = t; t2 < rows; ++t2) {
        const int64_t r = b.order[(size_t)t2];
        double sum = 0;
        for (int64_t e = b.start[(size_t)r]; e < b.start[(size_t)(r + 1)]; ++e)
          sum += b.val[(size_t)e] * B[b.pos[(size_t)e]];
        M[lowerAt(r, i, m)] += sum;
      }
    }
  };
  BlasThreads blas(product && workers > 1 ? 1 : 0, workers > 1);
  runOn(workers, lead);
}

}  // namespace conesolver
