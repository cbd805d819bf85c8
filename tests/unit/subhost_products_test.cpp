// The host products and transposes of small operands, which the substitute
// host takes on a short path of its own, give the values the general path
// writes (bit for bit, NaN for NaN), reuse their headers without carrying a
// shape over, and stay under the memory limit; every product that sums has
// the bits of the BLAS routine Octave calls for its shapes, and so has each
// of many products made in one call (mexSegmentProducts).
#include <gtest/gtest.h>
#include <math.h>
#include <string.h>

#include <string>
#include <vector>

#include "subhost/blas.h"
#include "subhost/subhost.h"

namespace {

struct Shape {
  size_t am, an, bm, bn;  // bm = 0: the transpose of a
};

// Small shapes on both sides of the short path's limits: four values in the
// result and fifteen terms in an inner product.
const Shape kShapes[] = {
    {1, 1, 1, 1}, {1, 1, 3, 1}, {1, 1, 1, 4}, {1, 1, 2, 2},   {1, 1, 5, 1},   {3, 1, 1, 1},
    {2, 2, 1, 1}, {1, 5, 1, 1}, {1, 3, 3, 1}, {1, 15, 15, 1}, {1, 16, 16, 1}, {2, 1, 1, 2},
    {4, 1, 1, 1}, {1, 1, 0, 0}, {2, 2, 0, 0}, {1, 4, 0, 0},   {3, 1, 0, 0},   {5, 1, 0, 0},
};

// Values that tell operand order and summation order apart: signed zeros,
// infinities, NaN, subnormals and sums that round differently in another
// order.
const double kValues[] = {1.5,     -0.0,  1e308, -1e308, INFINITY,  3.0,  NAN,   1e-310,
                          0.1,     0.2,   0.3,   -7.25,  1e16,      -1.0, 0.0,   2.5,
                          -1e-300, 1e300, 6.0,   0.7,    -INFINITY, 9.5,  1e-17, -3.0};

// The values as the host writes them: a scalar factor times every value
// (scalar first when it is the left operand), an inner product by the
// BLAS's ddot, an outer product by its dgemm, a transpose.
std::vector<double> expected(const Shape& s, const double* x, const double* y) {
  std::vector<double> z;
  if (s.bm == 0) {
    for (size_t i = 0; i < s.am; ++i)
      for (size_t j = 0; j < s.an; ++j) z.push_back(x[i + j * s.am]);
  } else if (s.am == 1 && s.an == 1) {
    for (size_t i = 0; i < s.bm * s.bn; ++i) z.push_back(x[0] * y[i]);
  } else if (s.bm == 1 && s.bn == 1) {
    for (size_t i = 0; i < s.am * s.an; ++i) z.push_back(x[i] * y[0]);
  } else if (s.am == 1 && s.bn == 1) {
    const BlasInt k = (BlasInt)s.an, one = 1;
    z.push_back(SUBHOST_DDOT(&k, x, &one, y, &one));
  } else {
    const BlasInt m = (BlasInt)s.am, n = (BlasInt)s.bn, k = 1;
    const double alpha = 1.0, beta = 0.0;
    z.assign(s.am * s.bn, 0.0);
    SUBHOST_DGEMM("N", "N", &m, &n, &k, &alpha, x, &m, y, &k, &beta, z.data(), &m, 1, 1);
  }
  return z;
}

// The same bits, or both NaN: which NaN a sum of two NaNs keeps is the
// compiler's choice of operand order for an addition.
bool sameValues(const double* z, const std::vector<double>& want) {
  for (size_t i = 0; i < want.size(); ++i)
    if (memcmp(&z[i], &want[i], sizeof(double)) != 0 && !(isnan(z[i]) && isnan(want[i])))
      return false;
  return true;
}

// Runs one host call per shape, each result read and destroyed before the
// next; a mismatch is recorded in the message slot.
std::string failures;

void productsCommand(int, mxArray* plhs[], int, const mxArray*[]) {
  for (const Shape& s : kShapes) {
    const bool transpose = s.bm == 0;
    for (size_t offset = 0; offset < 24; offset += 5) {
      mxArray* ops[2] = {mxCreateDoubleMatrix(s.am, s.an, mxREAL),
                         transpose ? nullptr : mxCreateDoubleMatrix(s.bm, s.bn, mxREAL)};
      double* x = mxGetPr(ops[0]);
      for (size_t i = 0; i < s.am * s.an; ++i) x[i] = kValues[(offset + i) % 24];
      double* y = transpose ? nullptr : mxGetPr(ops[1]);
      for (size_t i = 0; !transpose && i < s.bm * s.bn; ++i) y[i] = kValues[(offset + 7 * i) % 24];
      mxArray* r = nullptr;
      mexCallMATLAB(1, &r, transpose ? 1 : 2, ops, transpose ? SUBHOST_TRANSPOSE : SUBHOST_PRODUCT);
      const std::vector<double> want = expected(s, x, y);
      size_t rows = s.am, cols = s.bn;
      if (transpose) rows = s.an, cols = s.am;
      if (!transpose && s.am == 1 && s.an == 1) rows = s.bm, cols = s.bn;
      if (!transpose && s.bm == 1 && s.bn == 1) rows = s.am, cols = s.an;
      const bool sameShape = mxGetM(r) == rows && mxGetN(r) == cols;
      if (!sameShape || !sameValues(mxGetPr(r), want))
        failures += std::to_string(s.am) + "x" + std::to_string(s.an) +
                    (transpose ? "'" : " * " + std::to_string(s.bm) + "x" + std::to_string(s.bn)) +
                    " offset " + std::to_string(offset) + (sameShape ? "" : " (shape)") + "; ";
      mxDestroyArray(r);
      mxDestroyArray(ops[0]);
      if (ops[1]) mxDestroyArray(ops[1]);
    }
  }
  plhs[0] = mxCreateDoubleMatrix(0, 0, mxREAL);
}

TEST(SubhostProducts, SmallProductsAndTransposesGiveTheWrittenValuesBitForBit) {
  failures.clear();
  subhost::Command cmd = subhost::linkedCommand("products", productsCommand);
  // Twice: the second round takes headers the first gave back.
  for (int round = 0; round < 2; ++round) {
    subhost::Outcome out = subhost::call(cmd, 1, {});
    ASSERT_EQ(out.ending, subhost::Ending::Returned) << out.message;
    subhost::destroy(out.result);
  }
  EXPECT_EQ(failures, "");
}

// Products of random operands of wide magnitudes, in the shapes Octave
// gives to ddot (a row times a column), dgemv (a matrix times a column, a
// row times a matrix) and dgemm (the rest, outer products included): the
// host's result must have the bits of that routine's, for inner products of
// every length on both sides of the short path's fifteen terms.
void blasShapesCommand(int, mxArray* plhs[], int, const mxArray*[]) {
  unsigned seed = 12345;
  auto next = [&seed]() {
    seed = seed * 1103515245u + 12345u;
    const double u = (double)((seed >> 8) & 0xFFFF) / 65536.0 - 0.5;
    return u * pow(10.0, (double)((seed >> 24) % 12) - 4.0);
  };
  const BlasInt one = 1;
  const double alpha = 1.0, beta = 0.0;
  const struct {
    size_t am, an, bn;
  } shapes[] = {{1, 1, 1},   {1, 2, 1},  {1, 7, 1},    {1, 15, 1}, {1, 16, 1},  {1, 17, 1},
                {1, 31, 1},  {1, 64, 1}, {1, 1001, 1}, {5, 3, 1},  {40, 17, 1}, {1, 9, 6},
                {1, 33, 20}, {3, 1, 4},  {6, 5, 7},    {33, 40, 9}};
  for (const auto& s : shapes) {
    for (int trial = 0; trial < 40; ++trial) {
      mxArray* ops[2] = {mxCreateDoubleMatrix(s.am, s.an, mxREAL),
                         mxCreateDoubleMatrix(s.an, s.bn, mxREAL)};
      double* x = mxGetPr(ops[0]);
      double* y = mxGetPr(ops[1]);
      for (size_t i = 0; i < s.am * s.an; ++i) x[i] = next();
      for (size_t i = 0; i < s.an * s.bn; ++i) y[i] = next();
      std::vector<double> want(s.am * s.bn, 0.0);
      const BlasInt m = (BlasInt)s.am, k = (BlasInt)s.an, n = (BlasInt)s.bn;
      if (s.am == 1 && s.bn == 1)
        want[0] = SUBHOST_DDOT(&k, x, &one, y, &one);
      else if (s.bn == 1)
        SUBHOST_DGEMV("N", &m, &k, &alpha, x, &m, y, &one, &beta, want.data(), &one, 1);
      else if (s.am == 1)
        SUBHOST_DGEMV("T", &k, &n, &alpha, y, &k, x, &one, &beta, want.data(), &one, 1);
      else
        SUBHOST_DGEMM("N", "N", &m, &n, &k, &alpha, x, &m, y, &k, &beta, want.data(), &m, 1, 1);
      mxArray* r = nullptr;
      mexCallMATLAB(1, &r, 2, ops, SUBHOST_PRODUCT);
      if (mxGetM(r) != s.am || mxGetN(r) != s.bn ||
          memcmp(mxGetPr(r), want.data(), want.size() * sizeof(double)) != 0)
        failures += std::to_string(s.am) + "x" + std::to_string(s.an) + " * " +
                    std::to_string(s.an) + "x" + std::to_string(s.bn) + " trial " +
                    std::to_string(trial) + "; ";
      mxDestroyArray(r);
      mxDestroyArray(ops[0]);
      mxDestroyArray(ops[1]);
    }
  }
  plhs[0] = mxCreateDoubleMatrix(0, 0, mxREAL);
}

TEST(SubhostProducts, ProductsThatSumHaveTheBitsOfTheBlasRoutineOctaveCalls) {
  failures.clear();
  subhost::Command cmd = subhost::linkedCommand("blasShapes", blasShapesCommand);
  subhost::Outcome out = subhost::call(cmd, 1, {});
  ASSERT_EQ(out.ending, subhost::Ending::Returned) << out.message;
  subhost::destroy(out.result);
  EXPECT_EQ(failures, "");
}

// mexSegmentProducts on segments of 0 to 40 values, for every choice of
// first values taken as +0 and with b the same array as a: each result must
// have the bits of that segment's product through mexCallMATLAB, a row and
// a column holding the segment's values (first values made +0 there), and
// a and b must be left as they were. The first values are the special ones
// (signed zeros, infinities, NaN), which a first value taken as +0 must
// hide; the scratch has room for the longest segment only.
void segmentsCommand(int, mxArray* plhs[], int, const mxArray*[]) {
  const std::vector<int32_t> lengths = {1, 2, 3, 1, 15, 16, 17, 0, 4, 1, 31, 40, 14, 1, 7, 3, 2, 1};
  size_t total = 0, longest = 0;
  for (int32_t n : lengths) {
    total += (size_t)n;
    longest = (size_t)n > longest ? (size_t)n : longest;
  }
  unsigned seed = 777;
  auto next = [&seed]() {
    seed = seed * 1103515245u + 12345u;
    const double u = (double)((seed >> 8) & 0xFFFF) / 65536.0 - 0.5;
    return u * pow(10.0, (double)((seed >> 24) % 12) - 4.0);
  };
  for (int trial = 0; trial < 6; ++trial) {
    std::vector<double> a(total), b(total);
    size_t at = 0;
    for (size_t k = 0; k < lengths.size(); ++k) {
      for (int32_t i = 0; i < lengths[k]; ++i) {
        a[at + (size_t)i] = next();
        b[at + (size_t)i] = next();
      }
      if (lengths[k] > 0) {
        a[at] = kValues[(k + 5 * (size_t)trial) % 24];
        b[at] = kValues[(7 * k + (size_t)trial) % 24];
      }
      at += (size_t)lengths[k];
    }
    const std::vector<double> a0 = a, b0 = b;
    for (int same = 0; same < 2; ++same) {
      const double* bp = same ? a.data() : b.data();
      for (int flags = 0; flags < 4; ++flags) {
        std::vector<double> r(lengths.size()), scratchA(longest), scratchB(longest);
        mexSegmentProducts(lengths.size(), lengths.data(), a.data(), bp, flags, r.data(),
                           scratchA.data(), scratchB.data());
        const double* x = a.data();
        const double* y = bp;
        for (size_t k = 0; k < lengths.size(); ++k) {
          const size_t n = (size_t)lengths[k];
          mxArray* ops[2] = {mxCreateDoubleMatrix(1, n, mxREAL),
                             mxCreateDoubleMatrix(n, 1, mxREAL)};
          if (n > 0) {
            memcpy(mxGetPr(ops[0]), x, n * sizeof(double));
            memcpy(mxGetPr(ops[1]), y, n * sizeof(double));
            if (flags & SUBHOST_A_FIRST_ZERO) mxGetPr(ops[0])[0] = 0.0;
            if (flags & SUBHOST_B_FIRST_ZERO) mxGetPr(ops[1])[0] = 0.0;
          }
          mxArray* one = nullptr;
          mexCallMATLAB(1, &one, 2, ops, SUBHOST_PRODUCT);
          if (!sameValues(&r[k], std::vector<double>(1, mxGetPr(one)[0])))
            failures += "segment " + std::to_string(k) + " of " + std::to_string(n) +
                        " values, flags " + std::to_string(flags) + (same ? ", b = a" : "") +
                        ", trial " + std::to_string(trial) + "; ";
          mxDestroyArray(one);
          mxDestroyArray(ops[0]);
          mxDestroyArray(ops[1]);
          x += n;
          y += n;
        }
        if (memcmp(a.data(), a0.data(), total * sizeof(double)) != 0 ||
            memcmp(b.data(), b0.data(), total * sizeof(double)) != 0)
          failures += "an operand changed; ";
      }
    }
  }
  plhs[0] = mxCreateDoubleMatrix(0, 0, mxREAL);
}

TEST(SubhostProducts, SegmentProductsHaveTheBitsOfTheProductsOneByOne) {
  failures.clear();
  subhost::Command cmd = subhost::linkedCommand("segments", segmentsCommand);
  subhost::Outcome out = subhost::call(cmd, 1, {});
  ASSERT_EQ(out.ending, subhost::Ending::Returned) << out.message;
  subhost::destroy(out.result);
  EXPECT_EQ(failures, "");
}

// A command computing a 1x1 times a count x 1 product, count in prhs[0].
void scaledCommand(int, mxArray* plhs[], int, const mxArray* prhs[]) {
  const size_t count = (size_t)mxGetPr(prhs[0])[0];
  mxArray* ops[2] = {mxCreateDoubleMatrix(1, 1, mxREAL), mxCreateDoubleMatrix(count, 1, mxREAL)};
  mexCallMATLAB(1, &plhs[0], 2, ops, SUBHOST_PRODUCT);
}

TEST(SubhostProducts, ASmallResultPastTheMemoryLimitIsOutOfMemory) {
  subhost::Command cmd = subhost::linkedCommand("scaled", scaledCommand);
  mxArray* counts[2] = {subhost::makeDense(1, 1, {2}), subhost::makeDense(1, 1, {3})};
  // Room for the operands (1 + count values) and a result of two values.
  const int64_t live = subhost::memoryStats().liveBytes;
  for (int c = 0; c < 2; ++c) {
    const int64_t count = c + 2;
    subhost::setMemoryLimit(live + 8 * (1 + count) + 16);
    subhost::Outcome out = subhost::call(cmd, 1, {counts[c]});
    subhost::setMemoryLimit(0);
    if (count == 2) {
      EXPECT_EQ(out.ending, subhost::Ending::Returned) << out.message;
      EXPECT_EQ(mxGetM(out.result), 2u);
      subhost::destroy(out.result);
    } else {
      EXPECT_EQ(out.ending, subhost::Ending::HostError);
      EXPECT_EQ(out.message, "Out of memory.");
    }
  }
  EXPECT_EQ(subhost::memoryStats().liveBytes, live);
  for (mxArray* a : counts) subhost::destroy(a);
}

}  // namespace
