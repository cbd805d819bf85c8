// Semidefinite blocks, each held as the n^2 entries of its symmetric
// matrix in column order. Per block the scaling W maps U to R'*U*R, with
// R'*Z*R = inv(R)*X*inv(R)' = diag(lambda): from X = Lx*Lx', Z = Lz*Lz' and
// the singular value decomposition Lz'*Lx = U*diag(lambda)*V',
// R = Lx*V*diag(lambda)^(-1/2) and Rti = inv(R)' = Lz*U*diag(lambda)^(-1/2).
// The step to the boundary factors X and Z again (semidefinite_step.h),
// which costs less than keeping Lx and Lz. The block's part of the
// normal matrix is trace(A_r*G*A_i*G), G = R*R' (semidefinite_schur.h).
#include <math.h>
#include <string.h>

#include <algorithm>
#include <utility>
#include <vector>

#include "solver/cones/cone_set.h"
#include "solver/cones/semidefinite_schur.h"
#include "solver/cones/semidefinite_step.h"
#include "solver/dense/linalg.h"
#include "solver/interrupt.h"
#include "solver/problem.h"

namespace conesolver {
namespace {

int64_t squares(const std::vector<int64_t>& orders) {
  int64_t s = 0;
  for (int64_t q : orders) s += q * q;
  return s;
}

class SemidefiniteCone : public Cone {
 public:
  SemidefiniteCone(int64_t offset, const std::vector<int64_t>& orders)
      : Cone(offset, squares(orders)), orders_(orders) {
    int64_t most = 0;
    for (int64_t q : orders) most = q > most ? q : most;
    for (auto* a : {&R_, &Rti_, &G_}) a->assign((size_t)size(), 0);
    lam_.assign((size_t)sumOf(orders), 1);
    for (auto* a : {&t0_, &t1_, &t2_}) a->assign((size_t)(most * most), 0);
    w_.assign((size_t)most, 0);
  }
  const char* name() const override { return "semidefinite"; }
  int64_t blocks() const override { return (int64_t)orders_.size(); }
  double degree() const override { return (double)sumOf(orders_); }
  const std::vector<int64_t>& orders() const { return orders_; }

  void addUnit(double t, double* u) const override {
    each([&](int64_t s, int64_t q, size_t, int64_t) {
      for (int64_t i = 0; i < q; ++i) u[s + i + i * q] += t;
    });
  }
  double boundaryShift(const double* u) const override {
    double t = -INFINITY;
    each([&](int64_t s, int64_t q, size_t, int64_t) {
      symmetricPart(u + s, t0_.data(), q);
      t = fmax(t, -leastEigenvalue(t0_.data(), q));
    });
    return t;
  }
  void setUnitScaling() override {
    each([&](int64_t s, int64_t q, size_t, int64_t o1) {
      for (int64_t j = 0; j < q; ++j) {
        lam_[(size_t)(o1 + j)] = 1;
        for (int64_t i = 0; i < q; ++i)
          for (auto* a : {&R_, &Rti_, &G_}) (*a)[(size_t)(s + i + j * q)] = i == j;
      }
    });
  }
  bool setScaling(const double* x, const double* z) override {
    bool inside = true;
    each([&](int64_t s, int64_t q, size_t, int64_t o1) {
      if (inside && interrupted()) inside = false;
      if (inside) inside = blockScaling(x + s, z + s, s, q, o1);
    });
    return inside;
  }
  void apply(Product how, const double* u, double* out) const override {
    // F'*U*F for F = R, R', Rti or G (by Product): T = U*F (from U's
    // entries when it has few, as A'*y and c have), then the lower
    // triangle of F'*T in column panels, mirrored
    const std::vector<double>* factor[] = {&R_, &R_, &Rti_, &G_};
    const bool transposed = how == Product::Wt;
    const int64_t panel = 64;
    each([&](int64_t s, int64_t q, size_t, int64_t) {
      const double* F = factor[(int)how]->data() + s;
      double* T = t0_.data();
      double* O = out + s;
      if (transposed || !sparseProduct(u + s, F, q, T))
        linalg::gemm(false, transposed, q, q, q, 1, u + s, q, F, q, 0, T, q);
      for (int64_t j0 = 0; j0 < q; j0 += panel) {
        const int64_t w = q - j0 < panel ? q - j0 : panel;
        // rows j0.. of F' are F's columns j0.. (F = R') or rows j0..
        const double* Fr = transposed ? F + j0 : F + j0 * q;
        linalg::gemm(!transposed, false, q - j0, w, q, 1, Fr, q, T + j0 * q, q, 0, O + j0 + j0 * q,
                     q);
      }
      for (int64_t j = 1; j < q; ++j)
        for (int64_t i = 0; i < j; ++i) O[i + j * q] = O[j + i * q];
    });
  }
  void scaledPoint(const double*, double* lambda) const override {
    each([&](int64_t s, int64_t q, size_t, int64_t o1) {
      for (int64_t j = 0; j < q; ++j)
        for (int64_t i = 0; i < q; ++i) lambda[s + i + j * q] = i == j ? lam_[(size_t)(o1 + i)] : 0;
    });
  }
  void product(const double* u, const double* v, double* w) const override {
    // (U*V + V*U)/2 as the symmetric part of U*V
    each([&](int64_t s, int64_t q, size_t, int64_t) {
      linalg::gemm(false, false, q, q, q, 1, u + s, q, v + s, q, 0, t0_.data(), q);
      symmetricPart(t0_.data(), w + s, q);
    });
  }
  void lambdaProduct(const double* lambda, const double* v, double* w) const override {
    diagonal(lambda, v, w, false);
  }
  void quotient(const double* lambda, const double* v, double* w) const override {
    diagonal(lambda, v, w, true);
  }
  double maxStep(const double* x, const double* dx, const double* z,
                 const double* dz) const override {
    double a = INFINITY;
    each([&](int64_t s, int64_t q, size_t, int64_t) {
      for (int side = 0; side < 2; ++side) {
        double* L = t2_.data();
        symmetricPart((side == 0 ? x : z) + s, L, q);
        if (!linalg::choleskyLower(L, q, q)) {
          a = 0;
          return;
        }
        a = fmin(a, semidefiniteStep((side == 0 ? dx : dz) + s, L, q, t0_.data(), t1_.data(),
                                     small_, &fullSteps_));
      }
    });
    return a;
  }
  bool denseColumns() const override { return false; }
  void kktBlock(const Problem& P, KktBlock& out) const override;
  void kktRight(const double* r, double* out) const override { apply(Product::W, r, out); }
  void kktBack(const double* t, double* u) const override { apply(Product::Wt, t, u); }
  void analyse(const Problem& P) override;
  void addNormal(const Problem& P, double* M) const override;

