// Fuzz driver of one plug-in, built once per command (CK_FUZZ_COMMAND names
// it). The input bytes describe one call: the number of inputs and requested
// outputs, and every argument's class, complexity, storage, shape, sparse
// pattern and values. The driver makes the arguments in the substitute host,
// calls the command and checks the outcome:
//  - a normal return leaves one well-formed result of the command's shape
//    (dense: class, shape and allocation; sparse: column starts ascending
//    from 0 to the stored count within the capacity, row indices in range
//    and ascending in every column);
//  - otherwise the call ends in the command's own error; a host error other
//    than "Out of memory." means the command passed the host bad operands;
//  - the inputs are unchanged, and no array but the result is left alive.
// Any breach aborts with a description of the call.
//
// Structure is read from the front of the input: a zero byte, and so an
// empty input, picks the ordinary valid call. Perturbations of the built call
// (a wrong class, storage or shape, a broken pattern, a special value) are
// read from the back, so that mutating them leaves the call itself in place.
// Setting CK_FUZZ_DESCRIBE in the environment prints every call and its
// outcome to stderr.
#include <math.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <string>
#include <vector>

#include "subhost/subhost.h"

namespace {

using subhost::ClassId;

// ---------------------------------------------------------------- input bytes

struct Bytes {
  const uint8_t* data;
  size_t begin;
  size_t end;
  uint64_t state;  // bulk values once the bytes are used up

  Bytes(const uint8_t* d, size_t size) : data(d), begin(0), end(size), state(size * 0x9e37u + 1) {}

