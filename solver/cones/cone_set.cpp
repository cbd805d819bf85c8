/*
 * Joins the cones of a problem into one object that works on whole n-vectors. The constructor lays
 * the kinds out one after another and adds up their lengths and degrees. Each later operation
 * walks the same list and hands every cone the vectors advanced to its own offset, so a cone sees
 * only its own entries. Results that are single numbers are combined by the strictest cone or by a
 * sum.
 */
#include "solver/cones/cone_set.h"

#include <math.h>

#include "solver/cones/second_order.h"
#include "solver/problem.h"

namespace conesolver {

int64_t sumOf(const std::vector<int64_t>& v) {
  int64_t s = 0;
  for (int64_t x : v) s += x;
  return s;
}

// A block of order k is stored as a full square, so orders 2 and 3 take 4 + 9 = 13 entries.
int64_t ConeSizes::semidefiniteEntries() const {
  int64_t s = 0;
  for (int64_t k : this->s) s += k * k;
  return s;
}

int64_t ConeSizes::entries() const { return f + l + sumOf(q) + sumOf(r) + semidefiniteEntries(); }

std::unique_ptr<Cone> makeSecondOrderCone(int64_t offset, const std::vector<int64_t>& sizes) {
  return std::unique_ptr<Cone>(new SecondOrderCone(offset, sizes));
}

// The order of these lines fixes the order of the variables. Each cone is built with the current
// `at` as its offset before `add` advances it: f = 2, l = 3, q = {4} gives offsets 0, 2 and 5 and
// n_ = 9. A kind with no entries gets no object.
ConeSet::ConeSet(const ConeSizes& k) {
  int64_t at = 0;
  auto add = [&](std::unique_ptr<Cone> c) {
    at += c->size();
    degree_ += c->degree();
    cones_.push_back(std::move(c));
  };
  if (k.f > 0) add(makeFreeCone(at, k.f));
  if (k.l > 0) add(makeNonnegativeCone(at, k.l));
  if (!k.q.empty()) add(makeSecondOrderCone(at, k.q));
  if (!k.r.empty()) add(makeRotatedCone(at, k.r));
  if (!k.s.empty()) add(makeSemidefiniteCone(at, k.s));
  n_ = at;
}

void ConeSet::addUnit(double t, double* u) const {
  for (const auto& c : cones_) c->addUnit(t, u + c->offset());
}

// The largest shift wins, since one t must bring every cone to its boundary or inside. With free
// variables alone, or no cones, the result stays -Inf.
double ConeSet::boundaryShift(const double* u) const {
  double t = -INFINITY;
  for (const auto& c : cones_) t = fmax(t, c->boundaryShift(u + c->offset()));
  return t;
}

void ConeSet::setUnitScaling() {
  for (const auto& c : cones_) c->setUnitScaling();
}

// Stops at the first cone that refuses; the cones before it already hold the new scaling, so after
// false the set is a mixture of two points.
bool ConeSet::setScaling(const double* x, const double* z) {
  for (const auto& c : cones_)
    if (!c->setScaling(x + c->offset(), z + c->offset())) return false;
  return true;
}

void ConeSet::apply(Product how, const double* u, double* out) const {
  for (const auto& c : cones_) c->apply(how, u + c->offset(), out + c->offset());
}

void ConeSet::scaledPoint(const double* z, double* lambda) const {
  for (const auto& c : cones_) c->scaledPoint(z + c->offset(), lambda + c->offset());
}

void ConeSet::product(const double* u, const double* v, double* w) const {
  for (const auto& c : cones_) c->product(u + c->offset(), v + c->offset(), w + c->offset());
}

void ConeSet::lambdaProduct(const double* lambda, const double* v, double* w) const {
  for (const auto& c : cones_)
    c->lambdaProduct(lambda + c->offset(), v + c->offset(), w + c->offset());
}

void ConeSet::quotient(const double* lambda, const double* v, double* w) const {
  for (const auto& c : cones_) c->quotient(lambda + c->offset(), v + c->offset(), w + c->offset());
}

// The shortest step of any cone limits the whole vector; Inf remains when none sets a limit.
double ConeSet::maxStep(const double* x, const double* dx, const double* z,
                        const double* dz) const {
  double a = INFINITY;
  for (const auto& c : cones_) {
    const int64_t o = c->offset();
    a = fmin(a, c->maxStep(x + o, dx + o, z + o, dz + o));
  }
  return a;
}

void ConeSet::zeroFree(double* u) const {
  for (const auto& c : cones_)
    if (c->isFree())
      for (int64_t j = 0; j < c->size(); ++j) u[c->offset() + j] = 0;
}

double ConeSet::coneNormSquared(const double* u) const {
  double s = 0;
  for (const auto& c : cones_)
    if (!c->isFree()) s += dot(u + c->offset(), u + c->offset(), c->size());
  return s;
}

void Cone::timesWt(const double*, int64_t, int64_t, double*, int64_t) const {}
void Cone::addNormal(const Problem&, double*) const {}
void Cone::analyse(const Problem&) {}

}  // namespace conesolver
