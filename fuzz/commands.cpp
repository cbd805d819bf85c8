// The ordinary call of each command, built from the front of the input,
// and the shape of its result: one row of kCommands a command. A command
// without a row is still fuzzed, with arbitrary arguments.
#include <math.h>
#include <string.h>

#include "fuzz/fuzz.h"
#include "tests/support/arrays.h"

namespace fuzz {

namespace {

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
    int64_t s = arrays::truncated32(e);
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

// A cone size from a byte: mostly good (least plus a few), now and then one
// that K may not hold (below least, a fraction, negative, NaN or huge).
double coneSize(uint8_t b, double least) {
  static const double bad[] = {-1, 0.5, NAN, 1e10, 0, INFINITY};
  return b < 240 ? least + b % 5 : b % 8 < 6 ? bad[b % 8] : least - 1;
}

// A row of cone sizes, count from the byte c.
Arg coneSizes(Bytes& in, uint8_t c, double least, std::vector<double>& all) {
  Arg a;
  a.m = 1;
  a.n = c % 3;
  for (size_t k = 0; k < a.n; ++k) a.values.push_back(coneSize(in.front(), least));
  all.insert(all.end(), a.values.begin(), a.values.end());
  if (c >= 250) {  // a column, or a matrix
    a.m = a.n;
    a.n = c % 2 && a.m ? 1 : a.n;
    a.values.resize(a.m * a.n, 2);
  }
  return a;
}

// coneipm(A, b, c, K, opts[, name]): K a struct of f, l, q, r and s from the
// bytes (now and then a size it may not hold, a field left out, an unknown
// field), A dense or sparse with the columns of the sizes' sum (now and then
// one more), b and c to match, opts with a small iteration limit and some
// of the options, now and then a wrong one; every output mostly.
void buildConeipm(Bytes& in, Call& call) {
  const uint8_t outputs = in.front();
  call.nlhs = outputs < 200 ? 4 : outputs % 6;
  const size_t m = 1 + in.front() % 6;
  Arg K = structArg();
  std::vector<double> sizes;
  const uint8_t f = in.front(), l = in.front();
  sizes.push_back(f < 240 ? f % 3 : coneSize(f, 0));
  sizes.push_back(l < 240 ? 1 + l % 4 : coneSize(l, 0));
  const uint8_t leave = in.front();  // the fields left out, by bits
  if (!(leave & 1)) addField(K, "f", scalar(sizes[0]));
  if (!(leave & 2)) addField(K, "l", scalar(sizes[1]));
  std::vector<double> squares;
  Arg q = coneSizes(in, (uint8_t)(1 + in.front()), 1, sizes);
  Arg r = coneSizes(in, in.front(), 2, sizes);
  Arg sd = coneSizes(in, in.front(), 1, squares);
  if (!(leave & 4)) addField(K, "q", q);
  if (!(leave & 8)) addField(K, "r", r);
  if (!(leave & 16)) addField(K, "s", sd);
  if (leave >= 240) addField(K, leave % 2 ? "x" : "z", scalar(leave % 4 < 2 ? 0 : 1));
  double sum = 0;
  for (double v : sizes) sum += isfinite(v) && v > 0 ? floor(v) : 0;
  for (double v : squares) sum += isfinite(v) && v > 0 && v < 64 ? floor(v) * floor(v) : 0;
  size_t n = sum >= 1 && sum < 4096 ? (size_t)sum : 3;
  if (in.front() >= 240) n += 1;
  Arg opts = structArg();
  const uint8_t it = in.front();  // 0 picks 20 iterations
  addField(opts, "maxit", scalar(it < 240 ? 1 + (19 + it) % 20 : it % 2 ? -1 : 2.5));
  addField(opts, "verbose", scalar(0));
  const uint8_t pick = in.front();  // the further options, by bits
  if (pick & 1) addField(opts, "tol", scalar(pick < 240 ? 1e-8 : specialValue(pick)));
  if (pick & 2) {
    static const char* const paths[] = {"auto", "dense", "sparse", "kkt", "socpdense", "chol"};
    addField(opts, "path", text(paths[in.front() % 6]));
  }
  if (pick & 4) {
    static const char* const normals[] = {"auto", "primal", "dual", "both"};
    addField(opts, "normal", text(normals[in.front() % 4]));
  }
  if (pick & 8) addField(opts, "tol_inaccurate", scalar(1e-4));
  if (pick & 16) addField(opts, "maxtime", scalar(pick & 32 ? 10 : 0));
  if (pick & 64) addField(opts, "threads", scalar(1 + pick % 3));
  const uint8_t name = in.front();
  // the data last: its values take the rest of the bytes
  const uint8_t storage = in.front();
  call.args.push_back(storage % 3 == 1 ? sparseRandom(in, m, n, 1 + storage / 3 % 3)
                                       : dense(in, m, n));
  call.args.push_back(dense(in, m, 1));
  call.args.push_back(dense(in, n, 1));
  call.args.push_back(K);
  call.args.push_back(opts);
  if (name >= 200) call.args.push_back(text(name % 2 ? "fz" : ""));
}

// Finite x, y and z of the problem's sizes and finite objectives where
// info says solved; info a 1x1 struct with a status.
std::string checkConeipm(const std::vector<const mxArray*>& args,
                         const std::vector<mxArray*>& results) {
  if (results.size() < 4) return "";
  const mxArray* info = results[3];
  if (!info || !mxIsStruct(info) || mxGetNumberOfElements(info) != 1)
    return "info is not a 1x1 struct";
  const mxArray* st = mxGetField(info, 0, "status");
  if (!st || !mxIsChar(st)) return "info.status is not text";
  std::string status;
  const uint16_t* units = (const uint16_t*)mxGetData(st);
  for (size_t k = 0; k < mxGetNumberOfElements(st); ++k) status += (char)units[k];
  if (status.compare(0, 6, "solved") != 0) return "";
  const size_t m = mxGetM(args[0]), n = mxGetN(args[0]);
  const size_t want[] = {n, m, n};
  for (int k = 0; k < 3; ++k) {
    const mxArray* v = results[(size_t)k];
    if (!v || !mxIsDouble(v) || mxIsSparse(v) || mxGetM(v) != want[k] || mxGetN(v) != 1)
      return "output " + std::to_string(k + 1) + " is not a column of its size under " + status;
    for (size_t i = 0; i < want[k]; ++i)
      if (!isfinite(mxGetPr(v)[i]))
        return "output " + std::to_string(k + 1) + " is not finite under " + status;
  }
  for (const char* field : {"pobj", "dobj"}) {
    const mxArray* v = mxGetField(info, 0, field);
    if (!v || !mxIsDouble(v) || mxGetNumberOfElements(v) != 1 || !isfinite(mxGetPr(v)[0]))
      return std::string("info.") + field + " is not finite under " + status;
  }
  return "";
}

// Any number of arbitrary small arguments.
void buildArbitrary(Bytes& in, Call& call) {
  int count = in.front() % 7;
  for (int i = 0; i < count; ++i) call.args.push_back(randomArg(in));
}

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
    {"coneipm", 4, 0, 4, buildConeipm, nullptr, 2, checkConeipm, 5},
};

}  // namespace

const CommandEntry& commandEntry(const char* name) {
  for (const CommandEntry& e : kCommands)
    if (strcmp(e.name, name) == 0) return e;
  static const CommandEntry unknown = {name, -1, -1, -1, buildArbitrary, nullptr};
  return unknown;
}

}  // namespace fuzz
