// The iterations: the start, the predictor-corrector steps and the end of
// the solve, with the best iterate kept for a solve that stops short.
#include <math.h>
#include <stdio.h>
#include <string.h>

#include <chrono>

#include "solver/dual.h"
#include "solver/equilibrate.h"
#include "solver/interrupt.h"
#include "solver/newton.h"
#include "solver/presolve.h"
#include "solver/report.h"
#include "solver/residuals.h"
#include "solver/result.h"
#include "solver/solve.h"

namespace conesolver {
namespace {

// How many times faster the dense equations' flops (BLAS-3, LAPACK) run
// than the sparse factorization's, as measured on the tests' models.
constexpr double kDenseFlopsFaster = 30;
// The most rows for which the KKT path looks for dependent rows (A*A'
// dense).
constexpr int64_t kDependentRowsDense = 1000;

double seconds(std::chrono::steady_clock::time_point since) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - since).count();
}

// An iterate and its measures.
struct Iterate {
  std::vector<double> x, y, z;
  double tau = 1, kappa = 1;
  Measures f{};
  bool set = false;
  void keep(const std::vector<double>& x0, const std::vector<double>& y0,
            const std::vector<double>& z0, double t, double k, const Measures& m) {
    x = x0;
    y = y0;
    z = z0;
    tau = t;
    kappa = k;
    f = m;
    set = true;
  }
};

// u + (1 + t)*e for t its shift to the boundary, unless it is well inside.
void shiftInterior(const ConeSet& K, std::vector<double>& u) {
  const double t = K.boundaryShift(u.data());
  if (!(t >= -1e-8 * fmax(sqrt(K.coneNormSquared(u.data())), 1))) return;
  K.addUnit(1 + t, u.data());
}

double leastOf(double a, double b) { return isnan(a) ? b : isnan(b) ? a : fmin(a, b); }

// The column groups that share a scale: second-order, rotated and
// semidefinite blocks.
std::vector<std::pair<int64_t, int64_t>> sharedScales(const ConeSizes& k) {
  std::vector<std::pair<int64_t, int64_t>> g;
  int64_t at = k.f + k.l;
  for (int64_t q : k.q) g.push_back({at, q}), at += q;
  for (int64_t q : k.r) g.push_back({at, q}), at += q;
  for (int64_t q : k.s) g.push_back({at, q * q}), at += q * q;
  return g;
}

// The rows kept as given-row numbers.
std::vector<int64_t> keptRows(int64_t m, const std::vector<int64_t>& dependent) {
  std::vector<int64_t> kept;
  size_t d = 0;
  for (int64_t i = 0; i < m; ++i) {
    if (d < dependent.size() && dependent[d] == i) {
      ++d;
      continue;
    }
    kept.push_back(i);
  }
  return kept;
}

}  // namespace

