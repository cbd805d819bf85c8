// Perturbations of a built call: an argument fewer or more, another class,
// complexity, storage or shape, a broken sparse pattern, a special value.
#include <string.h>

#include "fuzz/fuzz.h"
#include "tests/support/compressed.h"

namespace fuzz {

namespace {

using subhost::ClassId;

// False, and nothing changed, when the dense form would be too large.
bool toDense(Arg& a) {
  if (a.badStarts || (a.m != 0 && a.n > kMaxDense / a.m)) return false;
  a.values.assign(a.m * a.n, 0.0);
  for (size_t c = 0; c < a.n; ++c)
    for (mwIndex p = a.jc[c]; p < a.jc[c + 1]; ++p)
      if (a.ir[(size_t)p] >= 0 && (size_t)a.ir[(size_t)p] < a.m)
        a.values[(size_t)a.ir[(size_t)p] + c * a.m] = a.pr[(size_t)p];
  a.sparse = false;
  a.jc.clear();
  a.ir.clear();
  a.pr.clear();
  return true;
}

void toSparse(Arg& a) {
  // only arrays whose values are all there (not a struct's placeholder)
  if (a.values.size() != a.m * a.n) return;
  compressed::Columns c = compressed::fromDense(a.values, (int64_t)a.m, (int64_t)a.n);
  a.sparse = true;
  a.values.clear();
  a.jc = c.jc;
  a.ir = c.ir;
  a.pr = c.pr;
}

// Sparse storage exists for double and logical arrays only.
bool sparseClass(ClassId c) { return c == ClassId::Double || c == ClassId::Logical; }

void reshape(Bytes& in, Arg& a, uint8_t how) {
  size_t m = a.m, n = a.n;
  switch (how % 8) {
    case 0:
      m = a.n;
      n = a.m;
      break;
    case 1:
      m += 1;
      break;
    case 2:
      if (m) m -= 1;
      break;
    case 3:
      n += 1;
      break;
    case 4:
      if (n) n -= 1;
      break;
    case 5:
      m = 0;
      break;
    case 6:
      n = 0;
      break;
    default: {
      // A huge dimension that takes no storage: the other one zero when
      // dense, any column count when sparse.
      static const size_t huge[] = {(size_t)INT32_MAX, (size_t)INT32_MAX + 1, (size_t)1 << 40,
                                    (size_t)46341, (size_t)65536};
      size_t h = huge[in.back() % 5];
      if (a.sparse) {
        a.m = h;
        return;
      }
      if (in.back() % 2) {
        m = h;
        n = 0;
      } else {
        m = 0;
        n = h;
      }
      a.m = m;
      a.n = n;
      a.values.clear();
      return;
    }
  }
  if (a.sparse) {
    if (a.badStarts) return;
    // Keep the entries that still fit, in order.
    Arg s;
    s.sparse = true;
    s.cls = a.cls;
    s.complex = a.complex;
    s.m = m;
    s.n = n > kMaxColumns ? kMaxColumns : n;
    s.jc.assign(s.n + 1, 0);
    for (size_t c = 0; c < s.n; ++c) {
      if (c < a.n)
        for (mwIndex p = a.jc[c]; p < a.jc[c + 1]; ++p)
          if ((size_t)a.ir[(size_t)p] < m) {
            s.ir.push_back(a.ir[(size_t)p]);
            s.pr.push_back(a.pr[(size_t)p]);
          }
      s.jc[c + 1] = (mwIndex)s.ir.size();
    }
    a = s;
    return;
  }
  if (m != 0 && n > kMaxDense / m) return;
  std::vector<double> v(m * n);
  for (size_t i = 0; i < v.size(); ++i) v[i] = i < a.values.size() ? a.values[i] : bulkValue(in);
  a.m = m;
  a.n = n;
  a.values = v;
}

// A column of a sparse argument with at least `need` stored entries, or -1.
int64_t columnWith(Bytes& in, const Arg& a, mwIndex need) {
  if (a.n == 0 || a.badStarts) return -1;
  size_t first = in.back() % a.n;
  for (size_t i = 0; i < a.n; ++i) {
    size_t c = (first + i) % a.n;
    if (a.jc[c + 1] - a.jc[c] >= need) return (int64_t)c;
  }
  return -1;
}

void breakPattern(Bytes& in, Arg& a, uint8_t how) {
  if (!a.sparse) return;
  switch (how % 5) {
    case 0: {  // two row indices of a column swapped
      int64_t c = columnWith(in, a, 2);
      if (c < 0) return;
      mwIndex p = a.jc[(size_t)c], count = a.jc[(size_t)c + 1] - p;
      mwIndex i = p + (mwIndex)(in.back() % (uint8_t)(count > 255 ? 255 : count));
      mwIndex j = i + 1 < p + count ? i + 1 : p;
      std::swap(a.ir[(size_t)i], a.ir[(size_t)j]);
      return;
    }
    case 1: {  // a row index out of range
      int64_t c = columnWith(in, a, 1);
      if (c < 0) return;
      static const int64_t bad[] = {-1, INT32_MIN, INT32_MAX, 0, 1};
      uint8_t b = in.back() % 5;
      int64_t r = b < 3 ? bad[b] : (int64_t)a.m + bad[b];
      if (r > INT32_MAX) r = INT32_MAX;
      a.ir[(size_t)a.jc[(size_t)c]] = (mwIndex)r;
      return;
    }
    case 2: {  // an extra entry anywhere (a duplicate row included)
      if (a.n == 0 || a.m == 0 || a.ir.size() >= kMaxStored || a.badStarts) return;
      size_t c = in.back() % a.n;
      mwIndex r =
          (mwIndex)((in.back() | (size_t)in.back() << 8) % (a.m > INT32_MAX ? INT32_MAX : a.m));
      mwIndex at = a.jc[c];
      while (at < a.jc[c + 1] && a.ir[(size_t)at] < r) ++at;
      a.ir.insert(a.ir.begin() + at, r);
      a.pr.insert(a.pr.begin() + at, bulkValue(in));
      for (size_t k = c + 1; k <= a.n; ++k) a.jc[k] += 1;
      return;
    }
    case 3: {  // a column start out of order (the stored count stays)
      if (a.n < 1) return;
      size_t k = in.back() % (a.n + 1);
      if (k == a.n && a.n > 0) k = in.back() % a.n;
      static const mwIndex shift[] = {1, -1, 1000, INT32_MIN, INT32_MAX};
      int64_t v = (int64_t)a.jc[k] + shift[in.back() % 5];
      a.jc[k] = (mwIndex)(v > INT32_MAX ? INT32_MAX : v < INT32_MIN ? INT32_MIN : v);
      a.badStarts = true;
      return;
    }
    default: {  // an entry left out
      int64_t c = columnWith(in, a, 1);
      if (c < 0) return;
      mwIndex at = a.jc[(size_t)c] + (mwIndex)(in.back() % (a.jc[(size_t)c + 1] - a.jc[(size_t)c]));
      a.ir.erase(a.ir.begin() + at);
      a.pr.erase(a.pr.begin() + at);
      for (size_t k = (size_t)c + 1; k <= a.n; ++k) a.jc[k] -= 1;
      return;
    }
  }
}

}  // namespace

void perturb(Bytes& in, Call& call) {
  uint8_t what = in.back();
  uint8_t which = in.back();
  std::vector<Arg>& args = call.args;
  if (what % 10 == 0) {  // an argument fewer or more
    if (which % 2 && !args.empty()) {
      args.erase(args.begin() + which / 2 % args.size());
      call.blkIndex = -1;
    } else {
      args.push_back(randomArg(in));
    }
    return;
  }
  if (args.empty()) return;
  size_t index = which % args.size();
  if (what % 10 == 9 && call.blkIndex >= 0) index = (size_t)call.blkIndex;
  // in a struct, now and then one of its fields
  Arg* target = &args[index];
  while (target->cls == ClassId::Struct && !target->fields.empty() && in.back() % 2)
    target = &target->fields[in.back() % target->fields.size()];
  Arg& a = *target;
  switch (what % 10) {
    case 1: {  // another class
      static const ClassId other[] = {ClassId::Single, ClassId::Int32, ClassId::Logical,
                                      ClassId::Char,   ClassId::Cell,  ClassId::Struct,
                                      ClassId::Double};
      ClassId was = a.cls;
      a.cls = other[in.back() % 7];
      if (a.sparse && !sparseClass(a.cls) && !toDense(a)) a.cls = was;
      if (a.cls == ClassId::Logical || a.cls == ClassId::Cell || a.cls == ClassId::Struct)
        a.complex = false;
      return;
    }
    case 2:
      a.complex = !a.complex &&
                  (a.cls == ClassId::Double || a.cls == ClassId::Single || a.cls == ClassId::Int32);
      if (a.sparse && a.cls != ClassId::Double) a.complex = false;
      return;
    case 3:
      if (a.sparse)
        toDense(a);
      else if (sparseClass(a.cls) && a.m * a.n <= kMaxStored && a.n <= kMaxColumns)
        toSparse(a);
      return;
    case 4:
      reshape(in, a, in.back());
      return;
    case 5:
    case 6:
      breakPattern(in, a, in.back());
      return;
    case 7:
    case 9: {  // one special value
      std::vector<double>& v = a.sparse ? a.pr : a.values;
      if (v.empty()) return;
      uint8_t at = in.back();
      double s = what % 10 == 9 ? blockEntry(in.back()) : specialValue(in.back());
      v[at % v.size()] = s;
      return;
    }
    default:  // the argument replaced by an arbitrary small one
      a = randomArg(in);
      return;
  }
}

}  // namespace fuzz