 private:
  // f(first entry relative to the cone, order, block, offset of lambda)
  template <typename F>
  void each(F f) const {
    int64_t s = 0, o1 = 0;
    for (size_t k = 0; k < orders_.size(); ++k) {
      const int64_t q = orders_[k];
      f(s, q, k, o1);
      s += q * q;
      o1 += q;
    }
  }
  double leastEigenvalue(double* Y, int64_t q) const {
    return conesolver::leastEigenvalue(Y, q, w_.data());
  }
  static void symmetricPart(const double* A, double* B, int64_t q) {
    for (int64_t j = 0; j < q; ++j)
      for (int64_t i = 0; i < q; ++i) B[i + j * q] = (A[i + j * q] + A[j + i * q]) / 2;
  }
  // lambda o v entry by entry, or its quotient, lambda diagonal
  void diagonal(const double* lambda, const double* v, double* w, bool quotient) const {
    each([&](int64_t s, int64_t q, size_t, int64_t) {
      double* O = t0_.data();
      const double* V = v + s;
      for (int64_t j = 0; j < q; ++j) {
        const double lj = lambda[s + j + j * q];
        for (int64_t i = 0; i < q; ++i) {
          const double li = lambda[s + i + i * q];
          O[i + j * q] = quotient ? ((V[i + j * q] + V[j + i * q]) / 2) / ((li + lj) / 2)
                                  : (li * V[i + j * q] + lj * V[j + i * q]) / 2;
        }
      }
      memcpy(w + s, O, (size_t)(q * q) * sizeof(double));
    });
  }
  bool blockScaling(const double* x, const double* z, int64_t s, int64_t q, int64_t o1);
  // T = U*F from U's nonzero entries, false (T untouched) when U has more
  // than q^2/32 of them: a product by entries costs some 30 times a
  // BLAS-3 flop a term (bench/schur_costs.cpp's gathered entry).
  bool sparseProduct(const double* U, const double* F, int64_t q, double* T) const {
    const int64_t most = q * q / 32;
    int64_t n = 0;
    if (entryRow_.size() < (size_t)most) {
      entryRow_.resize((size_t)most);
      entryCol_.resize((size_t)most);
    }
    for (int64_t k = 0; k < q; ++k)
      for (int64_t i = 0; i < q; ++i)
        if (U[i + k * q] != 0) {
          if (n == most) return false;
          entryRow_[(size_t)n] = i;
          entryCol_[(size_t)n] = k;
          ++n;
        }
    for (int64_t j = 0; j < q; ++j) {
      double* t = T + j * q;
      const double* f = F + j * q;
      for (int64_t i = 0; i < q; ++i) t[i] = 0;
      for (int64_t e = 0; e < n; ++e) {
        const int64_t i = entryRow_[(size_t)e], k = entryCol_[(size_t)e];
        t[i] += U[i + k * q] * f[k];
      }
    }
    return true;
  }

