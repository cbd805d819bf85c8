// The sparse LDL' on the KKT matrices of cone programs, in the
// approximate-minimum-degree order against the natural one and a plain
// minimum-degree order (exact degrees, tests/support): nnz(L), the time of the
// order, of the analysis and of one factorization (median of the runs),
// and the backward error |K*x - b| / (|K| |x| + |b|) of a solve (max norms). The contenders
// alternate within each run; one thread. Figures only, nothing asserted.
//   sparse_ldl_bench [runs] [largest m] [pattern file prefix]
// The KKT matrix of  min c'x, G*x + s = h, s in K  is
//   [delta*I, G'; G, -W^2]
// G m x n (n = m/2) with 3 entries a column; W^2 diagonal for the LP,
// one dense 3 x 3 block per cone for the second-order cones of size 3.
// The LP's rows are either drawn in a window that moves down the columns
// (a banded, staircase pattern) or anywhere (a random sparse G). With a
// file prefix, each pattern is written as 1-based (row, column) pairs of
// its upper triangle, one per line, for outside checks of the fill.
#include <math.h>
#include <stdio.h>
#include <stdlib.h>

#include <algorithm>
#include <chrono>
#include <numeric>
#include <random>
#include <string>
#include <vector>

#include "solver/sparse/ldl.h"
#include "tests/support/plain_minimum_degree.h"