void solveDirect(const Input& in, const ConeSizes& sizes, const Settings& st, Result& out) {
  const auto t0 = std::chrono::steady_clock::now();
  const int64_t m0 = in.m, n = in.n;
  Problem P;
  ConeSet K(sizes);
  DataNorms norms;
  // The backend: the sparse KKT matrix where asked, or where the rule
  // finds A sparse and its factor cheaper than the dense normal equations.
  double denseCost = 0;
  const bool mayKkt = kktMayServe(in, sizes, &denseCost);
  bool kkt = st.path == Path::Sparse || (st.path == Path::Auto && mayKkt);
  std::unique_ptr<LinearSystem> backend;
  auto setUp = [&]() {
    copyProblem(in, sizes, kkt ? 0 : n, P);
    P.threads = st.threads;
    norms.givenA = spectralNorm(P);
    norms.givenB = norm2(P.b.data(), m0);
    norms.givenC = norm2(P.c.data(), n);
    equilibrate(P, sharedScales(sizes));
    norms.A = spectralNorm(P);
    norms.b = norm2(P.b.data(), m0);
    norms.c = norm2(P.c.data(), n);
    backend = kkt ? makeSparseKkt() : makeDenseNormal();
  };
  setUp();
  auto analyse = [&]() {
    for (const auto& c : K.cones()) c->analyse(P);
    return backend->analyse(P, K);
  };
  bool analysed = analyse();
  if (kkt && st.path == Path::Auto &&
      (!analysed || kDenseFlopsFaster * backend->factorCost() > denseCost)) {
    // the factor fills in: the dense equations
    kkt = false;
    setUp();
    analysed = analyse();
  }
  Report report(in, sizes, st);
  out = Result();
  out.x.assign((size_t)n, NAN);
  out.y.assign((size_t)m0, NAN);
  out.z.assign((size_t)n, NAN);

  // The first normal matrix, W = I: rows found dependent (looked for when
  // it is weak, or when the rows outnumber the columns) are dropped when b
  // agrees with them, or prove the problem infeasible.
  out.path = backend->name();
  K.setUnitScaling();
  bool weak = false;
  bool factored = analysed && backend->factor(P, K, 0, &weak);
  std::vector<int64_t> kept = keptRows(m0, {});
  // (A*A' held densely: on the KKT path only for a modest m; beyond it the
  // regularization carries dependent rows, and rows that b contradicts
  // end as a certificate of infeasibility from the iterations)
  if (analysed && (!factored || weak || m0 > n) && (!kkt || m0 <= kDependentRowsDense)) {
    std::vector<double> cert;
    const std::vector<int64_t> dependent = dependentRows(P, st.tol, cert);
    if (!cert.empty()) {
      // A'*y = 0 and b'*y = 1, checked in the given units
      std::vector<double> y((size_t)m0), aty((size_t)n);
      // (b'*y is 1 in the working units, 1/bscale in the given ones)
      const double bs = P.bscale;
      for (int64_t i = 0; i < m0; ++i) y[(size_t)i] = P.dr[(size_t)i] * cert[(size_t)i] * bs;
      P.timesAt(cert.data(), aty.data());
      double na = 0;
      for (int64_t j = 0; j < n; ++j) {
        aty[(size_t)j] *= bs / P.ds[(size_t)j];
        na += aty[(size_t)j] * aty[(size_t)j];
      }
      // checked in the given units against the given A's norm
      const double res = sqrt(na) * norms.givenB / norms.givenA;
      if (res <= st.tol || !(norms.A > 0)) {
        out.status = Status::PrimalInfeasible;
        out.dependent = dependent;
        out.y = y;
        for (int64_t j = 0; j < n; ++j) out.z[(size_t)j] = -aty[(size_t)j];
        out.pobj = out.dobj = INFINITY;
        out.pinfres = res;
        out.time = seconds(t0);
        report.heading(P.m, out.path, 0);
        report.ending(out);
        return;
      }
    } else if (!dependent.empty()) {
      out.dependent = dependent;
      kept = keptRows(m0, dependent);
      removeRows(P, dependent);
      norms.givenB = 0;
      for (int64_t i = 0; i < P.m; ++i) {
        const double v = P.b[(size_t)i] / P.dr[(size_t)i] / P.bscale;
        norms.givenB += v * v;
      }
      norms.givenB = sqrt(norms.givenB);
      norms.b = norm2(P.b.data(), P.m);
      norms.A = spectralNorm(P);
      analysed = analyse();
      factored = analysed && backend->factor(P, K, 0, &weak);
    }
  }
  if (!factored && analysed) factored = backend->factor(P, K, 1e-13, &weak);
  report.heading(P.m, out.path, (int64_t)out.dependent.size());
  const int64_t m = P.m;
  if (!factored) {
    out.status = Status::NumericalProblems;
    out.time = seconds(t0);
    report.ending(out);
    return;
  }

  // The start: the weighted least-norm x with A*x = b and the
  // least-squares z = c - A'*y, both shifted into the cones.
  std::vector<double> x((size_t)n), y((size_t)m), z((size_t)n), h((size_t)n, 0), g((size_t)m, 0);
  backend->solve(P, K, h.data(), h.data(), P.b.data(), x.data(), y.data());
  backend->solve(P, K, P.c.data(), h.data(), g.data(), z.data(), y.data());
  P.timesAt(y.data(), z.data());
  for (int64_t j = 0; j < n; ++j) z[(size_t)j] = P.c[(size_t)j] - z[(size_t)j];
  K.zeroFree(z.data());
  shiftInterior(K, x);
  shiftInterior(K, z);
  double tau = 1, kappa = 1;

  Residuals R(P, norms);
  Newton N(P, K, *backend);
  Direction rhs, dir;
  rhs.sizeAsRightSide(m, n);
  dir.sizeAsDirection(m, n);
  std::vector<double> lam((size_t)n), lamsq((size_t)n), cu((size_t)n), cv((size_t)n);
  Iterate best, bestP, bestD;
  double bestOverall = INFINITY, step = NAN;
  int64_t lastProgress = 0, it = 0;
  Status status = Status::NumericalProblems;
  bool stopped = false;  // ended short of a decision: the best iterate decides
  const double degree = K.degree() + 1;
  for (;; ++it) {
    if (interrupted()) {
      status = Status::Interrupted;
      break;
    }
    const Measures f = R.measure(x.data(), y.data(), z.data(), tau);
    report.row(it, f, kappa / tau, step);
    // (a measure is Inf where its data's norms vanish and the residual not)
    if (!(isfinite(f.pobj) && isfinite(f.dobj) && !isnan(f.prel) && !isnan(f.drel))) {
      stopped = true;
      break;
    }
    if (kappa < tau && (!best.set || f.solutionMerit() < best.f.solutionMerit()))
      best.keep(x, y, z, tau, kappa, f);
    if (f.pinf < (bestP.set ? bestP.f.pinf : INFINITY)) bestP.keep(x, y, z, tau, kappa, f);
    if (f.dinf < (bestD.set ? bestD.f.dinf : INFINITY)) bestD.keep(x, y, z, tau, kappa, f);
    const double overall = leastOf(f.solutionMerit(), leastOf(f.pinf, f.dinf));
    if (overall <= 0.95 * bestOverall) {
      bestOverall = overall;
      lastProgress = it;
    }
    const bool closed = f.gaprel <= st.tol;
    // (kappa/tau grows without bound along the iterates of a problem
    // without a solution, which the relative measures may not see)
    if (f.prel <= st.tol && f.drel <= st.tol && closed && kappa < tau) {
      status = Status::Solved;
      break;
    } else if (f.pinf <= st.tol) {
      status = Status::PrimalInfeasible;
      break;
    } else if (f.dinf <= st.tol) {
      status = Status::DualInfeasible;
      break;
    } else if (it >= st.maxit) {
      status = Status::IterationLimit;
      break;
    } else if (seconds(t0) > st.maxtime) {
      status = Status::TimeLimit;
      break;
    } else if (it - lastProgress >= 15) {
      stopped = true;
      break;
    }

    // Scaling and factorization; when the matrix is nearly singular, a
    // small shift that the refinement on the unshifted system makes up for.
    if (!K.setScaling(x.data(), z.data())) {
      stopped = true;
      break;
    }
    auto t1 = std::chrono::steady_clock::now();
    factored = backend->factor(P, K, 0, &weak) || backend->factor(P, K, 1e-13, &weak);
    out.factorTime += seconds(t1);
    if (!factored || interrupted()) {
      stopped = true;
      break;
    }
    t1 = std::chrono::steady_clock::now();
    K.scaledPoint(z.data(), lam.data());
    K.lambdaProduct(lam.data(), lam.data(), lamsq.data());
    N.prepare(lam.data(), tau, kappa);
    const double mu = (f.xz + tau * kappa) / degree;
    const double rg = kappa + f.cx - f.by;
    const std::vector<double>& rp = R.rp();
    const std::vector<double>& rd = R.rd();

    // Predictor: the affine direction, whose step sets the centring.
    for (int64_t i = 0; i < m; ++i) rhs.x[(size_t)i] = -rp[(size_t)i];
    for (int64_t j = 0; j < n; ++j) {
      rhs.y[(size_t)j] = -rd[(size_t)j];
      rhs.z[(size_t)j] = -lamsq[(size_t)j];
    }
    rhs.tau = -rg;
    rhs.kappa = -tau * kappa;
    double unsolved = N.solve(rhs, dir);
    auto stepLength = [&]() {
      double a = K.maxStep(x.data(), dir.x.data(), z.data(), dir.z.data());
      if (dir.tau < 0) a = fmin(a, -tau / dir.tau);
      if (dir.kappa < 0) a = fmin(a, -kappa / dir.kappa);
      return a;
    };
    double alpha = stepLength();
    const double sigma = pow(1 - fmin(1, alpha), 3);

    // Corrector: centring plus the second-order term of the predictor.
    K.apply(Product::WinvT, dir.x.data(), cu.data());
    K.apply(Product::W, dir.z.data(), cv.data());
    K.product(cu.data(), cv.data(), cu.data());
    for (int64_t j = 0; j < n; ++j) rhs.z[(size_t)j] = -lamsq[(size_t)j] - cu[(size_t)j];
    K.addUnit(sigma * mu, rhs.z.data());
    const double keepPart = 1 - sigma;
    for (int64_t i = 0; i < m; ++i) rhs.x[(size_t)i] = -keepPart * rp[(size_t)i];
    for (int64_t j = 0; j < n; ++j) rhs.y[(size_t)j] = -keepPart * rd[(size_t)j];
    rhs.tau = -keepPart * rg;
    rhs.kappa = -tau * kappa + sigma * mu - dir.tau * dir.kappa;
    unsolved = fmax(unsolved, N.solve(rhs, dir));
    out.solveTime += seconds(t1);
    alpha = stepLength();
    step = fmin(1, 0.99 * alpha);
    bool finite = isfinite(dir.tau) && isfinite(dir.kappa);
    for (int64_t j = 0; j < n && finite; ++j)
      finite = isfinite(dir.x[(size_t)j]) && isfinite(dir.z[(size_t)j]);
    for (int64_t i = 0; i < m && finite; ++i) finite = isfinite(dir.y[(size_t)i]);
    if (!(step > 0) || !finite) {
      stopped = true;
      break;
    }
    for (int64_t j = 0; j < n; ++j) {
      x[(size_t)j] += step * dir.x[(size_t)j];
      z[(size_t)j] += step * dir.z[(size_t)j];
    }
    for (int64_t i = 0; i < m; ++i) y[(size_t)i] += step * dir.y[(size_t)i];
    tau += step * dir.tau;
    kappa += step * dir.kappa;
  }
  out.iter = it;

  // The iterate that decides: the last one, or the best met.
  const Iterate* use = nullptr;
  Iterate last;
  if (stopped) {
    if (best.set && best.f.solutionMerit() <= st.tolInaccurate) {
      status = Status::SolvedInaccurate;
      use = &best;
    } else if (bestP.set && bestP.f.pinf <= st.tolInaccurate) {
      status = Status::PrimalInfeasibleInaccurate;
      use = &bestP;
    } else if (bestD.set && bestD.f.dinf <= st.tolInaccurate) {
      status = Status::DualInfeasibleInaccurate;
      use = &bestD;
    } else {
      status = Status::NumericalProblems;
      use = best.set ? &best : nullptr;
    }
  } else if ((status == Status::IterationLimit || status == Status::TimeLimit) && best.set) {
    use = &best;
  }
  if (!use) {
    last.keep(x, y, z, tau, kappa, R.measure(x.data(), y.data(), z.data(), tau));
    use = &last;
  }
  out.status = status;
  fillResult(P, kept, sizes, use->x, use->y, use->z, use->tau, use->f, out);
  out.time = seconds(t0);
  report.ending(out);
}

}  // namespace conesolver
