// Semidefinite blocks, each held as the n^2 entries of its symmetric
// matrix in column order. Per block the scaling W maps U to R'*U*R, with
// R'*Z*R = inv(R)*X*inv(R)' = diag(lambda): from X = Lx*Lx', Z = Lz*Lz' and
// the singular value decomposition Lz'*Lx = U*diag(lambda)*V',
// R = Lx*V*diag(lambda)^(-1/2) and Rti = inv(R)' = Lz*U*diag(lambda)^(-1/2).
// Lx and Lz are kept for the step to the boundary. The block's part of the
// normal matrix is trace(A_r*G*A_i*G), G = R*R', from the entries of A's
// rows in it.
#include <math.h>
#include <string.h>

#include <vector>

#include "solver/cones/cone_set.h"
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
    for (auto* a : {&R_, &Rt_, &Rti_, &Rtit_, &G_, &Lx_, &Lz_}) a->assign((size_t)size(), 0);
    lam_.assign((size_t)sumOf(orders), 1);
    for (auto* a : {&t0_, &t1_, &t2_, &t3_}) a->assign((size_t)(most * most), 0);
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
          for (auto* a : {&R_, &Rt_, &Rti_, &Rtit_, &G_, &Lx_, &Lz_})
            (*a)[(size_t)(s + i + j * q)] = i == j;
      }
    });
  }
  bool setScaling(const double* x, const double* z) override {
    bool inside = true;
    each([&](int64_t s, int64_t q, size_t, int64_t o1) {
      if (inside && interrupted()) inside = false;
      if (inside) inside = blockScaling(x + s, z + s, s, q, o1);
    });
    spectral_ = precise_ && inside;
    return inside;
  }
  void setPrecise() override {
    if (precise_) return;
    precise_ = true;
    Q_.assign((size_t)size(), 0);
    g_.assign(lam_.size(), 1);
  }
  void apply(Product how, const double* u, double* out) const override {
    // F'*(U*F) for the factor F of the product (F' kept beside it)
    const std::vector<double>* right[] = {&R_, &Rt_, &Rti_, &G_};  // by Product
    const std::vector<double>* left[] = {&Rt_, &R_, &Rtit_, &G_};
    const int h = (int)how;
    if (spectral_ && how == Product::W2) {
      // G*U*G = Q*(diag(g)*(Q'*U*Q)*diag(g))*Q' for G = Q*diag(g)*Q': the
      // large and small eigenvalues scale apart, not summed together
      each([&](int64_t s, int64_t q, size_t, int64_t o1) {
        const double* Q = Q_.data() + s;
        const double* g = g_.data() + o1;
        linalg::gemm(true, false, q, q, q, 1, Q, q, u + s, q, 0, t0_.data(), q);
        linalg::gemm(false, false, q, q, q, 1, t0_.data(), q, Q, q, 0, t1_.data(), q);
        for (int64_t j = 0; j < q; ++j)
          for (int64_t i = 0; i < q; ++i) t1_[(size_t)(i + j * q)] *= g[i] * g[j];
        linalg::gemm(false, false, q, q, q, 1, Q, q, t1_.data(), q, 0, t0_.data(), q);
        linalg::gemm(false, true, q, q, q, 1, t0_.data(), q, Q, q, 0, out + s, q);
      });
      return;
    }
    each([&](int64_t s, int64_t q, size_t, int64_t) {
      linalg::gemm(false, false, q, q, q, 1, u + s, q, right[h]->data() + s, q, 0, t0_.data(), q);
      linalg::gemm(false, false, q, q, q, 1, left[h]->data() + s, q, t0_.data(), q, 0, out + s, q);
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
    (void)x;
    (void)z;
    double a = INFINITY;
    // on a block U = L*L': 1/max(-eig(L\dU/L'))
    auto block = [&](const double* L, const double* du, int64_t q) {
      double* Y = t0_.data();
      double* T = t1_.data();
      symmetricPart(du, Y, q);
      linalg::solveLower(false, L, q, q, Y, q, q);
      for (int64_t j = 0; j < q; ++j)
        for (int64_t i = 0; i < q; ++i) T[i + j * q] = Y[j + i * q];
      linalg::solveLower(false, L, q, q, T, q, q);
      symmetricPart(T, Y, q);
      const double low = leastEigenvalue(Y, q);
      if (low < 0) a = fmin(a, -1 / low);
    };
    each([&](int64_t s, int64_t q, size_t, int64_t) {
      block(Lx_.data() + s, dx + s, q);
      block(Lz_.data() + s, dz + s, q);
    });
    return a;
  }
  bool denseColumns() const override { return false; }
  void kktBlock(const Problem& P, KktBlock& out) const override {
    // scaled and dense: per row met, the block's part of the row mapped by
    // W (from the rows' entries gathered in analyse)
    (void)P;
    each([&](int64_t s, int64_t q, size_t k, int64_t) {
      const std::vector<int64_t>& start = start_[k];
      double* U = t1_.data();
      double* T = t2_.data();
      for (int64_t i = 0; i < m_; ++i) {
        const int64_t e0 = start[(size_t)i], e1 = start[(size_t)(i + 1)];
        if (e0 == e1) continue;
        for (int64_t t = 0; t < q * q; ++t) U[t] = 0;
        for (int64_t e = e0; e < e1; ++e) U[pos_[(size_t)e]] = val_[(size_t)e];
        linalg::gemm(false, false, q, q, q, 1, U, q, R_.data() + s, q, 0, t0_.data(), q);
        linalg::gemm(false, false, q, q, q, 1, Rt_.data() + s, q, t0_.data(), q, 0, T, q);
        for (int64_t t = 0; t < q * q; ++t) out.add(KktBlock::row(i), s + t, T[t]);
      }
      for (int64_t t = 0; t < q * q; ++t) out.add(s + t, s + t, -1);
    });
  }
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
  // The least eigenvalue of the symmetric Y (overwritten), or where the
  // eigenvalue method fails Gershgorin's bound below it.
  double leastEigenvalue(double* Y, int64_t q) const {
    double bound = INFINITY;
    for (int64_t i = 0; i < q; ++i) {
      double off = 0;
      for (int64_t j = 0; j < q; ++j)
        if (j != i) off += fabs(Y[i + j * q]);
      bound = fmin(bound, Y[i + i * q] - off);
    }
    if (!linalg::symmetricEigenvalues(Y, q, w_.data())) return bound;
    double low = INFINITY;
    for (int64_t i = 0; i < q; ++i) low = fmin(low, w_[(size_t)i]);
    return low;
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

  std::vector<int64_t> orders_;
  std::vector<double> R_, Rt_, Rti_, Rtit_, G_, Lx_, Lz_;  // per block, n^2 each
  std::vector<double> lam_;                                // per block, n each
  // after setPrecise: G = Q*diag(g)*Q' per block
  bool precise_ = false, spectral_ = false;  // asked; Q and g there
  std::vector<double> Q_, g_;
  mutable std::vector<double> t0_, t1_, t2_, t3_, w_;  // scratch
  // The entries of A's rows in block k: row i's are start_[k][i] to
  // start_[k][i + 1] - 1, at pos_ within the block, with values val_.
  std::vector<std::vector<int64_t>> start_;
  std::vector<int64_t> pos_;
  std::vector<double> val_;
  int64_t m_ = 0;
};

bool SemidefiniteCone::blockScaling(const double* x, const double* z, int64_t s, int64_t q,
                                    int64_t o1) {
  double* R = R_.data() + s;
  double* Rti = Rti_.data() + s;
  double* Lx = Lx_.data() + s;
  double* Lz = Lz_.data() + s;
  double* lam = lam_.data() + o1;
  double* U = t1_.data();
  double* V = t2_.data();
  double* T = t3_.data();
  symmetricPart(x, Lx, q);
  symmetricPart(z, Lz, q);
  if (!linalg::choleskyLower(Lx, q, q) || !linalg::choleskyLower(Lz, q, q)) return false;
  for (int64_t j = 1; j < q; ++j)
    for (int64_t i = 0; i < j; ++i) Lx[i + j * q] = Lz[i + j * q] = 0;
  linalg::gemm(true, false, q, q, q, 1, Lz, q, Lx, q, 0, T, q);
  if (!linalg::svd(T, q, U, lam, V)) return false;
  for (int64_t j = 0; j < q; ++j) {
    if (!(lam[j] > 0 && isfinite(lam[j]))) return false;
    const double h = 1 / sqrt(lam[j]);
    for (int64_t i = 0; i < q; ++i) {
      V[i + j * q] *= h;
      U[i + j * q] *= h;
    }
  }
  linalg::gemm(false, false, q, q, q, 1, Lx, q, V, q, 0, R, q);
  linalg::gemm(false, false, q, q, q, 1, Lz, q, U, q, 0, Rti, q);
  double* Rt = Rt_.data() + s;
  double* Rtit = Rtit_.data() + s;
  for (int64_t j = 0; j < q; ++j)
    for (int64_t i = 0; i < q; ++i) {
      Rt[j + i * q] = R[i + j * q];
      Rtit[j + i * q] = Rti[i + j * q];
    }
  double* G = G_.data() + s;
  linalg::gemm(false, true, q, q, q, 1, R, q, R, q, 0, G, q);
  for (int64_t i = 0; i < q * q; ++i)
    if (!isfinite(G[i]) || !isfinite(Rti[i])) return false;
  if (precise_) {
    double* Q = Q_.data() + s;
    memcpy(Q, G, (size_t)(q * q) * sizeof(double));
    if (!linalg::symmetricEigen(Q, q, g_.data() + o1)) return false;
  }
  return true;
}

void SemidefiniteCone::analyse(const Problem& P) {
  m_ = P.m;
  start_.assign(orders_.size(), std::vector<int64_t>((size_t)(P.m + 1), 0));
  pos_.clear();
  val_.clear();
  // count by row, then place: the columns of block k are its entries
  each([&](int64_t s, int64_t q, size_t k, int64_t) {
    std::vector<int64_t>& st = start_[k];
    const int64_t first = offset() + s - P.nd;
    for (int64_t j = 0; j < q * q; ++j)
      for (int64_t e = P.sp[(size_t)(first + j)]; e < P.sp[(size_t)(first + j + 1)]; ++e)
        ++st[(size_t)(P.si[(size_t)e] + 1)];
    const int64_t base = (int64_t)pos_.size();
    for (int64_t i = 0; i < P.m; ++i) st[(size_t)(i + 1)] += st[(size_t)i];
    pos_.resize((size_t)(base + st[(size_t)P.m]));
    val_.resize(pos_.size());
    std::vector<int64_t> next(st.begin(), st.end() - 1);
    for (int64_t j = 0; j < q * q; ++j)
      for (int64_t e = P.sp[(size_t)(first + j)]; e < P.sp[(size_t)(first + j + 1)]; ++e) {
        const int64_t at = base + next[(size_t)P.si[(size_t)e]]++;
        pos_[(size_t)at] = j;
        val_[(size_t)at] = P.sx[(size_t)e];
      }
    for (int64_t& v : st) v += base;
  });
}

void SemidefiniteCone::addNormal(const Problem&, double* M) const {
  const int64_t m = m_;
  each([&](int64_t s, int64_t q, size_t k, int64_t) {
    const double* G = G_.data() + s;
    const std::vector<int64_t>& start = start_[k];
    double* B = t0_.data();
    double* Ai = t1_.data();
    double* T = t2_.data();
    for (int64_t i = 0; i < m; ++i) {
      const int64_t e0 = start[(size_t)i], e1 = start[(size_t)(i + 1)];
      if (e0 == e1) continue;
      if (interrupted()) return;
      if (e1 - e0 <= 2 * q) {
        // B = sum of a*G(:, p)*G(r, :) over the row's entries a at (p, r)
        for (int64_t t = 0; t < q * q; ++t) B[t] = 0;
        for (int64_t e = e0; e < e1; ++e) {
          const int64_t p = pos_[(size_t)e] % q, r = pos_[(size_t)e] / q;
          const double a = val_[(size_t)e];
          const double* gp = G + p * q;
          for (int64_t j = 0; j < q; ++j) {
            const double t = a * G[r + j * q];
            if (t == 0) continue;
            double* b = B + j * q;
            for (int64_t h = 0; h < q; ++h) b[h] += t * gp[h];
          }
        }
      } else {
        for (int64_t t = 0; t < q * q; ++t) Ai[t] = 0;
        for (int64_t e = e0; e < e1; ++e) Ai[pos_[(size_t)e]] = val_[(size_t)e];
        linalg::gemm(false, false, q, q, q, 1, Ai, q, G, q, 0, T, q);
        linalg::gemm(false, false, q, q, q, 1, G, q, T, q, 0, B, q);
      }
      double* col = M + i * m;
      for (int64_t r = i; r < m; ++r) {
        double sum = 0;
        for (int64_t e = start[(size_t)r]; e < start[(size_t)(r + 1)]; ++e)
          sum += val_[(size_t)e] * B[pos_[(size_t)e]];
        col[r] += sum;
      }
    }
  });
}

}  // namespace

std::unique_ptr<Cone> makeSemidefiniteCone(int64_t offset, const std::vector<int64_t>& orders) {
  return std::unique_ptr<Cone>(new SemidefiniteCone(offset, orders));
}

}  // namespace conesolver
