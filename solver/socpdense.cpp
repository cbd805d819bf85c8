// r = socpdense(A, b, c, K, opts), r = socpdense(A, b, c, K, opts, s): the
// interior-point iterations of a small dense cone program min c'*x,
// A*x = b, x in K, in one call.
//
// K = [nf, nl, q_1, ..., q_p]: nf free variables, nl nonnegative ones, then
// second-order cones of sizes q_k >= 2, in that order in x; s = [n_1, ...]
// the orders of semidefinite blocks after them, each the n_k^2 entries of
// its matrix in column order (only the symmetric parts of A's rows and of
// c meet a block). opts = [tol, maxit]. The method is the homogeneous
// self-dual embedding with Nesterov-Todd scaling and Mehrotra's
// predictor-corrector: each Newton system is reduced to the normal
// equations A*W^2*A' (free columns weighted by kFreeWeight), factored by a
// dense Cholesky factorization, and refined on the whole system. Rows and
// columns are equilibrated first (the columns of a cone or block share one
// scale). On a block W maps U to R'*U*R with R'*Z*R = inv(R)*X*inv(R)' =
// diag(lambda); the block's part of the normal matrix is formed from the
// entries of A's rows in it.
//
// r = [x; y; z; info; history]: x, y, z in the given units (a solution, or
// the certificate the status names), info the kInfoLength figures below and
// history the kHistoryWidth figures of every iteration, iteration 0 first.
// Everything is computed here in plain loops: the same bits in every build.
#include <math.h>
#include <string.h>

#include <chrono>

#include "host/views.h"
#include "portable/overflow.h"
#include "solver/dense_matrix.h"

