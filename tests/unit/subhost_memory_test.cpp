// The substitute host turns every allocation it cannot make, or that would
// pass the memory limit, into its "Out of memory." error, and abandons the
// command without leaving anything behind.
#include <gtest/gtest.h>
#include <stdint.h>

#include "subhost/subhost.h"

namespace {

// A command that creates one array: args (kind, m, n, nzmax) as 1x1 doubles,
// kind 0 dense, 1 complex dense, 2 sparse. It first creates a small array,
// so that an abandoned call has something to reclaim.
void allocatingCommand(int, mxArray* plhs[], int, const mxArray* prhs[]) {
  double kind = mxGetPr(prhs[0])[0];
  size_t m = (size_t)mxGetPr(prhs[1])[0];
  size_t n = (size_t)mxGetPr(prhs[2])[0];
  size_t nzmax = (size_t)mxGetPr(prhs[3])[0];
  mxCreateDoubleMatrix(4, 4, mxREAL);
  if (kind == 2)
    plhs[0] = mxCreateSparse(m, n, nzmax, mxREAL);
  else
    plhs[0] = mxCreateDoubleMatrix(m, n, kind == 1 ? mxCOMPLEX : mxREAL);
}

struct Request {
  const char* what;
  double kind, m, n, nzmax;
  bool fits;  // under the 1 MB limit of the test
};

TEST(SubhostMemory, AllocationsBeyondTheLimitOrAddressSpaceAreOutOfMemory) {
  const Request requests[] = {
      {"dense within the limit", 0, 100, 100, 0, true},
      {"sparse within the limit", 2, 1000, 1000, 1000, true},
      {"dense over the limit", 0, 1000, 1000, 0, false},
      {"complex dense over the limit", 1, 300, 300, 0, false},
      {"sparse values over the limit", 2, 10, 10, 200000, false},
      {"sparse column starts over the limit", 2, 1, 300000, 0, false},
      {"element count past the address space", 0, 4294967296.0, 4294967296.0, 0, false},
      {"byte count past the address space", 0, 1152921504606846976.0, 4, 0, false},
  };
  subhost::Command cmd = subhost::linkedCommand("alloc", allocatingCommand);
  subhost::setMemoryLimit(1 << 20);
  for (const Request& r : requests) {
    mxArray* args[4] = {subhost::makeDense(1, 1, {r.kind}), subhost::makeDense(1, 1, {r.m}),
                        subhost::makeDense(1, 1, {r.n}), subhost::makeDense(1, 1, {r.nzmax})};
    subhost::MemoryStats before = subhost::memoryStats();
    subhost::Outcome out = subhost::call(cmd, 1, {args[0], args[1], args[2], args[3]});
    subhost::MemoryStats after = subhost::memoryStats();
    if (r.fits) {
      EXPECT_EQ(out.ending, subhost::Ending::Returned) << r.what << ": " << out.message;
      EXPECT_EQ(after.liveArrays, before.liveArrays + 1) << r.what;
      subhost::destroy(out.result);
    } else {
      EXPECT_EQ(out.ending, subhost::Ending::HostError) << r.what;
      EXPECT_EQ(out.message, "Out of memory.") << r.what;
      EXPECT_EQ(out.result, nullptr) << r.what;
      EXPECT_EQ(after.liveArrays, before.liveArrays) << r.what;
      EXPECT_EQ(after.liveBytes, before.liveBytes) << r.what;
    }
    for (mxArray* a : args) subhost::destroy(a);
  }
  subhost::setMemoryLimit(0);
}

}  // namespace
