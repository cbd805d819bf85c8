// The BLAS's thread controls (host/blas_threads.h) on the BLAS the unit
// tests run with: the guard lowers OpenBLAS's count and puts it back on
// every way out of its scope, and quiet ends the pool's idle threads, which
// the next threaded product starts again. Skipped where the BLAS is not
// OpenBLAS (the substitute host's own products).
#include "host/blas_threads.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <vector>

#include "subhost/blas.h"
#if defined(__linux__)
#include <dirent.h>
#include <dlfcn.h>
#endif

namespace {

#if defined(__linux__)
typedef void (*SetCount)(int);

void setCount(int n) {
  SetCount set = reinterpret_cast<SetCount>(dlsym(RTLD_DEFAULT, "openblas_set_num_threads"));
  ASSERT_NE(set, nullptr);
  set(n);
}

// The threads of this process.
int processThreads() {
  DIR* d = opendir("/proc/self/task");
  if (!d) return -1;
  int n = 0;
  for (dirent* e = readdir(d); e; e = readdir(d))
    if (e->d_name[0] != '.') ++n;
  closedir(d);
  return n;
}

// A product large enough for OpenBLAS to share among its threads.
void threadedProduct() {
  const BlasInt n = 256;
  std::vector<double> a((size_t)(n * n), 0.5), c((size_t)(n * n), 0.0);
  const double one = 1.0, zero = 0.0;
  SUBHOST_DGEMM("N", "N", &n, &n, &n, &one, a.data(), &n, a.data(), &n, &zero, c.data(), &n, 1, 1);
  EXPECT_EQ(c[0], 64.0);
}

TEST(BlasThreads, LowersTheCountAndPutsItBackOnEveryWayOut) {
  const BlasThreading before = blasThreading();
  if (!before.found) GTEST_SKIP() << "the BLAS is not OpenBLAS";
  setCount(3);
  EXPECT_EQ(blasThreading().count, 3);
  {
    BlasThreads guard(1, false);
    EXPECT_EQ(blasThreading().count, 1);
    BlasThreads inner(2, false);  // not above the count: left as it is
    EXPECT_EQ(blasThreading().count, 1);
  }
  EXPECT_EQ(blasThreading().count, 3);
  try {
    BlasThreads guard(2, false);
    EXPECT_EQ(blasThreading().count, 2);
    throw std::runtime_error("out of memory");
  } catch (const std::runtime_error&) {
  }
  EXPECT_EQ(blasThreading().count, 3);
  {
    BlasThreads guard(0, false);  // 0: the count kept
    EXPECT_EQ(blasThreading().count, 3);
  }
  const BlasThreadsSaved saved = blasThreadsLower(1, false);
  EXPECT_EQ(blasThreading().count, 1);
  blasThreadsRestore(saved);
  EXPECT_EQ(blasThreading().count, 3);
  setCount(before.count);
}

TEST(BlasThreads, QuietEndsTheIdlePoolAndTheNextProductStartsItAgain) {
  const BlasThreading before = blasThreading();
  if (!before.found) GTEST_SKIP() << "the BLAS is not OpenBLAS";
  if (before.parallel != 1) GTEST_SKIP() << "OpenBLAS without a thread pool of its own";
  setCount(3);
  { BlasThreads guard(0, true); }
  const int alone = processThreads();
  threadedProduct();
  const int withPool = processThreads();
  EXPECT_GE(withPool, alone + 2);
  {
    BlasThreads guard(0, true);
    EXPECT_EQ(processThreads(), alone);
    EXPECT_EQ(blasThreading().count, 3);
  }
  threadedProduct();
  EXPECT_EQ(processThreads(), withPool);
  setCount(before.count);
}
#endif

}  // namespace