namespace {

const char* const kCommand = "socpdense";

constexpr double kFreeWeight = 1e8;
constexpr int kInfoLength = 12;
constexpr int kHistoryWidth = 8;
constexpr double kMaxIterations = 10000;

// Status codes in info(1).
enum Status {
  kSolved = 0,
  kPrimalInfeasible = 1,
  kDualInfeasible = 2,
  kIterationLimit = 3,
  kNumericalProblems = 4,
  kRankDeficient = 5  // the first normal matrix is singular or nearly so
};

// The problem in its working units, and its cones.
struct Problem {
  int64_t m, n, nf, nl, p;
  const double* size;  // p cone sizes (doubles holding integers)
  double* A;           // m x n, equilibrated
  double* b;
  double* c;
  double* dr;  // row scales
  double* ds;  // column scales
  // Semidefinite blocks: ps orders, the first block's first entry at
  // sdpStart (= n without blocks), nmax the largest order.
  int64_t ps = 0, sdpStart = 0, nmax = 0;
  const double* order = nullptr;
  double* work = nullptr;  // four nmax x nmax matrices and 3*nmax entries
  // The entries of A's rows in block k: row i's are entryStart[k*(m+1)+i]
  // to entryStart[k*(m+1)+i+1]-1, at entryPos within the block.
  int64_t* entryStart = nullptr;
  int64_t* entryPos = nullptr;
  double* entryVal = nullptr;
  // Ctrl-C seen: the iterations stop, and the host keeps nothing.
  mutable bool interrupted = false;
  double* matrix(int i) const { return work + i * nmax * nmax; }
  double* vectors() const { return work + 4 * nmax * nmax; }
};

// Nesterov-Todd scaling of the cone part, n-vectors indexed like x (the
// free entries hold the weight in d).
struct Scaling {
  double* d;     // W^2 on free and linear entries
  double* wl;    // W on linear entries
  double* wb;    // per cone: W^2 = rho2*(2*wb*wb' - J)
  double* v;     // per cone: W = rho*(2*v*v' - J)
  double* rho2;  // p
  double* rho;   // p
  // per semidefinite block: R, R', Rti = inv(R)', Rti', G = R*R', the
  // Cholesky factors Lx and Lz of X and Z (n_k^2 each) and lambda
  double* R = nullptr;
  double* Rt = nullptr;
  double* Rti = nullptr;
  double* Rtit = nullptr;
  double* G = nullptr;
  double* Lx = nullptr;
  double* Lz = nullptr;
  double* lam = nullptr;
};

double dot(const double* u, const double* v, int64_t n) {
  double s = 0;
  for (int64_t i = 0; i < n; ++i) s += u[i] * v[i];
  return s;
}

double norm2(const double* u, int64_t n) { return sqrt(dot(u, u, n)); }

// Walks the entries of A's rows in the semidefinite blocks: f(row, column,
// value), by block, then row, then column.
template <typename F>
void eachBlockEntry(const Problem& P, F f) {
  int64_t s = P.sdpStart;
  for (int64_t k = 0; k < P.ps; ++k) {
    const int64_t* start = P.entryStart + k * (P.m + 1);
    for (int64_t i = 0; i < P.m; ++i)
      for (int64_t e = start[i]; e < start[i + 1]; ++e) f(i, s + P.entryPos[e], P.entryVal[e]);
    s += (int64_t)P.order[k] * (int64_t)P.order[k];
  }
}

// y = A*u (m-vector); the blocks' columns by their entries.
void timesA(const Problem& P, const double* u, double* y) {
  for (int64_t i = 0; i < P.m; ++i) y[i] = 0;
  for (int64_t j = 0; j < P.sdpStart; ++j) {
    const double* a = P.A + j * P.m;
    const double t = u[j];
    for (int64_t i = 0; i < P.m; ++i) y[i] += a[i] * t;
  }
  eachBlockEntry(P, [&](int64_t i, int64_t j, double a) { y[i] += a * u[j]; });
}

// u = A'*y (n-vector).
void timesAt(const Problem& P, const double* y, double* u) {
  for (int64_t j = 0; j < P.sdpStart; ++j) u[j] = dot(P.A + j * P.m, y, P.m);
  for (int64_t j = P.sdpStart; j < P.n; ++j) u[j] = 0;
  eachBlockEntry(P, [&](int64_t i, int64_t j, double a) { u[j] += a * y[i]; });
}

// Walks the cones: f(first index, size, cone number).
template <typename F>
void eachCone(const Problem& P, F f) {
  int64_t s = P.nf + P.nl;
  for (int64_t k = 0; k < P.p; ++k) {
    const int64_t q = (int64_t)P.size[k];
    f(s, q, k);
    s += q;
  }
}

// Whether the host asks the command to stop (asked between the long steps
// of the blocks: an embedded build answers, a real host never); once seen,
// true until the call ends.
bool stopping(const Problem& P) {
  if (!P.interrupted && interruptRequested()) P.interrupted = true;
  return P.interrupted;
}

// Walks the semidefinite blocks: f(first index, order, block number,
// offset of its matrices, offset of its lambda).
template <typename F>
void eachBlock(const Problem& P, F f) {
  int64_t s = P.sdpStart, o2 = 0, o1 = 0;
  for (int64_t k = 0; k < P.ps; ++k) {
    const int64_t q = (int64_t)P.order[k];
    f(s, q, k, o2, o1);
    s += q * q;
    o2 += q * q;
    o1 += q;
  }
}

// The kinds of W products on the cone part of an n-vector, in place: W,
// W', inv(W)' and W'*W (W is symmetric but on the semidefinite blocks).
enum Product { kW, kWt, kWinv, kW2 };

// One block U of order q: F'*(U*F) for the factor F of the product, R,
// R', Rti or G (F' kept beside it: R', R, Rti', G).
void scaleBlock(const Problem& P, const Scaling& S, Product how, double* U, int64_t q, int64_t o2) {
  double* T = P.matrix(0);
  double* V = P.matrix(1);
  const double* right[] = {S.R, S.Rt, S.Rti, S.G};  // by Product
  const double* left[] = {S.Rt, S.R, S.Rtit, S.G};
  dense::multiply(U, right[how] + o2, T, q);
  dense::multiply(left[how] + o2, T, V, q);
  memcpy(U, V, (size_t)(q * q) * sizeof(double));
}

void scale(const Problem& P, const Scaling& S, Product how, double* u, bool blocks = true) {
  if (blocks)
    eachBlock(P, [&](int64_t s, int64_t q, int64_t, int64_t o2, int64_t) {
      scaleBlock(P, S, how, u + s, q, o2);
    });
  if (how == kWt) how = kW;
  for (int64_t j = P.nf; j < P.nf + P.nl; ++j) {
    if (how == kW)
      u[j] = S.wl[j] * u[j];
    else if (how == kWinv)
      u[j] = u[j] / S.wl[j];
    else
      u[j] = S.d[j] * u[j];
  }
  eachCone(P, [&](int64_t s, int64_t q, int64_t k) {
    double* w = u + s;
    const double* g = (how == kW2 ? S.wb : S.v) + s;
    // rho*(2*g*(g'*u) - J*u) for W, with J*g for W's inverse.
    double t = g[0] * w[0];
    if (how == kWinv)
      for (int64_t i = 1; i < q; ++i) t -= g[i] * w[i];
    else
      for (int64_t i = 1; i < q; ++i) t += g[i] * w[i];
    t *= 2;
    const double f = how == kW ? S.rho[k] : how == kW2 ? S.rho2[k] : 1 / S.rho[k];
    w[0] = f * (t * g[0] - w[0]);
    if (how == kWinv)
      for (int64_t i = 1; i < q; ++i) w[i] = f * (w[i] - t * g[i]);
    else
      for (int64_t i = 1; i < q; ++i) w[i] = f * (t * g[i] + w[i]);
  });
}

// W^2 on the whole vector: the free entries weighted too.
void scaleAll(const Problem& P, const Scaling& S, double* u) {
  for (int64_t j = 0; j < P.nf; ++j) u[j] = kFreeWeight * u[j];
  scale(P, S, kW2, u);
}

// Jordan products on the cone part of n-vectors: w = u o v, the same when
// u's blocks are diagonal (lambda), or the w with u o w = v for such a u;
// w may be u or v.
enum JordanKind { kProduct, kDiagonalProduct, kQuotient };

void jordanBlock(const Problem& P, const double* U, const double* V, double* W, int64_t q,
                 JordanKind kind) {
  double* T = P.matrix(0);
  double* O = P.matrix(1);
  if (kind == kProduct) {
    // (U*V + V*U)/2 as the symmetric part of U*V
    dense::multiply(U, V, T, q);
    dense::symmetricPart(T, O, q);
  } else {
    for (int64_t j = 0; j < q; ++j) {
      const double lj = U[j + j * q];
      for (int64_t i = 0; i < q; ++i) {
        const double li = U[i + i * q];
        if (kind == kDiagonalProduct)
          O[i + j * q] = (li * V[i + j * q] + lj * V[j + i * q]) / 2;
        else
          O[i + j * q] = ((V[i + j * q] + V[j + i * q]) / 2) / ((li + lj) / 2);
      }
    }
  }
  memcpy(W, O, (size_t)(q * q) * sizeof(double));
}

void jordan(const Problem& P, const double* u, const double* v, double* w, JordanKind kind) {
  eachBlock(P, [&](int64_t s, int64_t q, int64_t, int64_t, int64_t) {
    jordanBlock(P, u + s, v + s, w + s, q, kind);
  });
  const bool quotient = kind == kQuotient;
  for (int64_t j = P.nf; j < P.nf + P.nl; ++j) w[j] = quotient ? v[j] / u[j] : u[j] * v[j];
  eachCone(P, [&](int64_t s, int64_t q, int64_t) {
    const double* a = u + s;
    const double* e = v + s;
    double* o = w + s;
    if (!quotient) {
      const double h = dot(a, e, q);
      for (int64_t i = 1; i < q; ++i) o[i] = a[0] * e[i] + e[0] * a[i];
      o[0] = h;
      return;
    }
    double t = 0, n1 = 0;
    for (int64_t i = 1; i < q; ++i) {
      t += a[i] * e[i];
      n1 += a[i] * a[i];
    }
    const double w0 = (a[0] * e[0] - t) / (a[0] * a[0] - n1);
    for (int64_t i = 1; i < q; ++i) o[i] = (e[i] - w0 * a[i]) / a[0];
    o[0] = w0;
  });
}

// u'*J*v on one cone.
double jdot(const double* u, const double* v, int64_t q) {
  double s = 0;
  for (int64_t i = 1; i < q; ++i) s += u[i] * v[i];
  return u[0] * v[0] - s;
}

// The smallest eigenvalue u0 - norm(u1) of a cone.
double coneEig(const double* u, int64_t q) { return u[0] - norm2(u + 1, q - 1); }

// Adds (1 + t)*e to the cone part, t its distance past the boundary,
// unless it is well inside.
void shiftInterior(const Problem& P, double* u) {
  double t = -INFINITY;
  for (int64_t j = P.nf; j < P.nf + P.nl; ++j) t = fmax(t, -u[j]);
  eachCone(P, [&](int64_t s, int64_t q, int64_t) { t = fmax(t, -coneEig(u + s, q)); });
  eachBlock(P, [&](int64_t s, int64_t q, int64_t, int64_t, int64_t) {
    double* T = P.matrix(0);
    dense::symmetricPart(u + s, T, q);
    t = fmax(t, -dense::smallestEigenvalue(T, P.vectors(), q));
  });
  if (!(t >= -1e-8 * fmax(norm2(u + P.nf, P.n - P.nf), 1))) return;
  for (int64_t j = P.nf; j < P.nf + P.nl; ++j) u[j] += 1 + t;
  eachCone(P, [&](int64_t s, int64_t, int64_t) { u[s] += 1 + t; });
  eachBlock(P, [&](int64_t s, int64_t q, int64_t, int64_t, int64_t) {
    for (int64_t i = 0; i < q; ++i) u[s + i + i * q] += 1 + t;
  });
}

// The scaling of one semidefinite block from X = Lx*Lx' and
// Lx'*Z*Lx = V*diag(lambda.^2)*V': R = Lx*V*diag(lambda)^(-1/2),
// Rti = Lx'\(V*diag(lambda)^(1/2)). When that eigenvalue problem is not
// positive definite in floating point, the SVD of Lz'*Lx = U*diag(lambda)*V'
// gives the same scaling, Rti = Lz*U*diag(lambda)^(-1/2). Lx and Lz are
// kept for the steps. False when X or Z is not positive definite.
bool blockScaling(const Problem& P, const Scaling& S, const double* x, const double* z, int64_t q,
                  int64_t o2, int64_t o1) {
  double* R = S.R + o2;
  double* Rti = S.Rti + o2;
  double* G = S.G + o2;
  double* lam = S.lam + o1;
  double* Lx = S.Lx + o2;
  double* Lz = S.Lz + o2;
  double* Zs = P.matrix(1);
  double* T = P.matrix(2);
  double* V = P.matrix(3);
  double* lam2 = P.vectors();
  dense::symmetricPart(x, Lx, q);
  if (!dense::cholesky(Lx, q)) return false;
  dense::symmetricPart(z, Zs, q);
  memcpy(Lz, Zs, (size_t)(q * q) * sizeof(double));
  if (!dense::cholesky(Lz, q)) return false;
  dense::multiply(Zs, Lx, T, q);
  dense::multiplyAt(Lx, T, V, q);
  dense::symmetricPart(V, T, q);
  bool direct = dense::symmetricEigen(T, lam2, V, lam2 + q, q);
  double low = INFINITY, high = 0;
  for (int64_t i = 0; i < q && direct; ++i) {
    low = fmin(low, lam2[i]);
    high = fmax(high, lam2[i]);
  }
  if (direct && low > 0 && low > 1e-12 * high) {
    for (int64_t j = 0; j < q; ++j) {
      lam[j] = sqrt(lam2[j]);
      const double h = 1 / sqrt(lam[j]), g = sqrt(lam[j]);
      for (int64_t i = 0; i < q; ++i) {
        T[i + j * q] = V[i + j * q] * h;
        Rti[i + j * q] = V[i + j * q] * g;
      }
    }
    dense::multiply(Lx, T, R, q);
    dense::solveLowerTransposed(Lx, Rti, q);
  } else {
    dense::multiplyAt(Lz, Lx, T, q);
    if (!dense::jacobiSvd(T, V, q)) return false;
    for (int64_t j = 0; j < q; ++j) {
      double* u = T + j * q;
      lam[j] = norm2(u, q);
      if (!(lam[j] > 0)) return false;
      const double h = 1 / sqrt(lam[j]);
      for (int64_t i = 0; i < q; ++i) {
        u[i] = (u[i] / lam[j]) * h;
        V[i + j * q] *= h;
      }
    }
    dense::multiply(Lx, V, R, q);
    dense::multiply(Lz, T, Rti, q);
  }
  dense::transpose(R, S.Rt + o2, q);
  dense::transpose(Rti, S.Rtit + o2, q);
  dense::multiply(R, S.Rt + o2, G, q);
  for (int64_t i = 0; i < q; ++i)
    if (!(lam[i] > 0 && isfinite(lam[i]))) return false;
  for (int64_t i = 0; i < q * q; ++i)
    if (!isfinite(G[i]) || !isfinite(Rti[i])) return false;
  return true;
}

// The scaling with W*z = W\x; false when x or z is not inside the cones.
bool ntScaling(const Problem& P, const double* x, const double* z, Scaling& S) {
  for (int64_t j = 0; j < P.nf; ++j) S.d[j] = kFreeWeight;
  for (int64_t j = P.nf; j < P.nf + P.nl; ++j) {
    S.d[j] = x[j] / z[j];
    S.wl[j] = sqrt(S.d[j]);
    if (!isfinite(S.d[j]) || !isfinite(S.wl[j])) return false;
  }
  bool inside = true;
  eachCone(P, [&](int64_t s, int64_t q, int64_t k) {
    const double* xs = x + s;
    const double* zs = z + s;
    const double dx = jdot(xs, xs, q), dz = jdot(zs, zs, q);
    if (!(dx > 0 && dz > 0)) {
      inside = false;
      return;
    }
    const double sx = sqrt(dx), sz = sqrt(dz);
    double xz = 0;
    for (int64_t i = 0; i < q; ++i) xz += (xs[i] / sx) * (zs[i] / sz);
    const double gam2 = 2 * sqrt((1 + xz) / 2);
    double* wb = S.wb + s;
    wb[0] = (xs[0] / sx + zs[0] / sz) / gam2;
    for (int64_t i = 1; i < q; ++i) wb[i] = (xs[i] / sx - zs[i] / sz) / gam2;
    S.rho2[k] = sqrt(dx / dz);
    S.rho[k] = sqrt(S.rho2[k]);
    const double f = sqrt(2 * (wb[0] + 1));
    double* v = S.v + s;
    v[0] = (wb[0] + 1) / f;
    for (int64_t i = 1; i < q; ++i) v[i] = wb[i] / f;
    for (int64_t i = 0; i < q; ++i)
      if (!isfinite(wb[i]) || !isfinite(v[i])) inside = false;
    if (!isfinite(S.rho[k])) inside = false;
  });
  eachBlock(P, [&](int64_t s, int64_t q, int64_t, int64_t o2, int64_t o1) {
    if (inside && stopping(P)) inside = false;
    if (inside) inside = blockScaling(P, S, x + s, z + s, q, o2, o1);
  });
  return inside;
}

// W = I, the scaling of the start.
void unitScaling(const Problem& P, Scaling& S) {
  for (int64_t j = 0; j < P.nf; ++j) S.d[j] = kFreeWeight;
  for (int64_t j = P.nf; j < P.nf + P.nl; ++j) S.d[j] = S.wl[j] = 1;
  eachCone(P, [&](int64_t s, int64_t q, int64_t k) {
    for (int64_t i = 0; i < q; ++i) S.wb[s + i] = S.v[s + i] = i == 0;
    S.rho2[k] = S.rho[k] = 1;
  });
  eachBlock(P, [&](int64_t, int64_t q, int64_t, int64_t o2, int64_t o1) {
    for (int64_t j = 0; j < q; ++j) {
      S.lam[o1 + j] = 1;
      for (int64_t i = 0; i < q; ++i)
        S.R[o2 + i + j * q] = S.Rt[o2 + i + j * q] = S.Rti[o2 + i + j * q] =
            S.Rtit[o2 + i + j * q] = S.G[o2 + i + j * q] = S.Lx[o2 + i + j * q] =
                S.Lz[o2 + i + j * q] = i == j;
    }
  });
}

// Adds the blocks' part of A*W^2*A' to the lower triangle of M: for rows i
// and r, trace(A_r*G*A_i*G) with A_i the block of row i, from B = G*A_i*G
// (by its entries when it has few, else by two products) and A_r's entries.
void blockNormal(const Problem& P, const Scaling& S, double* M) {
  const int64_t m = P.m;
  eachBlock(P, [&](int64_t, int64_t q, int64_t k, int64_t o2, int64_t) {
    const double* G = S.G + o2;
    const int64_t* start = P.entryStart + k * (m + 1);
    double* B = P.matrix(0);
    double* Ai = P.matrix(1);
    double* T = P.matrix(2);
    for (int64_t i = 0; i < m; ++i) {
      const int64_t e0 = start[i], e1 = start[i + 1];
      if (e0 == e1) continue;
      if (stopping(P)) return;
      if (e1 - e0 <= 2 * q) {
        for (int64_t t = 0; t < q * q; ++t) B[t] = 0;
        for (int64_t e = e0; e < e1; ++e) {
          // a*G(:, p)*G(r, :) for the entry a at (p, r)
          const int64_t p = P.entryPos[e] % q, r = P.entryPos[e] / q;
          const double a = P.entryVal[e];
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
        for (int64_t e = e0; e < e1; ++e) Ai[P.entryPos[e]] = P.entryVal[e];
        dense::multiply(Ai, G, T, q);
        dense::multiply(G, T, B, q);
      }
      double* col = M + i * m;
      for (int64_t r = i; r < m; ++r) {
        double sum = 0;
        for (int64_t e = start[r]; e < start[r + 1]; ++e) sum += P.entryVal[e] * B[P.entryPos[e]];
        col[r] += sum;
      }
    }
  });
}

// The normal matrix A*W^2*A' (free columns weighted) and its Cholesky
// factor in the lower triangle of L; u is m-vector scratch. shift adds
// shift*max(diag) to the diagonal. Returns false when a pivot is not
// positive; weak is set when a pivot is below 1e-13 of its diagonal entry.
bool factorNormal(const Problem& P, const Scaling& S, double shift, double* L, double* dM,
                  double* u, bool* weak) {
  const int64_t m = P.m;
  for (int64_t i = 0; i < m * m; ++i) L[i] = 0;
  // Columns: free and linear by their weights, cones by -rho2 on the head
  // and rho2 on the tail plus 2*rho2*(A_k*wb)*(A_k*wb)'.
  auto rankOne = [&](const double* a, double w) {
    for (int64_t i = 0; i < m; ++i) {
      const double t = w * a[i];
      if (t == 0) continue;
      double* col = L + i * m;
      for (int64_t r = i; r < m; ++r) col[r] += t * a[r];
    }
  };
  for (int64_t j = 0; j < P.nf + P.nl; ++j) rankOne(P.A + j * m, S.d[j]);
  eachCone(P, [&](int64_t s, int64_t q, int64_t k) {
    const double r2 = S.rho2[k];
    for (int64_t i = 0; i < m; ++i) u[i] = 0;
    for (int64_t i = 0; i < q; ++i) {
      const double* a = P.A + (s + i) * m;
      rankOne(a, i == 0 ? -r2 : r2);
      const double w = S.wb[s + i];
      for (int64_t r = 0; r < m; ++r) u[r] += a[r] * w;
    }
    rankOne(u, 2 * r2);
  });
  blockNormal(P, S, L);
  double top = 0;
  for (int64_t i = 0; i < m; ++i) top = fmax(top, L[i + i * m]);
  for (int64_t i = 0; i < m; ++i) {
    L[i + i * m] += shift * top;
    dM[i] = L[i + i * m];
  }
  *weak = false;
  for (int64_t k = 0; k < m; ++k) {
    double* ck = L + k * m;
    const double d = ck[k];
    if (!(d > 0) || !isfinite(d)) return false;
    if (d <= 1e-13 * dM[k]) *weak = true;
    const double l = sqrt(d);
    ck[k] = l;
    for (int64_t r = k + 1; r < m; ++r) ck[r] /= l;
    for (int64_t j = k + 1; j < m; ++j) {
      const double t = ck[j];
      if (t == 0) continue;
      double* cj = L + j * m;
      for (int64_t r = j; r < m; ++r) cj[r] -= ck[r] * t;
    }
  }
  return true;
}

// u = (L*L') \ u.
void normalSolve(const double* L, int64_t m, double* u) {
  for (int64_t k = 0; k < m; ++k) {
    const double* ck = L + k * m;
    const double t = u[k] / ck[k];
    u[k] = t;
    for (int64_t r = k + 1; r < m; ++r) u[r] -= ck[r] * t;
  }
  for (int64_t k = m - 1; k >= 0; --k) {
    const double* ck = L + k * m;
    u[k] = (u[k] - dot(ck + k + 1, u + k + 1, m - k - 1)) / ck[k];
  }
}

// One right side or direction of the Newton system: x-, y- and z-like
// parts and the two scalars.
struct Direction {
  double* x;
  double* y;
  double* z;
  double tau, kappa;
};

// What the Newton solves share in one iteration.
struct Newton {
  const Problem* P;
  const Scaling* S;
  const double* L;  // Cholesky factor of the normal matrix
  const double* lam;
  double tau, kappa;
  Direction one;  // the direction of the tau column
  double oneDen;  // kappa + tau*(b'*one.y - c'*one.x), dtau's denominator
  double* t1;     // n-vector scratch
  double* t2;     // n-vector scratch
  double* ty;     // m-vector scratch
};

// Solves A*dx - b*dtau = r1, A'*dy + dz - c*dtau = r2 (dz = 0 on the free
// entries), c'*dx - b'*dy + dkappa = r3, lam o (W\dx + W*dz) = rc,
// kappa*dtau + tau*dkappa = rk: r.x = r1, r.y = r2 (n), r.z = rc, r.tau =
// r3, r.kappa = rk. The free entries as regularized in the normal matrix.
void newtonSolve(const Newton& N, const Direction& r, Direction& d) {
  const Problem& P = *N.P;
  const int64_t m = P.m, n = P.n;
  // Wq = W*(lam \ rc) on the cone part, 0 on the free entries.
  double* wq = N.t1;
  for (int64_t j = 0; j < P.nf; ++j) wq[j] = 0;
  jordan(P, N.lam, r.z, wq, kQuotient);
  scale(P, *N.S, kWt, wq);
  double* w2 = N.t2;
  memcpy(w2, r.y, (size_t)n * sizeof(double));
  scaleAll(P, *N.S, w2);
  for (int64_t j = 0; j < n; ++j) w2[j] -= wq[j];
  timesA(P, w2, d.y);
  for (int64_t i = 0; i < m; ++i) d.y[i] += r.x[i];
  normalSolve(N.L, m, d.y);
  timesAt(P, d.y, d.z);
  for (int64_t j = 0; j < n; ++j) d.z[j] = r.y[j] - d.z[j];
  memcpy(d.x, d.z, (size_t)n * sizeof(double));
  scaleAll(P, *N.S, d.x);
  for (int64_t j = 0; j < n; ++j) d.x[j] = wq[j] - d.x[j];
  for (int64_t j = 0; j < P.nf; ++j) d.z[j] = 0;
  const double num = r.kappa - N.tau * (r.tau - dot(P.c, d.x, n) + dot(P.b, d.y, m));
  const double dtau = num / N.oneDen;
  for (int64_t j = 0; j < n; ++j) d.x[j] += dtau * N.one.x[j];
  for (int64_t i = 0; i < m; ++i) d.y[i] += dtau * N.one.y[i];
  for (int64_t j = 0; j < n; ++j) d.z[j] += dtau * N.one.z[j];
  d.tau = dtau;
  d.kappa = r.tau - dot(P.c, d.x, n) + dot(P.b, d.y, m);
}

// e = r - (the system applied to d), in the layout of newtonSolve's right
// side; returns its norm.
double newtonResidual(const Newton& N, const Direction& r, const Direction& d, Direction& e) {
  const Problem& P = *N.P;
  const int64_t m = P.m, n = P.n;
  timesA(P, d.x, e.x);
  for (int64_t i = 0; i < m; ++i) e.x[i] = r.x[i] - e.x[i] + P.b[i] * d.tau;
  timesAt(P, d.y, e.y);
  for (int64_t j = 0; j < n; ++j) e.y[j] = r.y[j] - e.y[j] - d.z[j] + P.c[j] * d.tau;
  e.tau = r.tau - dot(P.c, d.x, n) + dot(P.b, d.y, m) - d.kappa;
  double* u = N.t1;
  double* v = N.t2;
  memcpy(u, d.x, (size_t)n * sizeof(double));
  memcpy(v, d.z, (size_t)n * sizeof(double));
  // On a block newtonSolve makes W'\dx + W*dz equal lam\rc (the tau
  // column's part included), so that sum is taken as lam\rc there, without
  // products: the block's residual is what rounding leaves of
  // lam o (lam\rc).
  scale(P, *N.S, kWinv, u, false);
  scale(P, *N.S, kW, v, false);
  for (int64_t j = P.nf; j < n; ++j) u[j] += v[j];
  eachBlock(P, [&](int64_t s0, int64_t q, int64_t, int64_t, int64_t) {
    jordanBlock(P, N.lam + s0, r.z + s0, u + s0, q, kQuotient);
  });
  jordan(P, N.lam, u, e.z, kDiagonalProduct);
  for (int64_t j = P.nf; j < n; ++j) e.z[j] = r.z[j] - e.z[j];
  e.kappa = r.kappa - N.kappa * d.tau - N.tau * d.kappa;
  double s = dot(e.x, e.x, m) + dot(e.y, e.y, n) + e.tau * e.tau + e.kappa * e.kappa;
  s += dot(e.z + P.nf, e.z + P.nf, n - P.nf);
  return sqrt(s);
}

double directionNorm(const Problem& P, const Direction& r) {
  double s = dot(r.x, r.x, P.m) + dot(r.y, r.y, P.n) + r.tau * r.tau + r.kappa * r.kappa;
  s += dot(r.z + P.nf, r.z + P.nf, P.n - P.nf);
  return sqrt(s);
}

// Scratch directions of the refinement.
struct Refinement {
  Direction e, c, ec;
};

void copyDirection(const Problem& P, const Direction& from, Direction& to) {
  memcpy(to.x, from.x, (size_t)P.n * sizeof(double));
  memcpy(to.y, from.y, (size_t)P.m * sizeof(double));
  memcpy(to.z, from.z, (size_t)P.n * sizeof(double));
  to.tau = from.tau;
  to.kappa = from.kappa;
}

// newtonSolve and iterative refinement on the whole system: up to four
// steps, until the residual is 1e-10 of the right side or a step fails to
// halve it.
void refinedSolve(const Newton& N, const Direction& r, Direction& d, Refinement& w) {
  const Problem& P = *N.P;
  newtonSolve(N, r, d);
  double res = newtonResidual(N, r, d, w.e);
  const double small = 1e-10 * directionNorm(P, r);
  for (int k = 0; k < 4 && res > small; ++k) {
    newtonSolve(N, w.e, w.c);
    for (int64_t j = 0; j < P.n; ++j) {
      w.c.x[j] += d.x[j];
      w.c.z[j] += d.z[j];
    }
    for (int64_t i = 0; i < P.m; ++i) w.c.y[i] += d.y[i];
    w.c.tau += d.tau;
    w.c.kappa += d.kappa;
    const double was = res;
    res = newtonResidual(N, r, w.c, w.ec);
    if (!(res < was)) break;
    copyDirection(P, w.c, d);
    // the refined residual is the next right side
    Direction t = w.e;
    w.e = w.ec;
    w.ec = t;
    if (res > was / 2) break;
  }
}

// The largest a with x + a*dx, z + a*dz in K and tau, kappa >= 0; S is the
// scaling of x and z.
double maxStep(const Problem& P, const Scaling& S, const double* x, const double* z, double tau,
               double kappa, const Direction& d) {
  double a = INFINITY;
  auto ratio = [&](double u, double du) {
    if (du < 0) a = fmin(a, -u / du);
  };
  for (int64_t j = P.nf; j < P.nf + P.nl; ++j) ratio(x[j], d.x[j]);
  for (int64_t j = P.nf; j < P.nf + P.nl; ++j) ratio(z[j], d.z[j]);
  ratio(tau, d.tau);
  ratio(kappa, d.kappa);
  // det(u + a*du) = c + 2*b*a + q*a^2 reaches 0 at the smaller positive
  // root c/(sqrt(b^2 - q*c) - b), when there is one.
  auto cone = [&](const double* u, const double* du, int64_t q) {
    const double c = jdot(u, u, q), b = jdot(u, du, q), qq = jdot(du, du, q);
    const double s2 = b * b - qq * c;
    if (qq < 0 || (b < 0 && s2 >= 0)) a = fmin(a, c / (sqrt(s2) - b));
  };
  eachCone(P, [&](int64_t s, int64_t q, int64_t) {
    cone(x + s, d.x + s, q);
    cone(z + s, d.z + s, q);
  });
  // On a block U = L*L' (the scaling's factor): 1/max(-eig(L\dU/L')).
  auto block = [&](const double* L, const double* du, int64_t q) {
    double* Y = P.matrix(1);
    double* T = P.matrix(2);
    dense::symmetricPart(du, Y, q);
    dense::solveLower(L, Y, q);
    for (int64_t j = 0; j < q; ++j)
      for (int64_t i = 0; i < q; ++i) T[i + j * q] = Y[j + i * q];
    dense::solveLower(L, T, q);
    dense::symmetricPart(T, Y, q);
    const double low = dense::smallestEigenvalue(Y, P.vectors(), q);
    if (low < 0) a = fmin(a, -1 / low);
  };
  eachBlock(P, [&](int64_t s, int64_t q, int64_t, int64_t o2, int64_t) {
    block(S.Lx + o2, d.x + s, q);
    block(S.Lz + o2, d.z + s, q);
  });
  return a;
}

// Ruiz equilibration into P.dr, P.ds (ten passes at most), then A, b, c
// scaled; B is m x n scratch.
void equilibrate(Problem& P, double* B, double* rmax, double* cmax) {
  const int64_t m = P.m, n = P.n;
  for (int64_t i = 0; i < m * n; ++i) B[i] = fabs(P.A[i]);
  for (int64_t i = 0; i < m; ++i) P.dr[i] = 1;
  for (int64_t j = 0; j < n; ++j) P.ds[j] = 1;
  for (int pass = 0; pass < 10; ++pass) {
    for (int64_t i = 0; i < m; ++i) rmax[i] = 0;
    for (int64_t j = 0; j < n; ++j) {
      double t = 0;
      const double* col = B + j * m;
      for (int64_t i = 0; i < m; ++i) {
        t = fmax(t, col[i]);
        rmax[i] = fmax(rmax[i], col[i]);
      }
      cmax[j] = t;
    }
    auto share = [&](int64_t s, int64_t q) {
      double t = 0;
      for (int64_t i = 0; i < q; ++i) t = fmax(t, cmax[s + i]);
      for (int64_t i = 0; i < q; ++i) cmax[s + i] = t;
    };
    eachCone(P, [&](int64_t s, int64_t q, int64_t) { share(s, q); });
    eachBlock(P, [&](int64_t s, int64_t q, int64_t, int64_t, int64_t) { share(s, q * q); });
    double worst = 0;
    for (int64_t i = 0; i < m; ++i) {
      if (rmax[i] == 0) rmax[i] = 1;
      worst = fmax(worst, fabs(log(rmax[i])));
    }
    for (int64_t j = 0; j < n; ++j) {
      if (cmax[j] == 0) cmax[j] = 1;
      worst = fmax(worst, fabs(log(cmax[j])));
    }
    if (worst < log(2.0)) break;
    for (int64_t i = 0; i < m; ++i) {
      rmax[i] = 1 / sqrt(rmax[i]);
      P.dr[i] *= rmax[i];
    }
    for (int64_t j = 0; j < n; ++j) {
      const double f = 1 / sqrt(cmax[j]);
      P.ds[j] *= f;
      double* col = B + j * m;
      for (int64_t i = 0; i < m; ++i) col[i] = (col[i] * rmax[i]) * f;
    }
  }
  for (int64_t j = 0; j < n; ++j) {
    double* col = P.A + j * m;
    for (int64_t i = 0; i < m; ++i) col[i] = (P.dr[i] * col[i]) * P.ds[j];
    P.c[j] *= P.ds[j];
  }
  for (int64_t i = 0; i < m; ++i) P.b[i] *= P.dr[i];
}

double seconds(std::chrono::steady_clock::time_point since) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - since).count();
}

