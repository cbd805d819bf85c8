// The host products and transposes of small operands, which the substitute
// host takes on a short path of its own, give the values the general path
// writes (the same operations in the same order, bit for bit, NaN for NaN), reuse their
// headers without carrying a shape over, and stay under the memory limit.
#include <gtest/gtest.h>
#include <math.h>
#include <string.h>

#include <string>
#include <vector>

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
// (scalar first when it is the left operand), an inner product summed from
// +0 in order, an outer product x_i * y_j, a transpose.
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
    // From 16 terms on, four partial sums over the entries i mod 4, joined
    // as (s0 + s1) + (s2 + s3), then the entries past the last four.
    double sum = 0.0;
    size_t p = 0;
    if (s.an >= 16) {
      double part[4] = {0.0, 0.0, 0.0, 0.0};
      for (; p + 4 <= s.an; p += 4)
        for (size_t lane = 0; lane < 4; ++lane) part[lane] += x[p + lane] * y[p + lane];
      sum = (part[0] + part[1]) + (part[2] + part[3]);
    }
    for (; p < s.an; ++p) sum += x[p] * y[p];
    z.push_back(sum);
  } else {
    for (size_t j = 0; j < s.bn; ++j)
      for (size_t i = 0; i < s.am; ++i) z.push_back(x[i] * y[j]);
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
