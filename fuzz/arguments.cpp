// Arguments: dense values, sparse patterns at random or in blocks, and
// their arrays in the substitute host.
#include "fuzz/fuzz.h"
#include "tests/support/arrays.h"

namespace fuzz {

namespace {

// Sparse from a predicate on positions; the pattern is sorted and in range.
template <typename Keep>
Arg sparseFrom(Bytes& in, size_t m, size_t n, Keep keep) {
  Arg a;
  a.sparse = true;
  a.m = m;
  a.n = n > kMaxColumns ? kMaxColumns : n;
  a.jc.assign(a.n + 1, 0);
  for (size_t c = 0; c < a.n; ++c) {
    for (size_t r = 0; r < m && a.ir.size() < kMaxStored; ++r) {
      if (!keep(r, c)) continue;
      a.ir.push_back((mwIndex)r);
      a.pr.push_back(bulkValue(in));
    }
    a.jc[c + 1] = (mwIndex)a.ir.size();
  }
  return a;
}

}  // namespace

Arg dense(Bytes& in, size_t m, size_t n) {
  Arg a;
  a.m = m;
  a.n = n;
  if (m != 0 && n > kMaxDense / m) {
    a.m = a.n = 1;
  }
  a.values.resize(a.m * a.n);
  for (double& v : a.values) v = bulkValue(in);
  return a;
}

// Large shapes get an empty pattern.
Arg sparseRandom(Bytes& in, size_t m, size_t n, int fill) {
  bool small = m <= 4096 && (m == 0 || n <= ((size_t)1 << 20) / m);
  return sparseFrom(in, m, n, [&](size_t, size_t) { return small && (int)(in.bulk() % 4) < fill; });
}

// Block-diagonal pattern of the given sizes (negative ones taken as empty).
// fill picks what is stored: every block entry, a random part of them, the
// diagonal, nothing, every entry of the matrix, or every block entry and some
// outside the blocks.
Arg sparseBlocks(Bytes& in, size_t n, const std::vector<int64_t>& sizes, uint8_t fill) {
  Arg a;
  a.sparse = true;
  a.m = n;
  a.n = n > kMaxColumns ? kMaxColumns : n;
  a.jc.assign(a.n + 1, 0);
  int mode = fill % 6;
  if (mode >= 4 && n > 512) mode = 0;
  std::vector<size_t> start(a.n, 0), stop(a.n, 0);  // block rows of each column
  size_t c = 0;
  for (size_t k = 0; k < sizes.size() && c < a.n; ++k) {
    size_t s = sizes[k] > 0 ? (size_t)sizes[k] : 0;
    for (size_t d = c; c < d + s && c < a.n; ++c) {
      start[c] = d;
      stop[c] = d + s;
    }
  }
  for (c = 0; c < a.n; ++c) {
    size_t first = start[c], last = stop[c];
    if (mode == 2) first = c, last = stop[c] > c ? c + 1 : c;
    if (mode == 3) last = first;
    if (mode >= 4) first = 0, last = a.m;
    for (size_t r = first; r < last && r < a.m && a.ir.size() < kMaxStored; ++r) {
      bool inBlock = r >= start[c] && r < stop[c];
      if (mode == 1 && in.bulk() % 4 == 0) continue;
      if (mode == 5 && !inBlock && in.bulk() % 8 != 0) continue;
      a.ir.push_back((mwIndex)r);
      a.pr.push_back(bulkValue(in));
    }
    a.jc[c + 1] = (mwIndex)a.ir.size();
  }
  return a;
}

Arg randomArg(Bytes& in) {
  size_t m = in.back() % 5, n = in.back() % 5;
  Arg a = in.back() % 2 ? sparseRandom(in, m, n, 2) : dense(in, m, n);
  return a;
}

Arg structArg() {
  Arg s;
  s.cls = subhost::ClassId::Struct;
  s.m = s.n = 1;
  return s;
}

void addField(Arg& s, const std::string& name, const Arg& value) {
  s.fieldNames.push_back(name);
  s.fields.push_back(value);
}

Arg scalar(double v) {
  Arg a;
  a.m = a.n = 1;
  a.values = {v};
  return a;
}

Arg text(const std::string& t) {
  Arg a;
  a.cls = subhost::ClassId::Char;
  a.m = t.empty() ? 0 : 1;
  a.n = t.size();
  for (char ch : t) a.values.push_back((unsigned char)ch);
  return a;
}

mxArray* make(const Arg& a) {
  if (a.cls == subhost::ClassId::Struct && !a.fieldNames.empty()) {
    mxArray* s = subhost::makeStruct(a.m, a.n, a.fieldNames);
    try {
      for (size_t k = 0; k < a.fields.size() && a.m * a.n > 0; ++k)
        mxSetField(s, 0, a.fieldNames[k].c_str(), make(a.fields[k]));
    } catch (...) {
      subhost::destroy(s);
      throw;
    }
    return s;
  }
  if (a.sparse) return subhost::makeSparse(a.m, a.n, a.jc, a.ir, a.pr, a.cls, a.complex);
  return arrays::makeFull(a.cls, a.m, a.n, a.complex, a.values);
}

}  // namespace fuzz