// The figures of one iteration's test.
struct Measures {
  double pobj, dobj, gap, pres, dres, relgap, pinfres, dinfres, cx, by;
};

// Bump allocation of vectors from one scratch column.
struct Carve {
  double* next;
  double* take(int64_t count) {
    double* p = next;
    next += count;
    return p;
  }
};

// The iteration figures, kHistoryWidth a row, in a scratch column that
// doubles when full.
struct History {
  mxArray* array = nullptr;
  int64_t rows = 0, capacity = 0;
  void add(const double* row) {
    if (rows == capacity) {
      const int64_t more = capacity < 32 ? 32 : 2 * capacity;
      mxArray* grown = mxCreateDoubleMatrix((mwSize)(more * kHistoryWidth), 1, mxREAL);
      if (rows > 0)
        memcpy(mxGetPr(grown), mxGetPr(array), (size_t)(rows * kHistoryWidth) * sizeof(double));
      if (array) mxDestroyArray(array);
      array = grown;
      capacity = more;
    }
    memcpy(mxGetPr(array) + rows * kHistoryWidth, row, kHistoryWidth * sizeof(double));
    ++rows;
  }
  ~History() {
    if (array) mxDestroyArray(array);
  }
};

// The method on P (its A, b, c copies of the caller's, equilibrated here):
// x, y, z in the given units into xyz (n + m + n), the figures into info.
void socpdense(Problem& P, double tol, double maxit, double* xyz, double* info, History& hist) {
  const int64_t m = P.m, n = P.n, nf = P.nf;
  mxArray* pool = mxCreateDoubleMatrix((mwSize)(26 * n + 11 * m + 2 * P.p), 1, mxREAL);
  mxArray* factor = mxCreateDoubleMatrix((mwSize)m, (mwSize)m, mxREAL);
  mxArray* absA = mxCreateDoubleMatrix((mwSize)m, (mwSize)n, mxREAL);
  double* L = mxGetPr(factor);
  Carve v{mxGetPr(pool)};
  double* x = v.take(n);
  double* z = v.take(n);
  Scaling S;
  S.d = v.take(n);
  S.wl = v.take(n);
  S.wb = v.take(n);
  S.v = v.take(n);
  double* t1 = v.take(n);
  double* t2 = v.take(n);
  double* rd = v.take(n);
  double* hd = v.take(n);
  double* lam = v.take(n);
  double* lamsq = v.take(n);
  double* cu = v.take(n);
  double* cv = v.take(n);
  double* y = v.take(m);
  double* rp = v.take(m);
  double* ty = v.take(m);
  double* dM = v.take(m);
  double* u = v.take(m);
  S.rho2 = v.take(P.p);
  S.rho = v.take(P.p);
  // directions: n, m, n; right sides: m, n, n
  auto direction = [&]() {
    double* a = v.take(n);
    double* b = v.take(m);
    return Direction{a, b, v.take(n), 0, 0};
  };
  auto rightSide = [&]() {
    double* a = v.take(m);
    double* b = v.take(n);
    return Direction{a, b, v.take(n), 0, 0};
  };
  Direction dir = direction(), one = direction();
  Refinement ref;
  ref.c = direction();
  Direction rhs = rightSide();
  ref.e = rightSide();
  ref.ec = rightSide();
  double factorTime = 0, solveTime = 0;
  int status = kNumericalProblems;

  equilibrate(P, mxGetPr(absA), u, t1);
  mxDestroyArray(absA);
  // The blocks: their scaling, scratch, and the entries of A's rows.
  int64_t squares = 0, orders = 0, entries = 0;
  eachBlock(P, [&](int64_t s0, int64_t q, int64_t, int64_t, int64_t) {
    squares += q * q;
    orders += q;
    for (int64_t j = s0; j < s0 + q * q; ++j)
      for (int64_t i = 0; i < m; ++i) entries += P.A[i + j * m] != 0;
  });
  mxArray* blockPool = mxCreateDoubleMatrix(
      (mwSize)(7 * squares + orders + 4 * P.nmax * P.nmax + 3 * P.nmax + entries), 1, mxREAL);
  mxArray* indexPool = mxCreateDoubleMatrix((mwSize)(P.ps * (m + 1) + entries), 1, mxREAL);
  {
    Carve w{mxGetPr(blockPool)};
    S.R = w.take(squares);
    S.Rt = w.take(squares);
    S.Rti = w.take(squares);
    S.Rtit = w.take(squares);
    S.G = w.take(squares);
    S.Lx = w.take(squares);
    S.Lz = w.take(squares);
    S.lam = w.take(orders);
    P.work = w.take(4 * P.nmax * P.nmax + 3 * P.nmax);
    P.entryVal = w.take(entries);
    P.entryStart = reinterpret_cast<int64_t*>(mxGetPr(indexPool));
    P.entryPos = P.entryStart + P.ps * (m + 1);
    int64_t e = 0;
    eachBlock(P, [&](int64_t s0, int64_t q, int64_t k, int64_t, int64_t) {
      int64_t* start = P.entryStart + k * (m + 1);
      for (int64_t i = 0; i < m; ++i) {
        start[i] = e;
        for (int64_t j = 0; j < q * q; ++j) {
          const double a = P.A[i + (s0 + j) * m];
          if (a == 0) continue;
          P.entryPos[e] = j;
          P.entryVal[e] = a;
          ++e;
        }
      }
      start[m] = e;
    });
  }
  double nb = 0, nc = 0;
  for (int64_t i = 0; i < m; ++i) nb += (P.b[i] / P.dr[i]) * (P.b[i] / P.dr[i]);
  for (int64_t j = 0; j < n; ++j) nc += (P.c[j] / P.ds[j]) * (P.c[j] / P.ds[j]);
  const double nrmb = fmax(1, sqrt(nb)), nrmc = fmax(1, sqrt(nc));

  // The start: the weighted least-norm x with A*x = b and the
  // least-squares z = c - A'*y, both shifted inside K. A singular or
  // nearly singular first matrix is for the caller to resolve.
  unitScaling(P, S);
  bool weak = false;
  Measures f{};
  double tau = 1, kappa = 1;
  int64_t it = 0;
  if (!factorNormal(P, S, 0, L, dM, u, &weak) || weak) {
    status = kRankDeficient;
  } else {
    memcpy(y, P.b, (size_t)m * sizeof(double));
    normalSolve(L, m, y);
    timesAt(P, y, x);
    scaleAll(P, S, x);
    memcpy(t1, P.c, (size_t)n * sizeof(double));
    scaleAll(P, S, t1);
    timesA(P, t1, y);
    normalSolve(L, m, y);
    timesAt(P, y, z);
    for (int64_t j = 0; j < n; ++j) z[j] = P.c[j] - z[j];
    for (int64_t j = 0; j < nf; ++j) z[j] = 0;
    shiftInterior(P, x);
    shiftInterior(P, z);
  }
  // a semidefinite block counts by its order
  double degree = (double)(P.sdpStart - nf) + 1;
  eachBlock(P, [&](int64_t, int64_t q, int64_t, int64_t, int64_t) { degree += (double)q; });
  double step = NAN;
  for (; status != kRankDeficient; ++it) {
    if (stopping(P)) {
      status = kNumericalProblems;
      break;
    }
    timesA(P, x, rp);
    for (int64_t i = 0; i < m; ++i) rp[i] -= P.b[i] * tau;
    timesAt(P, y, hd);
    for (int64_t j = 0; j < n; ++j) {
      hd[j] += z[j];
      rd[j] = hd[j] - P.c[j] * tau;
    }
    f.cx = dot(P.c, x, n);
    f.by = dot(P.b, y, m);
    const double rg = kappa + f.cx - f.by;
    const double xz = dot(x, z, n);
    f.gap = xz / (tau * tau);
    f.pobj = f.cx / tau;
    f.dobj = f.by / tau;
    double s = 0;
    for (int64_t i = 0; i < m; ++i) s += (rp[i] / P.dr[i]) * (rp[i] / P.dr[i]);
    f.pres = sqrt(s) / tau / nrmb;
    s = 0;
    for (int64_t j = 0; j < n; ++j) s += (rd[j] / P.ds[j]) * (rd[j] / P.ds[j]);
    f.dres = sqrt(s) / tau / nrmc;
    f.relgap = f.pobj < 0 ? f.gap / -f.pobj : f.dobj > 0 ? f.gap / f.dobj : NAN;
    f.pinfres = f.dinfres = NAN;
    if (f.by > 0) {
      s = 0;
      for (int64_t j = 0; j < n; ++j) s += (hd[j] / P.ds[j]) * (hd[j] / P.ds[j]);
      f.pinfres = sqrt(s) / nrmc / f.by;
    }
    if (f.cx < 0) {
      timesA(P, x, ty);
      s = 0;
      for (int64_t i = 0; i < m; ++i) s += (ty[i] / P.dr[i]) * (ty[i] / P.dr[i]);
      f.dinfres = sqrt(s) / nrmb / -f.cx;
    }
    const double row[kHistoryWidth] = {(double)it, f.pobj, f.dobj,      f.gap,
                                       f.pres,     f.dres, kappa / tau, step};
    hist.add(row);
    if (!(isfinite(f.pobj) && isfinite(f.dobj) && isfinite(f.gap) && isfinite(f.pres) &&
          isfinite(f.dres))) {
      status = kNumericalProblems;
      break;
    }
    if (f.pres <= tol && f.dres <= tol && (f.gap <= tol || f.relgap <= tol)) {
      status = kSolved;
      break;
    } else if (f.pinfres <= tol) {
      status = kPrimalInfeasible;
      break;
    } else if (f.dinfres <= tol) {
      status = kDualInfeasible;
      break;
    } else if ((double)it >= maxit) {
      status = kIterationLimit;
      break;
    }

    // Scaling and normal matrix; when it is nearly singular, a small shift
    // that the refinement on the unshifted system makes up for.
    if (!ntScaling(P, x, z, S)) {
      status = kNumericalProblems;
      break;
    }
    auto t0 = std::chrono::steady_clock::now();
    const bool factored =
        factorNormal(P, S, 0, L, dM, u, &weak) || factorNormal(P, S, 1e-13, L, dM, u, &weak);
    factorTime += seconds(t0);
    if (!factored || P.interrupted) {
      status = kNumericalProblems;
      break;
    }
    t0 = std::chrono::steady_clock::now();
    // W*z; on a block exactly diag(lambda)
    memcpy(lam, z, (size_t)n * sizeof(double));
    scale(P, S, kW, lam, false);
    eachBlock(P, [&](int64_t s0, int64_t q, int64_t, int64_t, int64_t o1) {
      for (int64_t j = 0; j < q; ++j)
        for (int64_t i = 0; i < q; ++i) lam[s0 + i + j * q] = i == j ? S.lam[o1 + i] : 0;
    });
    jordan(P, lam, lam, lamsq, kDiagonalProduct);
    // the direction of the tau column: dz = 0 on the free entries
    memcpy(t1, P.c, (size_t)n * sizeof(double));
    scaleAll(P, S, t1);
    timesA(P, t1, one.y);
    for (int64_t i = 0; i < m; ++i) one.y[i] += P.b[i];
    normalSolve(L, m, one.y);
    timesAt(P, one.y, one.z);
    for (int64_t j = 0; j < n; ++j) one.z[j] = P.c[j] - one.z[j];
    memcpy(one.x, one.z, (size_t)n * sizeof(double));
    scaleAll(P, S, one.x);
    for (int64_t j = 0; j < n; ++j) one.x[j] = -one.x[j];
    for (int64_t j = 0; j < nf; ++j) one.z[j] = 0;
    const double oneDen = kappa + tau * (dot(P.b, one.y, m) - dot(P.c, one.x, n));
    const Newton nw{&P, &S, L, lam, tau, kappa, one, oneDen, t1, t2, ty};
    const double mu = (xz + tau * kappa) / degree;

    // Predictor: the affine direction, whose step sets the centring.
    for (int64_t i = 0; i < m; ++i) rhs.x[i] = -rp[i];
    for (int64_t j = 0; j < n; ++j) {
      rhs.y[j] = -rd[j];
      rhs.z[j] = -lamsq[j];
    }
    rhs.tau = -rg;
    rhs.kappa = -tau * kappa;
    refinedSolve(nw, rhs, dir, ref);
    double alpha = maxStep(P, S, x, z, tau, kappa, dir);
    const double sigma = pow(1 - fmin(1, alpha), 3);

    // Corrector: centring plus the second-order term of the predictor.
    // (on a block W'\dx = lam\rc - W*dz = -lam - W*dz, as the solve makes
    // it)
    memcpy(cu, dir.x, (size_t)n * sizeof(double));
    memcpy(cv, dir.z, (size_t)n * sizeof(double));
    scale(P, S, kWinv, cu, false);
    scale(P, S, kW, cv);
    for (int64_t j = P.sdpStart; j < n; ++j) cu[j] = -lam[j] - cv[j];
    jordan(P, cu, cv, cu, kProduct);
    for (int64_t j = nf; j < n; ++j) rhs.z[j] = -lamsq[j] - cu[j];
    for (int64_t j = nf; j < nf + P.nl; ++j) rhs.z[j] += sigma * mu;
    eachCone(P, [&](int64_t s0, int64_t, int64_t) { rhs.z[s0] += sigma * mu; });
    eachBlock(P, [&](int64_t s0, int64_t q, int64_t, int64_t, int64_t) {
      for (int64_t i = 0; i < q; ++i) rhs.z[s0 + i + i * q] += sigma * mu;
    });
    const double g = 1 - sigma;
    for (int64_t i = 0; i < m; ++i) rhs.x[i] = -g * rp[i];
    for (int64_t j = 0; j < n; ++j) rhs.y[j] = -g * rd[j];
    rhs.tau = -g * rg;
    rhs.kappa = -tau * kappa + sigma * mu - dir.tau * dir.kappa;
    refinedSolve(nw, rhs, dir, ref);
    solveTime += seconds(t0);
    alpha = maxStep(P, S, x, z, tau, kappa, dir);
    step = fmin(1, 0.99 * alpha);
    bool finite = isfinite(dir.tau) && isfinite(dir.kappa);
    for (int64_t j = 0; j < n && finite; ++j) finite = isfinite(dir.x[j]) && isfinite(dir.z[j]);
    for (int64_t i = 0; i < m && finite; ++i) finite = isfinite(dir.y[i]);
    if (!(step > 0) || !finite) {
      status = kNumericalProblems;
      break;
    }
    for (int64_t j = 0; j < n; ++j) {
      x[j] += step * dir.x[j];
      z[j] += step * dir.z[j];
    }
    for (int64_t i = 0; i < m; ++i) y[i] += step * dir.y[i];
    tau += step * dir.tau;
    kappa += step * dir.kappa;
  }

  // x, y, z in the given units: the iterate, or the certificate; the
  // blocks made exactly symmetric.
  eachBlock(P, [&](int64_t s0, int64_t q, int64_t, int64_t, int64_t) {
    for (int64_t j = 0; j < q; ++j)
      for (int64_t i = j + 1; i < q; ++i) {
        const int64_t u = s0 + i + j * q, w = s0 + j + i * q;
        x[u] = x[w] = (x[u] + x[w]) / 2;
        z[u] = z[w] = (z[u] + z[w]) / 2;
      }
  });
  double* ox = xyz;
  double* oy = xyz + n;
  double* oz = xyz + n + m;
  for (int64_t j = 0; j < n; ++j) {
    if (status == kRankDeficient) {
      ox[j] = oz[j] = NAN;
    } else if (status == kPrimalInfeasible) {
      ox[j] = NAN;
      oz[j] = z[j] / P.ds[j] / f.by;
    } else if (status == kDualInfeasible) {
      ox[j] = P.ds[j] * x[j] / -f.cx;
      oz[j] = NAN;
    } else {
      ox[j] = P.ds[j] * x[j] / tau;
      oz[j] = z[j] / P.ds[j] / tau;
    }
  }
  for (int64_t i = 0; i < m; ++i) {
    if (status == kPrimalInfeasible)
      oy[i] = P.dr[i] * y[i] / f.by;
    else if (status == kDualInfeasible || status == kRankDeficient)
      oy[i] = NAN;
    else
      oy[i] = P.dr[i] * y[i] / tau;
  }
  const bool ran = status != kRankDeficient;
  const double figures[kInfoLength] = {(double)status,
                                       (double)it,
                                       ran ? f.pres : NAN,
                                       ran ? f.dres : NAN,
                                       ran ? f.gap : NAN,
                                       ran ? f.relgap : NAN,
                                       ran ? f.pinfres : NAN,
                                       ran ? f.dinfres : NAN,
                                       factorTime,
                                       solveTime,
                                       tau,
                                       kappa};
  memcpy(info, figures, sizeof figures);
  mxDestroyArray(indexPool);
  mxDestroyArray(blockPool);
  mxDestroyArray(factor);
  mxDestroyArray(pool);
}

