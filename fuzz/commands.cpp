// The ordinary call of each command, built from the front of the input,
// and the shape of its result: one row of kCommands a command. A command
// without a row is still fuzzed, with arbitrary arguments.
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

// socpdense(A, b, c, K, opts[, s]): K from the bytes (now and then a cone
// size below two or a fraction), now and then semidefinite block orders s
// (now and then 0 or a fraction), A, b and c of the sizes' sum or not, opts
// with a small iteration limit.
void buildSocpdense(Bytes& in, Call& call) {
  size_t m = in.front() % 7;
  Arg K;
  K.values = {(double)(in.front() % 3), (double)(in.front() % 4)};
  int cones = in.front() % 4;
  for (int k = 0; k < cones; ++k) {
    uint8_t s = in.front();
    K.values.push_back(s < 240 ? 2 + s % 5 : s % 2 ? 1 : 2.5);
  }
  double sum = 0;
  for (double v : K.values) sum += v;
  K.m = 1;
  K.n = K.values.size();
  size_t n = sum >= 1 ? (size_t)sum : 1;
  if (in.front() >= 240) n += 1;
  const double maxit = 1 + in.front() % 40;
  Arg s;
  const bool blocks = in.front() % 3 == 1;
  if (blocks) {
    const int count = in.front() % 3;
    for (int k = 0; k < count; ++k) {
      const uint8_t o = in.front();
      const double order = o < 240 ? 1 + o % 4 : o % 2 ? 0 : 1.5;
      s.values.push_back(order);
      n += (size_t)(order * order);
    }
    s.m = 1;
    s.n = s.values.size();
  }
  call.args.push_back(dense(in, m, n));
  call.args.push_back(dense(in, m, 1));
  call.args.push_back(dense(in, n, 1));
  call.args.push_back(K);
  Arg opts;
  opts.m = 1;
  opts.n = 2;
  opts.values = {1e-8, maxit};
  call.args.push_back(opts);
  if (blocks) call.args.push_back(s);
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
    {"socpdense", 5, 1, 1, buildSocpdense, nullptr, 1},
};

}  // namespace

const CommandEntry& commandEntry(const char* name) {
  for (const CommandEntry& e : kCommands)
    if (strcmp(e.name, name) == 0) return e;
  static const CommandEntry unknown = {name, -1, -1, -1, buildArbitrary, nullptr};
  return unknown;
}

}  // namespace fuzz
