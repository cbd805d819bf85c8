// r = socpdense(A, b, c, K, opts): the interior-point iterations of a small
// dense cone program min c'*x, A*x = b, x in K, in one call.
//
// K = [nf, nl, q_1, ..., q_p]: nf free variables, nl nonnegative ones, then
// second-order cones of sizes q_k >= 2, in that order in x. opts = [tol,
// maxit]. The method is the homogeneous self-dual embedding with
// Nesterov-Todd scaling and Mehrotra's predictor-corrector: each Newton
// system is reduced to the normal equations A*W^2*A' (free columns
// weighted by kFreeWeight), factored by a dense Cholesky factorization,
// and refined on the whole system. Rows and columns are equilibrated first
// (the columns of a cone share one scale).
//
// r = [x; y; z; info; history]: x, y, z in the given units (a solution, or
// the certificate the status names), info the kInfoLength figures below and
// history the kHistoryWidth figures of every iteration, iteration 0 first.
// Everything is computed here in plain loops: the same bits in every build.
#include <math.h>
#include <string.h>

#include <chrono>

#include "host/views.h"
#include "subhost/overflow.h"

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
};

double dot(const double* u, const double* v, int64_t n) {
  double s = 0;
  for (int64_t i = 0; i < n; ++i) s += u[i] * v[i];
  return s;
}

double norm2(const double* u, int64_t n) { return sqrt(dot(u, u, n)); }

// y = A*u (m-vector).
void timesA(const Problem& P, const double* u, double* y) {
  for (int64_t i = 0; i < P.m; ++i) y[i] = 0;
  for (int64_t j = 0; j < P.n; ++j) {
    const double* a = P.A + j * P.m;
    const double t = u[j];
    for (int64_t i = 0; i < P.m; ++i) y[i] += a[i] * t;
  }
}

// u = A'*y (n-vector).
void timesAt(const Problem& P, const double* y, double* u) {
  for (int64_t j = 0; j < P.n; ++j) u[j] = dot(P.A + j * P.m, y, P.m);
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

// The kinds of W products on the cone part of an n-vector, in place.
enum Product { kW, kWinv, kW2 };

void scale(const Problem& P, const Scaling& S, Product how, double* u) {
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

// w = u o v (or the w with u o w = v) on the cone part of n-vectors.
void jordan(const Problem& P, const double* u, const double* v, double* w, bool quotient) {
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
  if (!(t >= -1e-8 * fmax(norm2(u + P.nf, P.n - P.nf), 1))) return;
  for (int64_t j = P.nf; j < P.nf + P.nl; ++j) u[j] += 1 + t;
  eachCone(P, [&](int64_t s, int64_t, int64_t) { u[s] += 1 + t; });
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
  jordan(P, N.lam, r.z, wq, true);
  scale(P, *N.S, kW, wq);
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
  scale(P, *N.S, kWinv, u);
  scale(P, *N.S, kW, v);
  for (int64_t j = P.nf; j < n; ++j) u[j] += v[j];
  jordan(P, N.lam, u, e.z, false);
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

// The largest a with x + a*dx, z + a*dz in K and tau, kappa >= 0.
double maxStep(const Problem& P, const double* x, const double* z, double tau, double kappa,
               const Direction& d) {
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
    eachCone(P, [&](int64_t s, int64_t q, int64_t) {
      double t = 0;
      for (int64_t i = 0; i < q; ++i) t = fmax(t, cmax[s + i]);
      for (int64_t i = 0; i < q; ++i) cmax[s + i] = t;
    });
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
  const double degree = (double)(n - nf) + 1;
  double step = NAN;
  for (; status != kRankDeficient; ++it) {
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
    if (!factored) {
      status = kNumericalProblems;
      break;
    }
    t0 = std::chrono::steady_clock::now();
    memcpy(lam, z, (size_t)n * sizeof(double));
    scale(P, S, kW, lam);
    jordan(P, lam, lam, lamsq, false);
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
    double alpha = maxStep(P, x, z, tau, kappa, dir);
    const double sigma = pow(1 - fmin(1, alpha), 3);

    // Corrector: centring plus the second-order term of the predictor.
    memcpy(cu, dir.x, (size_t)n * sizeof(double));
    memcpy(cv, dir.z, (size_t)n * sizeof(double));
    scale(P, S, kWinv, cu);
    scale(P, S, kW, cv);
    jordan(P, cu, cv, cu, false);
    for (int64_t j = nf; j < n; ++j) rhs.z[j] = -lamsq[j] - cu[j];
    for (int64_t j = nf; j < nf + P.nl; ++j) rhs.z[j] += sigma * mu;
    eachCone(P, [&](int64_t s0, int64_t, int64_t) { rhs.z[s0] += sigma * mu; });
    const double g = 1 - sigma;
    for (int64_t i = 0; i < m; ++i) rhs.x[i] = -g * rp[i];
    for (int64_t j = 0; j < n; ++j) rhs.y[j] = -g * rd[j];
    rhs.tau = -g * rg;
    rhs.kappa = -tau * kappa + sigma * mu - dir.tau * dir.kappa;
    refinedSolve(nw, rhs, dir, ref);
    solveTime += seconds(t0);
    alpha = maxStep(P, x, z, tau, kappa, dir);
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

  // x, y, z in the given units: the iterate, or the certificate.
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
                      const mxArray* K, const mxArray* opts) {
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
  if (countsAccepted(kCommand, nrhs, 5, "five input arguments.", nlhs, false))
    socpdenseGateway(plhs, prhs[0], prhs[1], prhs[2], prhs[3], prhs[4]);
}
