/*
 * Detects problems whose cone columns each hold one nonzero in a row of its own, builds their
 * Lagrange dual, and turns the dual's result back into one for the given problem. slackForm
 * records which row belongs to which cone column; buildDual and fromDual both work from that
 * record, so they must get the same one. takesDual runs the detection and a cost estimate to
 * choose between the two forms. The final residuals and objectives are computed afresh on the
 * given data, while the solver's own test measures are carried over with primal and dual
 * exchanged.
 */
#include "solver/dual.h"

#include <math.h>

namespace conesolver {
namespace {

// Any width other than 4 is read as 8 bytes.
int64_t indexAt(const void* a, int bytes, int64_t k) {
  return bytes == 4 ? (int64_t)((const int32_t*)a)[k] : ((const int64_t*)a)[k];
}

// f(row, value) over the stored nonzeros of column j.
template <typename F>
void eachEntry(const Input& in, int64_t j, F f) {
  // Without column pointers, values is a full column-major array with m rows. Both branches drop
  // zeros, so a stored zero does not count as an entry in slackForm.
  if (in.jc) {
    const int64_t e1 = indexAt(in.jc, in.indexBytes, j + 1);
    for (int64_t e = indexAt(in.jc, in.indexBytes, j); e < e1; ++e)
      if (in.values[e] != 0) f(indexAt(in.ir, in.indexBytes, e), in.values[e]);
  } else {
    for (int64_t i = 0; i < in.m; ++i)
      if (in.values[i + j * in.m] != 0) f(i, in.values[i + j * in.m]);
  }
}

// The sum of the squared counts of nonzeros of the columns, k; a normal
// matrix of r rows costs about k to form and e^2/r to factor, e =
// min(k, r^2) its entries.
double normalCost(double k, double r) {
  // With k = 1000 and r = 10, e is capped at 100 and the estimate is 1000 + 100*100/10 = 2000.
  const double e = fmin(k, r * r);
  return k + e * e / r;
}

}  // namespace

// s is filled while the columns are checked, so after false its contents may be partial and must
// not be used.
bool slackForm(const Input& in, const ConeSizes& k, SlackForm& s) {
  const int64_t nf = k.f, nc = in.n - nf;
  if (nf == 0 || nc == 0) return false;
  std::vector<char> owned((size_t)in.m, 0);
  s.rows.assign((size_t)nc, 0);
  s.g.assign((size_t)nc, 0);
  for (int64_t j = 0; j < nc; ++j) {
    int64_t count = 0;
    eachEntry(in, nf + j, [&](int64_t i, double a) {
      ++count;
      s.rows[(size_t)j] = i;
      s.g[(size_t)j] = a;
    });
    if (count != 1 || owned[(size_t)s.rows[(size_t)j]]) return false;
    owned[(size_t)s.rows[(size_t)j]] = 1;
  }
  s.eq.clear();
  for (int64_t i = 0; i < in.m; ++i)
    if (!owned[(size_t)i]) s.eq.push_back(i);
  return true;
}

void buildDual(const Input& in, const ConeSizes& k, const SlackForm& s, DualProblem& d) {
  const int64_t nf = k.f, nc = in.n - nf, neq = (int64_t)s.eq.size();
  // the rows of the free columns: row i's entries (column, value)
  std::vector<std::vector<std::pair<int64_t, double>>> rows((size_t)in.m);
  for (int64_t j = 0; j < nf; ++j)
    eachEntry(in, j, [&](int64_t i, double a) { rows[(size_t)i].push_back({j, a}); });
  d.jc.assign(1, 0);
  d.ir.clear();
  d.values.clear();
  // Turns row i of the free columns into one column of the dual, divided by scale: entries 4 and 6
  // with g = 2 are stored as 2 and 3.
  auto column = [&](int64_t i, double scale) {
    for (const auto& e : rows[(size_t)i]) {
      d.ir.push_back(e.first);
      d.values.push_back(e.second / scale);
    }
    d.jc.push_back((int64_t)d.ir.size());
  };
  // fromDual relies on this order, equality rows before cone columns, when it reads rd.x and rd.z
  // from index neq on.
  for (int64_t i : s.eq) column(i, 1);
  for (int64_t j = 0; j < nc; ++j) column(s.rows[(size_t)j], s.g[(size_t)j]);
  // b = -c2 = G2'*c_s - c_u, c = [f; h2], offset = c_s'*h2
  d.b.assign(in.c, in.c + nf);
  for (double& v : d.b) v = -v;
  d.c.clear();
  for (int64_t i : s.eq) d.c.push_back(in.b[i]);
  d.offset = 0;
  for (int64_t j = 0; j < nc; ++j) {
    const double cs = in.c[nf + j], g = s.g[(size_t)j];
    for (const auto& e : rows[(size_t)s.rows[(size_t)j]])
      d.b[(size_t)e.first] += (e.second / g) * cs;
    const double h2 = in.b[s.rows[(size_t)j]] / g;
    d.c.push_back(h2);
    d.offset += cs * h2;
  }
  // The copy keeps the remaining fields of in. The pointers set below lead into d's own vectors,
  // so they are taken after the last push_back; a copy of d would still point at the data of the
  // first.
  d.in = in;
  d.in.m = nf;
  d.in.n = neq + nc;
  d.in.values = d.values.data();
  d.in.jc = d.jc.data();
  d.in.ir = d.ir.data();
  d.in.indexBytes = 8;
  d.in.b = d.b.data();
  d.in.c = d.c.data();
  d.in.dualOffset = d.offset;
  d.in.dualOf = true;
  d.sizes = k;
  d.sizes.f = neq;
}

bool dualIsSmaller(const Input& in, const DualProblem& d) {
  auto products = [](const Input& p) {
    double k = 0;
    for (int64_t j = 0; j < p.n; ++j) {
      double e = 0;
      eachEntry(p, j, [&](int64_t, double) { e += 1; });
      k += e * e;
    }
    return k;
  };
  return normalCost(products(d.in), (double)d.in.m) < normalCost(products(in), (double)in.m);
}

bool kktMayServe(const Input& in, const ConeSizes& k, double* denseCost) {
  // The cost is written before either return, so it is there after false as well. m = 100 and n =
  // 200 give 2000000 + 333333 flops, just over the threshold, and up to 5000 stored entries then
  // pass.
  const double m = (double)in.m, n = (double)in.n;
  *denseCost = m * m * n + m * m * m / 3;
  if (!in.jc || !k.s.empty()) return false;
  const double stored = (double)indexAt(in.jc, in.indexBytes, in.n);
  // (below this the dense products and factorization take well under a
  // millisecond)
  return stored <= 0.25 * m * n && *denseCost > 2e6;
}

// A forced primal is settled before the columns are examined, while a forced dual still needs the
// slack form. Otherwise the dual is built just for the estimate and dropped.
bool takesDual(const Input& in, const ConeSizes& k, const Settings& st) {
  SlackForm s;
  if (st.normal == Settings::Normal::Primal || !slackForm(in, k, s)) return false;
  if (st.normal == Settings::Normal::Dual) return true;
  DualProblem d;
  buildDual(in, k, s, d);
  return dualIsSmaller(in, d);
}

void fromDual(const Input& in, const ConeSizes& k, const SlackForm& s, const DualProblem& d,
              const Result& rd, Result& out) {
  const int64_t m = in.m, n = in.n, nf = k.f, nc = n - nf, neq = (int64_t)s.eq.size();
  out = rd;
  out.dependent.clear();
  out.normal = "dual";
  // NaN stays in the vectors that a certificate does not define.
  out.x.assign((size_t)n, NAN);
  out.y.assign((size_t)m, NAN);
  out.z.assign((size_t)n, NAN);
  // the dual's certificates are the other kind here
  switch (rd.status) {
    case Status::PrimalInfeasible:
      out.status = Status::DualInfeasible;
      break;
    case Status::PrimalInfeasibleInaccurate:
      out.status = Status::DualInfeasibleInaccurate;
      break;
    case Status::DualInfeasible:
      out.status = Status::PrimalInfeasible;
      break;
    case Status::DualInfeasibleInaccurate:
      out.status = Status::PrimalInfeasibleInaccurate;
      break;
    default:
      break;
  }
  // Both flags read the exchanged status, so they must come after the switch.
  const bool primalCert = isPrimalCertificate(out.status);
  const bool dualCert = isDualCertificate(out.status);
  if (!primalCert) {
    // u = the dual's y, s = its z's cone part
    for (int64_t j = 0; j < nf; ++j) out.x[(size_t)j] = rd.y[(size_t)j];
    for (int64_t j = 0; j < nc; ++j) out.x[(size_t)(nf + j)] = rd.z[(size_t)(neq + j)];
  }
  if (!dualCert) {
    // y_s = (c_s - s')./g (-s'./g for the certificate), y_E = -v; z = (0, s')
    for (int64_t j = 0; j < nc; ++j) {
      // With c = 5, sd = 1 and g = 2, y is 2, and g*y + z = 4 + 1 gives c again. A certificate
      // leaves c out because it satisfies the homogeneous equations.
      const double sd = rd.x[(size_t)(neq + j)];
      out.y[(size_t)s.rows[(size_t)j]] = ((primalCert ? 0 : in.c[nf + j]) - sd) / s.g[(size_t)j];
      out.z[(size_t)(nf + j)] = sd;
    }
    for (int64_t e = 0; e < neq; ++e) out.y[(size_t)s.eq[(size_t)e]] = -rd.x[(size_t)e];
    for (int64_t j = 0; j < nf; ++j) out.z[(size_t)j] = 0;
  }
  // the residuals on the given problem, from these vectors
  std::vector<double> ax((size_t)m, 0), aty((size_t)n, 0);
  for (int64_t j = 0; j < n; ++j)
    eachEntry(in, j, [&](int64_t i, double a) {
      if (!primalCert) ax[(size_t)i] += a * out.x[(size_t)j];
      if (!dualCert) aty[(size_t)j] += a * out.y[(size_t)i];
    });
  double rp = 0, rdn = 0, cx = 0, by = 0, xz = 0, normB = 0, normC = 0;
  for (int64_t i = 0; i < m; ++i) {
    normB += in.b[i] * in.b[i];
    if (!primalCert) rp += (ax[(size_t)i] - in.b[i]) * (ax[(size_t)i] - in.b[i]);
    if (!dualCert) by += in.b[i] * out.y[(size_t)i];
  }
  for (int64_t j = 0; j < n; ++j) {
    normC += in.c[j] * in.c[j];
    const double r = aty[(size_t)j] + out.z[(size_t)j] - in.c[j];
    if (!dualCert) rdn += r * r;
    if (!primalCert) cx += in.c[j] * out.x[(size_t)j];
    if (!primalCert && !dualCert) xz += out.x[(size_t)j] * out.z[(size_t)j];
  }
  rp = sqrt(rp);
  rdn = sqrt(rdn);
  normB = sqrt(normB);
  normC = sqrt(normC);
  const bool solution = !primalCert && !dualCert;
  out.pobj = primalCert ? INFINITY : dualCert ? -INFINITY : cx;
  out.dobj = primalCert ? INFINITY : dualCert ? -INFINITY : by;
  out.pres = primalCert ? NAN : rp / fmax(1, normB);
  out.dres = dualCert ? NAN : rdn / fmax(1, normC);
  out.gap = solution ? xz : NAN;
  // The gap is measured against a negative primal objective, or else a positive dual one: xz =
  // 0.004 with cx = -4 gives 0.001. With neither there is no reference, hence NaN.
  out.relgap = !solution ? NAN : cx < 0 ? xz / -cx : by > 0 ? xz / by : NAN;
  out.primalError = primalCert ? NAN : rp / (1 + normB);
  out.dualError = dualCert ? NAN : rdn / (1 + normC);
  out.gapError = solution ? fabs(cx - by) / (1 + fabs(cx) + fabs(by)) : NAN;
  // the tests' measures are the dual's, the roles swapped
  out.prel = rd.drel;
  out.drel = rd.prel;
  out.gaprel = rd.gaprel;
  out.pinfres = rd.dinfres;
  out.dinfres = rd.pinfres;
  (void)d;
}

}  // namespace conesolver