namespace {

using conesolver::sparse::Ldl;
using conesolver::sparse::minimumDegreeOrder;
using conesolver::sparse::Upper;

enum class Kind { bandedLp, randomLp, cones3 };

struct Model {
  const char* name;
  Upper a;
  std::vector<signed char> sign;
};

Model kkt(Kind kind, int64_t m, unsigned seed) {
  const int64_t n = m / 2;
  std::mt19937_64 gen(seed);
  std::uniform_real_distribution<double> u(-1.0, 1.0);
  // Columns of the upper triangle: 0..n-1 the (1,1) block (diagonal only),
  // n..n+m-1 G's rows with their entries of G' above the diagonal.
  std::vector<std::vector<std::pair<int64_t, double>>> col(n + m);
  const int64_t window = 60;
  for (int64_t j = 0; j < n; ++j) {
    int64_t rows[3];
    for (int e = 0; e < 3; ++e) {
      if (kind == Kind::randomLp) {
        rows[e] = (int64_t)(gen() % (uint64_t)m);
      } else {
        const int64_t centre = j * m / n;
        rows[e] = std::min<int64_t>(
            m - 1, std::max<int64_t>(0, centre + (int64_t)(gen() % (2 * window + 1)) - window));
      }
    }
    std::sort(rows, rows + 3);
    for (int e = 0; e < 3; ++e)
      if (e == 0 || rows[e] != rows[e - 1]) col[n + rows[e]].push_back({j, u(gen)});
  }
  for (int64_t j = 0; j < n; ++j) col[j].push_back({j, 1e-8});
  for (int64_t r = 0; r < m; ++r) {
    const int64_t j = n + r;
    if (kind == Kind::cones3 && r % 3 > 0) {
      // The cone's block -eta^2 (I + v v'), its entries above the diagonal.
      for (int64_t s = r - r % 3; s < r; ++s)
        col[j].push_back({n + s, -0.3 * (1.0 + 0.1 * u(gen))});
    }
    // (diagonally dominant: the block stays negative definite)
    col[j].push_back(
        {j, kind == Kind::cones3 ? -(0.7 + pow(10.0, u(gen))) : -pow(10.0, 2.0 * u(gen))});
  }
  Model md;
  md.name = kind == Kind::bandedLp   ? "LP, banded G"
            : kind == Kind::randomLp ? "LP, random G"
                                     : "3-cones";
  Upper& a = md.a;
  a.n = n + m;
  a.p.assign(a.n + 1, 0);
  for (int64_t j = 0; j < a.n; ++j) {
    std::sort(col[j].begin(), col[j].end());
    for (const auto& e : col[j]) {
      a.i.push_back(e.first);
      a.x.push_back(e.second);
    }
    a.p[j + 1] = (int64_t)a.i.size();
  }
  md.sign.assign(a.n, 1);
  for (int64_t j = n; j < a.n; ++j) md.sign[j] = -1;
  return md;
}

double seconds() {
  return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

double median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v.empty() ? NAN : v[v.size() / 2];
}

double residual(const Upper& a, const std::vector<double>& x, const std::vector<double>& b) {
  std::vector<double> r = b;
  for (int64_t j = 0; j < a.n; ++j)
    for (int64_t q = a.p[j]; q < a.p[j + 1]; ++q) {
      const int64_t i = a.i[q];
      r[i] -= a.x[q] * x[j];
      if (i != j) r[j] -= a.x[q] * x[i];
    }
  double rn = 0, an = 0, xn = 0, bn = 0;
  for (int64_t k = 0; k < a.n; ++k) {
    rn = std::max(rn, fabs(r[k]));
    xn = std::max(xn, fabs(x[k]));
    bn = std::max(bn, fabs(b[k]));
  }
  for (double v : a.x) an = std::max(an, fabs(v));
  return rn / (an * xn + bn);
}

void write(const Upper& a, const std::string& file) {
  FILE* f = fopen(file.c_str(), "w");
  if (!f) return;
  for (int64_t j = 0; j < a.n; ++j)
    for (int64_t q = a.p[j]; q < a.p[j + 1]; ++q)
      fprintf(f, "%lld %lld\n", (long long)a.i[q] + 1, (long long)j + 1);
  fclose(f);
}

// The factor of the natural order beyond this many entries is only counted.
const int64_t kMostNatural = 60000000;

struct Figures {
  std::vector<double> order, analyse, factor, solve;
  int64_t nnz = -1;
  double residual = NAN;
  bool factored = false;
};

const char* const kOrders[] = {"natural", "plain min. degree", "approx. min. degree"};

void run(const Model& md, int runs) {
  const Upper& a = md.a;
  std::vector<int64_t> natural(a.n);
  std::iota(natural.begin(), natural.end(), 0);
  Figures fig[3];  // as kOrders
  std::vector<double> b(a.n);
  std::mt19937_64 gen(5);
  std::uniform_real_distribution<double> u(-1.0, 1.0);
  for (double& v : b) v = u(gen);
  for (int r = 0; r < runs; ++r)
    for (int c = 0; c < 3; ++c) {
      const int which = (c + r) % 3;
      Figures& f = fig[which];
      Ldl ldl;
      std::vector<int64_t> perm = natural;
      double t0 = seconds();
      if (which == 1) perm = plainMinimumDegree(a);
      if (which == 2) minimumDegreeOrder(a, perm);
      double t1 = seconds();
      if (!ldl.analyse(a, perm)) {
        f.nnz = -2;
        continue;
      }
      double t2 = seconds();
      f.order.push_back(t1 - t0);
      f.analyse.push_back(t2 - t1);
      f.nnz = ldl.factorNonzeros();
      if (which == 0 && f.nnz > kMostNatural) continue;
      int64_t corrected = 0;
      if (!ldl.factor(a.x.data(), md.sign.data(), 1e-13, 1e-7, &corrected)) continue;
      double t3 = seconds();
      std::vector<double> x = b;
      ldl.solve(x.data());
      double t4 = seconds();
      f.factor.push_back(t3 - t2);
      f.solve.push_back(t4 - t3);
      f.residual = residual(a, x, b);
      f.factored = true;
    }
  for (int c = 0; c < 3; ++c) {
    const Figures& f = fig[c];
    printf("  %-19s nnz(L) %11lld (%6.2f a row)  order %7.4f s  analyse %7.4f s", kOrders[c],
           (long long)f.nnz, (double)f.nnz / (double)a.n, median(f.order), median(f.analyse));
    if (f.factored)
      printf("  factor %7.4f s  solve %7.4f s  backward error %.1e\n", median(f.factor),
             median(f.solve), f.residual);
    else
      printf("  (not factored)\n");
  }
  const Figures& own = fig[2];
  for (int c = 0; c < 2; ++c) {
    if (fig[c].nnz <= 0 || own.nnz <= 0) continue;
    printf("  %s / approx. min. degree: nnz(L) %.3f", kOrders[c],
           (double)fig[c].nnz / (double)own.nnz);
    if (fig[c].factored && own.factored)
      printf(", factor time %.2f", median(fig[c].factor) / median(own.factor));
    if (c == 1) printf(", order time %.2f", median(fig[c].order) / median(own.order));
    printf("\n");
  }
}

}  // namespace

int main(int argc, char** argv) {
  const int runs = argc > 1 ? std::max(1, atoi(argv[1])) : 5;
  const int64_t largest = argc > 2 ? atoll(argv[2]) : 100000;
  const std::string prefix = argc > 3 ? argv[3] : "";
  printf("sparse LDL' on KKT matrices [delta*I, G'; G, -W^2], G m x m/2, 3 entries a column;\n");
  printf("one thread, %d runs each, the three orders alternating, medians\n", runs);
  const Kind kinds[] = {Kind::bandedLp, Kind::cones3, Kind::randomLp};
  for (int64_t m : {(int64_t)10000, (int64_t)100000}) {
    if (m > largest) break;
    for (Kind kind : kinds) {
      if (kind == Kind::randomLp && m > 10000) continue;  // its fill grows as m^2
      const Model md = kkt(kind, m, 11);
      printf("%s, m = %lld (KKT order %lld, %lld entries in the upper triangle)\n", md.name,
             (long long)m, (long long)md.a.n, (long long)md.a.p[md.a.n]);
      if (!prefix.empty())
        write(md.a, prefix + "_" + std::to_string((int)kind) + "_" + std::to_string(m) + ".txt");
      run(md, runs);
      fflush(stdout);
    }
  }
  return 0;
}