  std::vector<int64_t> orders_;
  std::vector<double> R_, Rti_, G_;                                 // per block, n^2 each
  std::vector<double> lam_;                                         // per block, n each
  mutable std::vector<double> t0_, t1_, t2_, w_, small_, svdWork_;  // scratch
  mutable std::vector<int64_t> entryRow_, entryCol_;
  mutable int64_t fullSteps_ = 0;  // blocks whose step took the full way
  SemidefiniteSchur schur_;
};

bool SemidefiniteCone::blockScaling(const double* x, const double* z, int64_t s, int64_t q,
                                    int64_t o1) {
  double* R = R_.data() + s;
  double* Rti = Rti_.data() + s;
  double* Lx = R;  // the factors in R's and Rti's places until those are made
  double* Lz = Rti;
  double* lam = lam_.data() + o1;
  double* U = t1_.data();
  double* V = t2_.data();
  double* T = t0_.data();
  symmetricPart(x, Lx, q);
  symmetricPart(z, Lz, q);
  if (!linalg::choleskyLower(Lx, q, q) || !linalg::choleskyLower(Lz, q, q)) return false;
  for (int64_t j = 1; j < q; ++j)
    for (int64_t i = 0; i < j; ++i) Lx[i + j * q] = 0;  // T below is Lz'*Lx from Lx in full
  memcpy(T, Lx, (size_t)(q * q) * sizeof(double));
  linalg::multiplyLower(true, Lz, q, q, T, q, q);
  if (!linalg::svd(T, q, U, lam, V, &svdWork_)) return false;
  for (int64_t j = 0; j < q; ++j) {
    if (!(lam[j] > 0 && isfinite(lam[j]))) return false;
    const double h = 1 / sqrt(lam[j]);
    for (int64_t i = 0; i < q; ++i) {
      V[i + j * q] *= h;
      U[i + j * q] *= h;
    }
  }
  linalg::multiplyLower(false, Lx, q, q, V, q, q);
  memcpy(R, V, (size_t)(q * q) * sizeof(double));
  linalg::multiplyLower(false, Lz, q, q, U, q, q);
  memcpy(Rti, U, (size_t)(q * q) * sizeof(double));
  double* G = G_.data() + s;
  linalg::syrkLower(q, q, 1, R, q, 0, G, q);
  for (int64_t j = 1; j < q; ++j)
    for (int64_t i = 0; i < j; ++i) G[i + j * q] = G[j + i * q];
  for (int64_t i = 0; i < q * q; ++i)
    if (!isfinite(G[i]) || !isfinite(Rti[i])) return false;
  return true;
}

void SemidefiniteCone::kktBlock(const Problem& P, KktBlock& out) const {
  // scaled and dense: per row met, the block's part of the row mapped by W
  // (R'*A_i*R), rows in ascending order
  each([&](int64_t s, int64_t q, size_t, int64_t) {
    const int64_t qq = q * q, c0 = offset() + s - P.nd;
    std::vector<std::vector<std::pair<int64_t, double>>> rows((size_t)P.m);
    for (int64_t t = 0; t < qq; ++t)
      for (int64_t e = P.sp[(size_t)(c0 + t)]; e < P.sp[(size_t)(c0 + t + 1)]; ++e)
        rows[(size_t)P.si[(size_t)e]].push_back({t, P.sx[(size_t)e]});
    std::vector<double> U((size_t)qq), T((size_t)qq);
    for (int64_t i = 0; i < P.m; ++i) {
      if (rows[(size_t)i].empty()) continue;
      std::fill(U.begin(), U.end(), 0.0);
      for (const auto& te : rows[(size_t)i]) U[(size_t)te.first] = te.second;
      linalg::gemm(false, false, q, q, q, 1, U.data(), q, R_.data() + s, q, 0, t0_.data(), q);
      linalg::gemm(true, false, q, q, q, 1, R_.data() + s, q, t0_.data(), q, 0, T.data(), q);
      for (int64_t t = 0; t < qq; ++t) out.add(KktBlock::row(i), s + t, T[(size_t)t]);
    }
    for (int64_t t = 0; t < qq; ++t) out.add(s + t, s + t, -1);
  });
}

void SemidefiniteCone::analyse(const Problem& P) {
  schur_.analyse(P, offset() - P.nd, orders_, P.threads);
}

void SemidefiniteCone::addNormal(const Problem&, double* M) const { schur_.add(G_.data(), M); }

}  // namespace

std::unique_ptr<Cone> makeSemidefiniteCone(int64_t offset, const std::vector<int64_t>& orders) {
  return std::unique_ptr<Cone>(new SemidefiniteCone(offset, orders));
}

}  // namespace conesolver
