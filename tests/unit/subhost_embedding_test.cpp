// What a real host's front end relies on when it embeds the substitute
// host: read-only views of its own memory, calls that end however the
// command ends without throwing or leaking, an interrupt between host
// operations, and a block cache that keeps at most its cap between calls.
#include <gtest/gtest.h>
#include <stdint.h>
#include <string.h>

#include <new>
#include <stdexcept>
#include <vector>

#include "subhost/subhost.h"
#include "tests/support/plugins.h"

namespace {

TEST(SubhostEmbedding, BorrowedArraysAreViewsThatTheHostNeitherCopiesNorFrees) {
  // jprod on views of caller memory: same result as on the host's own arrays.
  std::vector<double> x = {3, 1, 2, 2, 3, 1}, v = {1, 2, 3, 5, 1, 4}, blk = {3, 1, 2};
  mxArray* bx = subhost::borrowDense(subhost::ClassId::Double, 6, 1, x.data());
  mxArray* bv = subhost::borrowDense(subhost::ClassId::Double, 6, 1, v.data());
  mxArray* bb = subhost::borrowDense(subhost::ClassId::Double, 1, 3, blk.data());
  EXPECT_EQ(mxGetPr(bx), x.data());
  const subhost::MemoryStats before = subhost::memoryStats();
  subhost::Outcome out = plugins::run("jprod", 1, {bx, bv, bb});
  ASSERT_EQ(out.ending, subhost::Ending::Returned) << out.message;
  EXPECT_EQ(subhost::denseValues(out.result), (std::vector<double>{11, 7, 11, 10, 7, 13}));
  EXPECT_EQ(subhost::memoryStats().liveArrays, before.liveArrays + 1);
  EXPECT_EQ(x, (std::vector<double>{3, 1, 2, 2, 3, 1}));
  subhost::destroy(out.result);
  for (mxArray* a : {bx, bv, bb}) subhost::destroy(a);  // the vectors are freed by their owner

  // A sparse view: its index arrays are the caller's, at the host's width.
  std::vector<mwIndex> jc = {0, 1, 2}, ir = {0, 1};
  std::vector<double> pr = {6, 8}, q = {1, 1}, e = {2, 4}, sizes = {1, 1};
  mxArray* a =
      subhost::borrowSparse(subhost::ClassId::Double, 2, 2, jc.data(), ir.data(), pr.data());
  mxArray* qa =
      subhost::borrowSparse(subhost::ClassId::Double, 2, 2, jc.data(), ir.data(), q.data());
  mxArray* ea =
      subhost::borrowSparse(subhost::ClassId::Double, 2, 2, jc.data(), ir.data(), e.data());
  mxArray* ba = subhost::borrowDense(subhost::ClassId::Double, 1, 2, sizes.data());
  EXPECT_EQ(mxGetJc(a), jc.data());
  out = plugins::run("congquot", 1, {a, qa, ea, ba});
  ASSERT_EQ(out.ending, subhost::Ending::Returned) << out.message;
  EXPECT_EQ(subhost::denseValues(out.result), (std::vector<double>{3, 0, 0, 2}));
  subhost::destroy(out.result);
  for (mxArray* m : {a, qa, ea, ba}) subhost::destroy(m);
}

// Commands that end in each way a command can end inside the host.
void throwsBadAlloc(int, mxArray*[], int, const mxArray*[]) {
  mxCreateDoubleMatrix(10, 10, mxREAL);
  throw std::bad_alloc();
}
void throwsRuntimeError(int, mxArray*[], int, const mxArray*[]) {
  mxCreateDoubleMatrix(10, 10, mxREAL);
  throw std::runtime_error("something broke");
}
void throwsInteger(int, mxArray*[], int, const mxArray*[]) {
  mxCreateDoubleMatrix(10, 10, mxREAL);
  throw 42;
}

TEST(SubhostEmbedding, AnExceptionEndsTheCallAsAHostErrorAndTheHostStaysReady) {
  struct Case {
    subhost::EntryPoint entry;
    const char* message;
  };
  const Case cases[] = {{throwsBadAlloc, "Out of memory."},
                        {throwsRuntimeError, "something broke"},
                        {throwsInteger, "The command failed in the host."}};
  for (const Case& c : cases) {
    const subhost::MemoryStats before = subhost::memoryStats();
    subhost::Outcome out = subhost::call(subhost::linkedCommand("thrower", c.entry), 1, {});
    EXPECT_EQ(out.ending, subhost::Ending::HostError);
    EXPECT_EQ(out.message, c.message);
    EXPECT_EQ(out.result, nullptr);
    EXPECT_EQ(subhost::memoryStats().liveArrays, before.liveArrays);
    mxArray* x = subhost::makeDense(3, 1, {3, 1, 2});
    mxArray* v = subhost::makeDense(3, 1, {1, 2, 3});
    mxArray* blk = subhost::makeDense(1, 1, {3});
    subhost::Outcome next = plugins::run("jprod", 1, {x, v, blk});
    ASSERT_EQ(next.ending, subhost::Ending::Returned) << next.message;
    EXPECT_EQ(subhost::denseValues(next.result), (std::vector<double>{11, 7, 11}));
    for (mxArray* m : {x, v, blk, next.result}) subhost::destroy(m);
  }
}

int pollsLeft = 0;
bool interruptAfterSomePolls() { return --pollsLeft < 0; }

TEST(SubhostEmbedding, AnInterruptAbandonsALongCallWithNothingLeftBehind) {
  // 10000 blocks of 3: 40 host calls of 256 products each at most, each of
  // which polls as 256 calls would, so the poll runs many times.
  const size_t blocks = 10000;
  std::vector<double> x(3 * blocks, 1.0), v(3 * blocks, 2.0), blk(blocks, 3.0);
  mxArray* ax = subhost::makeDense(x.size(), 1, x);
  mxArray* av = subhost::makeDense(v.size(), 1, v);
  mxArray* ab = subhost::makeDense(1, blocks, blk);
  const subhost::MemoryStats before = subhost::memoryStats();
  pollsLeft = 5;
  subhost::setInterruptPoll(interruptAfterSomePolls);
  subhost::Outcome out = plugins::run("jprod", 1, {ax, av, ab});
  const int64_t callsInterrupted = subhost::memoryStats().hostCalls - before.hostCalls;
  subhost::setInterruptPoll(nullptr);
  EXPECT_EQ(out.ending, subhost::Ending::Interrupted);
  EXPECT_EQ(out.result, nullptr);
  EXPECT_LT(callsInterrupted, 3 * (int64_t)blocks);
  EXPECT_EQ(subhost::memoryStats().liveArrays, before.liveArrays);
  EXPECT_EQ(subhost::memoryStats().liveBytes, before.liveBytes);

  subhost::Outcome next = plugins::run("jprod", 1, {ax, av, ab});
  ASSERT_EQ(next.ending, subhost::Ending::Returned) << next.message;
  const std::vector<double> y = subhost::denseValues(next.result);
  EXPECT_EQ(y[0], 1.0 * 2 + 2.0 * 1 + 2.0 * 1);
  EXPECT_EQ(y[3 * blocks - 1], 1.0 * 2 + 2.0 * 1);
  for (mxArray* m : {ax, av, ab, next.result}) subhost::destroy(m);
}

TEST(SubhostEmbedding, TheBlockCacheKeepsAtMostItsCapBetweenCalls) {
  // One block of 10^6: scratch and product results of 8 MB each are freed
  // into the cache during the call.
  const size_t n = 1000000;
  std::vector<double> x(n, 1.0), v(n, 0.5);
  mxArray* ax = subhost::makeDense(n, 1, x);
  mxArray* av = subhost::makeDense(n, 1, v);
  mxArray* ab = subhost::makeDense(1, 1, {(double)n});
  for (size_t cap : {(size_t)0, (size_t)10 << 20, subhost::kDefaultCacheCap}) {
    subhost::setCacheCap(cap);
    subhost::Outcome out = plugins::run("jprod", 1, {ax, av, ab});
    ASSERT_EQ(out.ending, subhost::Ending::Returned) << out.message;
    EXPECT_LE(subhost::cachedBytes(), cap) << "cap " << cap;
    subhost::destroy(out.result);
  }
  // Lowering the cap between calls releases the rest at once.
  subhost::setCacheCap(1 << 20);
  EXPECT_LE(subhost::cachedBytes(), (size_t)1 << 20);
  subhost::setCacheCap(subhost::kDefaultCacheCap);
  for (mxArray* m : {ax, av, ab}) subhost::destroy(m);
}

}  // namespace