// A real full double array (the class tests of the gateway).
bool realFullDouble(const mxArray* a) { return mxIsDouble(a) && !mxIsSparse(a) && !mxIsComplex(a); }

bool allFinite(const double* d, int64_t count) {
  for (int64_t i = 0; i < count; ++i)
    if (!isfinite(d[i])) return false;
  return true;
}

// A whole number that fits a cone size.
bool wholeSize(double d) { return fitsBlockSize(d) && d >= 0 && d == floor(d); }

// The argument tests after the counts, then copies of A, b and c, the
// method and the result.
void socpdenseGateway(mxArray* plhs[], const mxArray* A, const mxArray* b, const mxArray* c,
                      const mxArray* K, const mxArray* opts, const mxArray* orders) {
  if (!realFullDouble(A)) return failWith(kCommand, "A must be a real full double matrix.");
  const int64_t m = (int64_t)mxGetM(A), n = (int64_t)mxGetN(A);
  if (n < 1) return failWith(kCommand, "A must have at least one column.");
  if (!realFullDouble(b) || (int64_t)mxGetN(b) != 1 || (int64_t)mxGetM(b) != m)
    return failWith(kCommand, "b must be a real full double column of size(A, 1) entries.");
  if (!realFullDouble(c) || (int64_t)mxGetN(c) != 1 || (int64_t)mxGetM(c) != n)
    return failWith(kCommand, "c must be a real full double column of size(A, 2) entries.");
  const int64_t kCount = largerDimension(K);
  if (!realFullDouble(K) || kCount < 2 || (int64_t)mxGetNumberOfElements(K) != kCount)
    return failWith(kCommand, "K must be a real full double vector [nf, nl, q_1, ..., q_p].");
  const double* k = mxGetPr(K);
  int64_t sum = 0;
  for (int64_t i = 0; i < kCount; ++i) {
    if (!wholeSize(k[i])) return failWith(kCommand, "K must hold nonnegative whole numbers.");
    if (i >= 2 && k[i] < 2) return failWith(kCommand, "cone sizes in K must be at least two.");
    sum += (int64_t)k[i];
  }
  const double* so = nullptr;
  int64_t ps = 0, nmax = 0;
  if (orders) {
    ps = (int64_t)mxGetNumberOfElements(orders);
    if (!realFullDouble(orders) || (ps > 0 && largerDimension(orders) != ps))
      return failWith(kCommand, "s must be a real full double vector of block orders.");
    so = mxGetPr(orders);
    for (int64_t i = 0; i < ps; ++i) {
      if (!wholeSize(so[i]) || so[i] < 1)
        return failWith(kCommand, "the orders in s must be whole numbers of at least one.");
      // an order past n cannot fit, and its square could overflow
      const int64_t q = (int64_t)so[i];
      sum += q > n ? n + 1 : q * q;
      if (sum > n) break;
      nmax = q > nmax ? q : nmax;
    }
    if (sum != n)
      return failWith(kCommand, "the sizes in K and the squares of s must add up to size(A, 2).");
  }
  if (sum != n) return failWith(kCommand, "the sizes in K must add up to size(A, 2).");
  if (!realFullDouble(opts) || mxGetNumberOfElements(opts) != 2)
    return failWith(kCommand, "opts must be a real full double vector [tol, maxit].");
  const double tol = mxGetPr(opts)[0], maxit = mxGetPr(opts)[1];
  if (!(tol > 0 && tol < 1)) return failWith(kCommand, "tol must be between 0 and 1.");
  if (!(maxit >= 0 && maxit <= kMaxIterations && maxit == floor(maxit)))
    return failWith(kCommand, "maxit must be a whole number from 0 to 10000.");
  int64_t mn;
  if (mulOverflow(m, n, &mn)) return failWith(kCommand, "A is too large.");
  if (!allFinite(mxGetPr(A), mn) || !allFinite(mxGetPr(b), m) || !allFinite(mxGetPr(c), n))
    return failWith(kCommand, "A, b and c must be finite.");

  // The method works on its own copies.
  mxArray* copies = mxCreateDoubleMatrix((mwSize)(mn + m + n), 1, mxREAL);
  mxArray* scales = mxCreateDoubleMatrix((mwSize)(m + n), 1, mxREAL);
  Problem P;
  P.m = m;
  P.n = n;
  P.nf = (int64_t)k[0];
  P.nl = (int64_t)k[1];
  P.p = kCount - 2;
  P.size = k + 2;
  P.A = mxGetPr(copies);
  P.b = P.A + mn;
  P.c = P.b + m;
  if (mn > 0) memcpy(P.A, mxGetPr(A), (size_t)mn * sizeof(double));
  if (m > 0) memcpy(P.b, mxGetPr(b), (size_t)m * sizeof(double));
  memcpy(P.c, mxGetPr(c), (size_t)n * sizeof(double));
  P.ps = ps;
  P.order = so;
  P.nmax = nmax;
  P.sdpStart = n;
  for (int64_t i = 0; i < ps; ++i) P.sdpStart -= (int64_t)so[i] * (int64_t)so[i];
  // Only the symmetric parts of A's rows and of c meet a block.
  eachBlock(P, [&](int64_t s0, int64_t q, int64_t, int64_t, int64_t) {
    for (int64_t j = 0; j < q; ++j)
      for (int64_t i = j + 1; i < q; ++i) {
        const int64_t u = s0 + i + j * q, w = s0 + j + i * q;
        for (int64_t r = 0; r < m; ++r) {
          double* a = P.A + r;
          const double t = (a[u * m] + a[w * m]) / 2;
          a[u * m] = a[w * m] = t;
        }
        P.c[u] = P.c[w] = (P.c[u] + P.c[w]) / 2;
      }
  });
  P.dr = mxGetPr(scales);
  P.ds = P.dr + m;
  double xyz_info[kInfoLength];
  mxArray* xyz = mxCreateDoubleMatrix((mwSize)(2 * n + m), 1, mxREAL);
  History hist;
  socpdense(P, tol, maxit, mxGetPr(xyz), xyz_info, hist);
  mxDestroyArray(scales);
  mxDestroyArray(copies);

  const int64_t head = 2 * n + m;
  plhs[0] =
      mxCreateDoubleMatrix((mwSize)(head + kInfoLength + hist.rows * kHistoryWidth), 1, mxREAL);
  double* r = mxGetPr(plhs[0]);
  memcpy(r, mxGetPr(xyz), (size_t)head * sizeof(double));
  memcpy(r + head, xyz_info, sizeof xyz_info);
  if (hist.rows > 0)
    memcpy(r + head + kInfoLength, mxGetPr(hist.array),
           (size_t)(hist.rows * kHistoryWidth) * sizeof(double));
  mxDestroyArray(xyz);
}

}  // namespace

extern "C" void mexFunction(int nlhs, mxArray* plhs[], int nrhs, const mxArray* prhs[]) {
  const int inputs = nrhs == 6 ? 6 : 5;
  if (countsAccepted(kCommand, nrhs, inputs, "five or six input arguments.", nlhs, false))
    socpdenseGateway(plhs, prhs[0], prhs[1], prhs[2], prhs[3], prhs[4],
                     nrhs == 6 ? prhs[5] : nullptr);
}
