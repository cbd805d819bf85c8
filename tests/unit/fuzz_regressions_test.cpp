// Calls the fuzzers found to break a command, reduced to their core, where
// the case tables cannot express them (compressed-column arrays that no
// triplet list gives). Each must end in the command's own error and leave
// nothing behind; under the sanitizers and valgrind they must also read
// nothing outside the arguments.
#include <gtest/gtest.h>

#include <functional>
#include <ostream>
#include <string>
#include <vector>

#include "subhost/subhost.h"
#include "tests/support/plugins.h"

namespace {

using subhost::makeDense;
using subhost::makeSparse;

struct Regression {
  const char* what;
  const char* command;
  std::function<std::vector<mxArray*>()> args;
  const char* message;
};

void PrintTo(const Regression& r, std::ostream* os) { *os << r.what; }

const Regression kRegressions[] = {
    // A column start beyond the stored count, then one that descends: the
    // pattern check read row indices up to the larger start.
    {"neqmat, AAT column starts past the stored count", "neqmat",
     [] {
       return std::vector<mxArray*>{
           makeDense(2, 3, {1, 0, 2, 1, 0, 3}), makeSparse(2, 2, {0, 3, 2}, {0, 1}, {5, 10}),
           makeDense(3, 1, {3, 1, 2}), makeDense(3, 1, {2, 1, 1}), makeDense(1, 1, {3})};
     },
     "neqmat: AAT has an invalid sparse pattern."},
    {"neqmat, A column starts past the stored count", "neqmat",
     [] {
       return std::vector<mxArray*>{makeSparse(1, 3, {0, 1, 1001, 2}, {0, 0}, {1, 1}),
                                    makeDense(1, 1, {1}), makeDense(3, 1, {3, 1, 2}),
                                    makeDense(3, 1, {2, 1, 1}), makeDense(1, 1, {3})};
     },
     "neqmat: A has an invalid sparse pattern."},
};

class FuzzRegression : public testing::TestWithParam<Regression> {};

TEST_P(FuzzRegression, EndsInTheCommandsError) {
  const Regression& r = GetParam();
  std::vector<mxArray*> args = r.args();
  subhost::MemoryStats before = subhost::memoryStats();
  subhost::Outcome out =
      plugins::run(r.command, 1, std::vector<const mxArray*>(args.begin(), args.end()));
  subhost::MemoryStats after = subhost::memoryStats();
  EXPECT_EQ(out.ending, subhost::Ending::CommandError) << r.what;
  EXPECT_EQ(out.message, r.message) << r.what;
  EXPECT_EQ(after.liveArrays, before.liveArrays) << r.what;
  if (out.result) subhost::destroy(out.result);
  for (mxArray* a : args) subhost::destroy(a);
}

INSTANTIATE_TEST_SUITE_P(Found, FuzzRegression, testing::ValuesIn(kRegressions),
                         [](const testing::TestParamInfo<Regression>& info) {
                           return std::to_string(info.index);
                         });

}  // namespace
