// The costs behind the semidefinite normal matrix's choice of ways
// (solver/cones/semidefinite_schur.cpp), measured on one thread: a flop
// of a BLAS-3 product, a flop of a rank-one update of a q x q matrix, an
// entry gathered against a q x q matrix at random places, and a pair of
// entries summed against G's. Prints nanoseconds per unit for a few
// orders; the solver's constants are the medians of such runs. Run with
// OPENBLAS_NUM_THREADS=1.
#include <stdint.h>
#include <stdio.h>

#include <algorithm>
#include <chrono>
#include <random>
#include <vector>

#include "solver/dense/linalg.h"

namespace {

template <typename F>
double nanosecondsPer(double units, F f) {
  std::vector<double> t;
  for (int k = 0; k < 5; ++k) {
    const auto t0 = std::chrono::steady_clock::now();
    f();
    t.push_back(std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count());
  }
  std::sort(t.begin(), t.end());
  return t[2] * 1e9 / units;
}

volatile double sink = 0;

}  // namespace

int main() {
  std::mt19937 gen(1);
  std::uniform_real_distribution<double> u(-1, 1);
  printf("order | flop (BLAS-3) | flop (rank-one) | gathered entry | pair of entries\n");
  for (int64_t q : {50, 100, 200, 500, 1000}) {
    const int64_t qq = q * q;
    std::vector<double> A((size_t)qq), G((size_t)qq), B((size_t)qq);
    for (int64_t i = 0; i < qq; ++i) A[(size_t)i] = G[(size_t)i] = u(gen);
    const double flop = nanosecondsPer(2.0 * (double)(qq * q), [&]() {
      linalg::gemm(false, false, q, q, q, 1, A.data(), q, G.data(), q, 0, B.data(), q);
    });
    // rank-one updates as the RankOne way makes them
    const int64_t updates = std::max<int64_t>(4, 20000000 / qq);
    const double axpy = nanosecondsPer((double)(updates * qq), [&]() {
      for (int64_t e = 0; e < updates; ++e) {
        const int64_t p = e % q, r = (e * 7) % q;
        const double* gp = G.data() + p * q;
        for (int64_t j = 0; j < q; ++j) {
          const double s = 0.5 * G[(size_t)(r + j * q)];
          double* bj = B.data() + j * q;
          for (int64_t h = 0; h < q; ++h) bj[h] += s * gp[h];
        }
      }
    });
    // entries at random places, as a row is gathered against G*A_i*G
    const int64_t count = 4000000;
    std::vector<int64_t> pos((size_t)count), pr((size_t)count);
    std::vector<double> val((size_t)count);
    std::uniform_int_distribution<int64_t> at(0, qq - 1), row(0, q - 1);
    for (int64_t e = 0; e < count; ++e) {
      pos[(size_t)e] = at(gen);
      pr[(size_t)e] = row(gen);
      val[(size_t)e] = u(gen);
    }
    std::sort(pos.begin(), pos.end());
    const double gather = nanosecondsPer((double)count, [&]() {
      double sum = 0;
      for (int64_t e = 0; e < count; ++e) sum += val[(size_t)e] * B[(size_t)pos[(size_t)e]];
      sink = sum;
    });
    // pairs: 8 entries of one row against each entry of the others
    const int64_t lead = 8;
    const double pair = nanosecondsPer((double)(count / 2 * lead), [&]() {
      double sum = 0;
      for (int64_t f = 0; f + 1 < count; f += 2) {
        const double* Gp = G.data() + pr[(size_t)f] * q;
        const double* Gr = G.data() + pr[(size_t)(f + 1)] * q;
        double part = 0;
        for (int64_t e = 0; e < lead; ++e) {
          const int64_t pe = pr[(size_t)(e * 3)], re = pr[(size_t)(e * 5 + 1)];
          part += val[(size_t)e] * (Gp[re] * Gr[pe] + Gr[re] * Gp[pe]);
        }
        sum += val[(size_t)f] * part;
      }
      sink = sum;
    });
    printf("%5lld | %.4f ns | %.3f ns | %.2f ns | %.2f ns\n", (long long)q, flop, axpy, gather,
           pair);
  }
  return 0;
}