  uint8_t front() { return begin < end ? data[begin++] : 0; }
  uint8_t back() { return begin < end ? data[--end] : 0; }
  bool exhausted() const { return begin >= end; }
  uint64_t next() {  // splitmix64
    uint64_t z = (state += 0x9e3779b97f4a7c15ull);
    z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ull;
    z = (z ^ (z >> 27)) * 0x94d049bb133111ebull;
    return z ^ (z >> 31);
  }
  // A byte of bulk content: from the input while it lasts, then generated.
  uint8_t bulk() { return exhausted() ? (uint8_t)(next() >> 56) : front(); }
};

const double kInf = INFINITY;

// Values that break arithmetic or conversions.
const double kSpecialValues[] = {0.0,      -0.0,     NAN,    kInf,         -kInf,         1.7e308,
                                 -1.7e308, 2.2e-308, 5e-324, 1e-300,       1e300,         -1e300,
                                 0.5,      -0.5,     1e16,   2147483648.0, -2147483649.0, 3e10};
const size_t kSpecialCount = sizeof kSpecialValues / sizeof kSpecialValues[0];

double specialValue(uint8_t b) { return kSpecialValues[b % kSpecialCount]; }

// One bulk value: mostly small integers and halves, sometimes a special
// value or any bit pattern.
double bulkValue(Bytes& in) {
  uint8_t b = in.bulk();
  if (b < 160) return (double)(b % 21) - 10.0;
  if (b < 224) return ((double)b - 192.0) / 8.0;
  if (b < 248) return specialValue(b);
  uint64_t bits = 0;
  for (int i = 0; i < 8; ++i) bits = bits << 8 | in.bulk();
  double d;
  memcpy(&d, &bits, sizeof d);
  return d;
}

// Block sizes as blk holds them: mostly 1 to 5, sometimes larger, zero,
// negative, fractional or not a usable size at all.
double blockEntry(uint8_t b) {
  static const double odd[] = {NAN,           kInf, -kInf, 2147483647.0, -2147483648.0, 3e9,
                               -2147483649.0, -0.5, 0.99,  46341.,       65536.0,       1e5};
  if (b < 200) return 1.0 + (b + 2) % 5;  // 3 for a zero byte
  if (b < 212) return 6.0 + (b - 200) * 2.0;
  if (b < 220) return 0.0;
  if (b < 228) return -1.0 - b % 3;
  if (b < 244) return 1.0 + b % 4 + (b % 3 == 0 ? 0.5 : b % 3 == 1 ? 0.9 : 0.25);
  return odd[b - 244];
}

// The 32-bit truncation the commands apply, or 0 for entries that have none.
int64_t truncatedSize(double d) {
  if (!(d > -2147483649.0 && d < 2147483648.0)) return 0;
  return (int64_t)d;
}

// ---------------------------------------------------------------- arguments

struct Arg {
  ClassId cls = ClassId::Double;
  bool complex = false;
  bool sparse = false;
  size_t m = 0;
  size_t n = 0;
  std::vector<double> values;  // dense: m*n values, column-major
  std::vector<mwIndex> jc;     // sparse: n + 1 column starts
  std::vector<mwIndex> ir;
  std::vector<double> pr;
  bool badStarts = false;  // jc out of order: not to be walked column by column
};

// Dense arguments are kept small enough to make quickly.
const size_t kMaxDense = (size_t)1 << 15;
const size_t kMaxStored = (size_t)1 << 12;
const size_t kMaxColumns = (size_t)1 << 16;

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

// Random pattern; fill is the share of positions kept, out of 4. Large
// shapes get an empty pattern.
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

// ---------------------------------------------------------------- calls

struct Call {
  int nlhs = 1;
  std::vector<Arg> args;
  int blkIndex = -1;  // which argument is blk
};

// Block structure: count, shape of blk and sizes.
struct Blocks {
  std::vector<double> entries;
  std::vector<int64_t> sizes;  // truncated
  int64_t sum = 0;             // of the truncated sizes
  int64_t positive = 0;        // of the sizes above zero
};

Blocks readBlocks(Bytes& in, int minimum) {
  Blocks b;
  uint8_t c = in.front();
  size_t count;
  if (c < 192)
    count = 1 + c % 4;
  else if (c < 240)
    count = 5 + c % 12;
  else if (c < 252)
    count = 17 + c % 48;
  else
    count = c % 2 ? 0 : 300;
  if (count > 0 && count < (size_t)minimum) count = (size_t)minimum;
  for (size_t k = 0; k < count; ++k) {
    double e = blockEntry(in.front());
    b.entries.push_back(e);
    int64_t s = truncatedSize(e);
    b.sizes.push_back(s);
    b.sum += s;
    if (s > 0) b.positive += s;
  }
  return b;
}

// blk as a row (default), a column, a matrix with extra entries, or with a
// zero dimension.
Arg blkArg(Bytes& in, const Blocks& b) {
  Arg a;
  size_t count = b.entries.size();
  uint8_t shape = in.front() % 8;
  a.values = b.entries;
  if (shape == 5 && count > 1) {
    a.m = count;
    a.n = 2;
    for (size_t k = 0; k < count; ++k) a.values.push_back(bulkValue(in));
  } else if (shape == 6) {
    a.m = 0;
    a.n = count;
    a.values.clear();
  } else if (shape == 7) {
    a.m = count;
    a.n = 0;
    a.values.clear();
  } else if (shape >= 3) {
    a.m = count;
    a.n = 1;
  } else {
    a.m = count ? 1 : 0;
    a.n = count;
  }
  return a;
}

// Vector length from the block sizes; other lengths for sums that are not
// a length.
size_t lengthFor(const Blocks& b, Bytes& in) {
  if (b.sum >= 0 && b.sum <= (int64_t)kMaxDense) return (size_t)b.sum;
  return 2 + in.front() % 8;
}

void buildJordan(Bytes& in, Call& call) {
  Blocks b = readBlocks(in, 1);
  size_t n = lengthFor(b, in);
  call.args.push_back(dense(in, n, 1));
  call.args.push_back(dense(in, n, 1));
  call.args.push_back(blkArg(in, b));
  call.blkIndex = 2;
}

void buildNeqmat(Bytes& in, Call& call) {
  uint8_t mb = in.front();
  size_t m = mb < 250 ? 1 + mb % 6 : 20 + mb % 40;
  Blocks b = readBlocks(in, 1);
  size_t n = lengthFor(b, in);
  uint8_t storage = in.front();
  size_t p = b.entries.size();
  call.args.push_back(storage & 1 ? sparseRandom(in, m, n, 2) : dense(in, m, n));
  call.args.push_back(storage & 2 ? sparseRandom(in, m, m * p, 3) : dense(in, m, m * p));
  call.args.push_back(dense(in, n, 1));
  call.args.push_back(dense(in, n, 1));
  call.args.push_back(blkArg(in, b));
  call.blkIndex = 4;
}

// Order of the block-diagonal matrices: the sizes' positive sum, sometimes
// with trailing rows and columns outside every block, sometimes too small
// for the blocks.
size_t orderFor(const Blocks& b, Bytes& in) {
  uint8_t x = in.front();
  size_t n = b.positive > (int64_t)kMaxColumns ? 4 : (size_t)b.positive;
  if (x >= 220) {
    size_t less = 1 + x % 3;
    n = n > less ? n - less : 0;
  } else if (x >= 180) {
    n += 1 + x % 3;
  }
  return n;
}

void buildHquot(Bytes& in, Call& call) {
  Blocks b = readBlocks(in, 1);
  bool full = in.front() % 4 == 1;
  if (full) {
    b.entries.resize(1);
    b.sizes.resize(1);
    b.positive = b.sizes[0] > 0 ? b.sizes[0] : 0;
  }
  size_t n = orderFor(b, in);
  if (full) {
    call.args.push_back(dense(in, n, n));
    call.args.push_back(dense(in, n, n));
  } else {
    uint8_t fillA = in.front();
    call.args.push_back(sparseBlocks(in, n, b.sizes, fillA));
    call.args.push_back(sparseBlocks(in, n, b.sizes, in.front()));
  }
  call.args.push_back(blkArg(in, b));
  call.blkIndex = 2;
}

void buildCongquot(Bytes& in, Call& call) {
  Blocks b = readBlocks(in, 2);
  size_t n = orderFor(b, in);
  uint8_t fillA = in.front(), fillQ = in.front(), fillE = in.front();
  call.args.push_back(sparseBlocks(in, n, b.sizes, fillA));
  call.args.push_back(sparseBlocks(in, n, b.sizes, fillQ));
  call.args.push_back(sparseBlocks(in, n, b.sizes, fillE));
  call.args.push_back(blkArg(in, b));
  call.blkIndex = 3;
}

// ---------------------------------------------------------------- perturbations

Arg randomArg(Bytes& in) {
  size_t m = in.back() % 5, n = in.back() % 5;
  Arg a = in.back() % 2 ? sparseRandom(in, m, n, 2) : dense(in, m, n);
  return a;
}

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
  Arg s;
  s.sparse = true;
  s.cls = a.cls;
  s.m = a.m;
  s.n = a.n;
  s.complex = a.complex;
  s.jc.assign(a.n + 1, 0);
  for (size_t c = 0; c < a.n; ++c) {
    for (size_t r = 0; r < a.m; ++r) {
      double v = a.values[r + c * a.m];
      if (v == 0.0) continue;
      s.ir.push_back((mwIndex)r);
      s.pr.push_back(v);
    }
    s.jc[c + 1] = (mwIndex)s.ir.size();
  }
  a = s;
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
  Arg& a = args[index];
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

// ---------------------------------------------------------------- the command

struct Expected {
  int64_t m;
  int64_t n;
  bool sparse;
};

typedef void (*Builder)(Bytes& in, Call& call);
typedef Expected (*Shape)(const std::vector<const mxArray*>& args);

struct CommandEntry {
  const char* name;
  int inputs;
  int minOutputs;  // outputs a successful call may request
  int maxOutputs;
  Builder build;
  Shape shape;
};

Expected columnOfFirst(const std::vector<const mxArray*>& a) {
  return Expected{(int64_t)mxGetM(a[0]), 1, false};
}
Expected squareOfFirstRows(const std::vector<const mxArray*>& a) {
  return Expected{(int64_t)mxGetM(a[0]), (int64_t)mxGetM(a[0]), false};
}
Expected squareLikeFirst(const std::vector<const mxArray*>& a) {
  return Expected{(int64_t)mxGetM(a[0]), (int64_t)mxGetM(a[0]), mxIsSparse(a[0])};
}
Expected squareSparse(const std::vector<const mxArray*>& a) {
  return Expected{(int64_t)mxGetM(a[0]), (int64_t)mxGetM(a[0]), true};
}

const CommandEntry kCommands[] = {
    {"jprod", 3, 1, 1, buildJordan, columnOfFirst},
    {"jquot", 3, 1, 1, buildJordan, columnOfFirst},
    {"neqmat", 5, 1, 1, buildNeqmat, squareOfFirstRows},
    {"hquot", 3, 0, 1, buildHquot, squareLikeFirst},
    {"congquot", 4, 0, 1, buildCongquot, squareSparse},
};

const CommandEntry* entry = nullptr;
subhost::Command command;
bool describe = false;

// ---------------------------------------------------------------- checks

std::string className(ClassId c) {
  switch (c) {
    case ClassId::Double:
      return "";
    case ClassId::Single:
      return ":single";
    case ClassId::Int32:
      return ":int32";
    case ClassId::Logical:
      return ":logical";
    case ClassId::Char:
      return ":char";
    case ClassId::Cell:
      return ":cell";
    case ClassId::Struct:
      return ":struct";
  }
  return "?";
}

std::string number(double d) {
  char text[40];
  if (isnan(d)) return "NaN";
  if (isinf(d)) return d > 0 ? "Inf" : "-Inf";
  snprintf(text, sizeof text, "%.17g", d);
  return text;
}

// The call in the case-table notation where it fits, with the raw arrays of
// every sparse argument.
std::string describeCall(const Call& call) {
  std::string s = std::string(entry->name) + " " + std::to_string(call.nlhs) + " |";
  std::string raw;
  for (size_t i = 0; i < call.args.size(); ++i) {
    const Arg& a = call.args[i];
    s += " ";
    s += a.sparse ? "S" : "F";
    s += std::to_string(a.m) + "x" + std::to_string(a.n);
    if (a.sparse) {
      s += "{";
      for (size_t c = 0; c < a.n && !a.badStarts; ++c)
        for (mwIndex p = a.jc[c]; p < a.jc[c + 1]; ++p) {
          if (s.back() != '{') s += ";";
          s += std::to_string((int64_t)a.ir[(size_t)p] + 1) + "," + std::to_string(c + 1) + "," +
               number(a.pr[(size_t)p]);
        }
      s += "}";
      raw += "\n  arg " + std::to_string(i + 1) + " jc:";
      for (mwIndex j : a.jc) raw += " " + std::to_string(j);
      raw += "\n  arg " + std::to_string(i + 1) + " ir:";
      for (mwIndex r : a.ir) raw += " " + std::to_string(r);
    } else if (!a.values.empty()) {
      s += "[";
      for (size_t k = 0; k < a.values.size(); ++k) s += (k ? "," : "") + number(a.values[k]);
      s += "]";
    }
    s += className(a.cls);
    if (a.complex) s += ":complex";
  }
  return s + raw;
}

[[noreturn]] void fail(const Call& call, const std::string& what) {
  fprintf(stderr, "\n*** %s: %s\n  call: %s\n", entry->name, what.c_str(),
          describeCall(call).c_str());
  abort();
}

mxArray* make(const Arg& a) {
  if (a.sparse) return subhost::makeSparse(a.m, a.n, a.jc, a.ir, a.pr, a.cls, a.complex);
  if (a.cls == ClassId::Double && !a.complex) return subhost::makeDense(a.m, a.n, a.values);
  mxArray* x = subhost::makeNumeric(a.cls, a.m, a.n, a.complex);
  void* data = mxGetPr(x);
  if (!data) return x;
  for (size_t i = 0; i < a.values.size(); ++i) {
    double v = a.values[i];
    switch (a.cls) {
      case ClassId::Double:
        ((double*)data)[i] = v;
        break;
      case ClassId::Single:
        ((float*)data)[i] = (float)(fabs(v) < 3e38 || !isfinite(v) ? v : 0.0);
        break;
      case ClassId::Int32:
        ((int32_t*)data)[i] = (int32_t)truncatedSize(v);
        break;
      case ClassId::Logical:
        ((uint8_t*)data)[i] = v != 0.0;
        break;
      case ClassId::Char:
        ((uint16_t*)data)[i] = (uint16_t)(truncatedSize(v) & 0xffff);
        break;
      default:
        break;
    }
  }
  return x;
}

// Everything a command could change in an input.
std::vector<uint8_t> snapshot(const mxArray* a) {
  std::vector<uint8_t> s;
  auto add = [&s](const void* p, size_t bytes) {
    if (p && bytes) s.insert(s.end(), (const uint8_t*)p, (const uint8_t*)p + bytes);
  };
  size_t m = mxGetM(a), n = mxGetN(a);
  add(&m, sizeof m);
  add(&n, sizeof n);
  if (mxIsSparse(a)) {
    const mwIndex* jc = mxGetJc(a);
    add(jc, (n + 1) * sizeof(mwIndex));
    add(mxGetIr(a), (size_t)jc[n] * sizeof(mwIndex));
    add(mxGetPr(a), (size_t)jc[n] * mxGetElementSize(a));
  } else {
    add(mxGetPr(a), m * n * mxGetElementSize(a));
  }
  return s;
}

void checkResult(const Call& call, const std::vector<const mxArray*>& args, const mxArray* r) {
  Expected e = entry->shape(args);
  if (subhost::classOf(r) != ClassId::Double || mxIsComplex(r))
    fail(call, "result is not a real double array");
  if ((int64_t)mxGetM(r) != e.m || (int64_t)mxGetN(r) != e.n)
    fail(call, "result is " + std::to_string(mxGetM(r)) + "x" + std::to_string(mxGetN(r)) +
                   ", expected " + std::to_string(e.m) + "x" + std::to_string(e.n));
  if (mxIsSparse(r) != e.sparse) fail(call, e.sparse ? "result is not sparse" : "result is sparse");
  size_t capacity = subhost::valueCapacity(r) / sizeof(double);
  size_t m = mxGetM(r), n = mxGetN(r);
  if (!e.sparse) {
    if (m != 0 && n > capacity / m) fail(call, "result shape exceeds its allocation");
    return;
  }
  const mwIndex* jc = mxGetJc(r);
  const mwIndex* ir = mxGetIr(r);
  if (jc[0] != 0) fail(call, "result column starts do not begin at 0");
  for (size_t c = 0; c < n; ++c)
    if (jc[c + 1] < jc[c])
      fail(call, "result column starts descend at column " + std::to_string(c));
  if ((size_t)jc[n] > capacity)
    fail(call, "result stores " + std::to_string(jc[n]) + " entries with room for " +
                   std::to_string(capacity));
  for (size_t c = 0; c < n; ++c)
    for (mwIndex p = jc[c]; p < jc[c + 1]; ++p) {
      if (ir[p] < 0 || (size_t)ir[p] >= m)
        fail(call, "result row index " + std::to_string(ir[p]) + " out of range in column " +
                       std::to_string(c));
      if (p > jc[c] && ir[p] <= ir[p - 1])
        fail(call, "result row indices not ascending in column " + std::to_string(c));
    }
}

const char* endingName(subhost::Ending e) {
  switch (e) {
    case subhost::Ending::Returned:
      return "returned";
    case subhost::Ending::CommandError:
      return "command error";
    case subhost::Ending::HostError:
      return "host error";
    case subhost::Ending::Interrupted:
      return "interrupted";
  }
  return "?";
}

bool startsWith(const std::string& s, const std::string& prefix) {
  return s.compare(0, prefix.size(), prefix) == 0;
}

void runOne(const uint8_t* data, size_t size) {
  Bytes in(data, size);
  Call call;
  uint8_t mode = in.front();
  uint8_t outputs = in.front() % 16;
  call.nlhs = outputs < 12 ? 1 : outputs - 12;  // 1 mostly, else 0, 1, 2 or 3
  if (mode < 240) {
    entry->build(in, call);
    uint8_t p = in.back();
    int count = p < 128 ? 0 : p < 192 ? 1 : p < 232 ? 2 : 3;
    for (int i = 0; i < count; ++i) perturb(in, call);
  } else {
    int count = mode % 7;
    for (int i = 0; i < count; ++i) call.args.push_back(randomArg(in));
  }

  std::vector<const mxArray*> args;
  try {
    for (const Arg& a : call.args) args.push_back(make(a));
  } catch (const std::exception&) {
    for (const mxArray* a : args) subhost::destroy(const_cast<mxArray*>(a));
    return;  // an input the host cannot hold
  }
  std::vector<std::vector<uint8_t>> before;
  for (const mxArray* a : args) before.push_back(snapshot(a));
  int64_t liveBefore = subhost::memoryStats().liveArrays;

  if (describe) fprintf(stderr, "%s\n", describeCall(call).c_str());
  subhost::Outcome out = subhost::call(command, call.nlhs, args);
  if (describe)
    fprintf(stderr, "  -> %s%s%s\n", endingName(out.ending), out.message.empty() ? "" : ": ",
            out.message.c_str());

  int64_t liveAfter = subhost::memoryStats().liveArrays;
  if (liveAfter != liveBefore + (out.result ? 1 : 0))
    fail(call, "arrays alive after the call: " + std::to_string(liveAfter - liveBefore) +
                   (out.result ? " besides the inputs, with the result" : " besides the inputs"));
  for (size_t i = 0; i < args.size(); ++i)
    if (snapshot(args[i]) != before[i]) fail(call, "input " + std::to_string(i + 1) + " changed");

  const std::string name = entry->name;
  switch (out.ending) {
    case subhost::Ending::Returned:
      if (!out.result) fail(call, "returned without a result");
      if ((int)args.size() != entry->inputs)
        fail(call, "returned for " + std::to_string(args.size()) + " inputs");
      if (call.nlhs < entry->minOutputs || call.nlhs > entry->maxOutputs)
        fail(call, "returned for " + std::to_string(call.nlhs) + " requested outputs");
      checkResult(call, args, out.result);
      subhost::destroy(out.result);
      break;
    case subhost::Ending::CommandError:
      if (!startsWith(out.message, name + ": ") && !startsWith(out.message, name + " requires "))
        fail(call, "error message not in the command's form: " + out.message);
      break;
    case subhost::Ending::HostError:
      if (out.message != "Out of memory.") fail(call, "host error: " + out.message);
      break;
    case subhost::Ending::Interrupted:
      fail(call, "interrupted without an interrupt poll");
      break;
  }
  for (const mxArray* a : args) subhost::destroy(const_cast<mxArray*>(a));
  if (subhost::memoryStats().liveArrays != 0) fail(call, "arrays left after cleaning up");
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  for (const CommandEntry& e : kCommands)
    if (strcmp(e.name, CK_FUZZ_COMMAND) == 0) entry = &e;
  if (!entry) {
    fprintf(stderr, "no fuzz table entry for %s\n", CK_FUZZ_COMMAND);
    abort();
  }
  command = subhost::loadCommand(CK_PLUGIN_DIR, CK_FUZZ_COMMAND);
  subhost::setMemoryLimit((int64_t)256 << 20);
  describe = getenv("CK_FUZZ_DESCRIBE") != nullptr;
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  runOne(data, size);
  return 0;
}
