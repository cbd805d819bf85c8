/*
 * Runs one function on several threads at once and waits for them, and works out how many threads
 * a piece of work deserves. runWorkers starts helpers as workers 1 and up through pthreads or the
 * Windows C runtime, calls the function itself as worker 0, then joins the helpers that started.
 * On Linux with the GNU extensions the helpers may be pinned to processors first; without a known
 * thread library the function runs once, on the caller. workersFor asks the BLAS for a count when
 * the caller names none, and both functions cap the count at the size of runWorkers' stack arrays.
 */
#include "solver/workers.h"

#include "portable/portable.h"

#if defined(_WIN32)
#include <process.h>

#include "portable/windows_api.h"
#define CK_WINDOWS_THREADS 1
#elif defined(__unix__) || defined(__APPLE__)
#include <pthread.h>
#define CK_POSIX_THREADS 1
#if defined(__linux__) && defined(CK_GNU_EXTENSIONS)
#include <sched.h>
#define CK_PLACED_THREADS 1
#endif
#endif

#include "host/blas_threads.h"

namespace conesolver {
namespace {

const int64_t kMostWorkers = 64;

// Lives in runWorkers' frame; the pointer a helper gets stays valid because runWorkers joins it
// before returning.
struct Start {
  WorkerMain f;
  void* ctx;
  int64_t worker;
};

#if defined(CK_POSIX_THREADS)
void* workerMain(void* arg) {
  const Start* s = (const Start*)arg;
  s->f(s->ctx, s->worker);
  return nullptr;
}
#elif defined(CK_WINDOWS_THREADS)
unsigned __stdcall workerMain(void* arg) {
  const Start* s = (const Start*)arg;
  s->f(s->ctx, s->worker);
  return 0;
}
#endif

#if defined(CK_PLACED_THREADS)
// Each of n helpers on a processor of its own, those the caller may run on
// in turn from the one after its own (the system may otherwise start a
// helper on the caller's processor and leave it there); false when there
// are fewer.
bool placeHelpers(int64_t n, cpu_set_t* sets) {
  cpu_set_t allowed;
  if (sched_getaffinity(0, sizeof allowed, &allowed) != 0) return false;
  const int self = sched_getcpu();
  int64_t placed = 0;
  for (int c = 1; c <= CPU_SETSIZE && placed < n; ++c) {
    // Wraps round the whole set: with processors 0 to 3 allowed and the caller on 2, helpers get
    // 3, 0, 1.
    const int cpu = (self + c) % CPU_SETSIZE;
    if (cpu == self || !CPU_ISSET(cpu, &allowed)) continue;
    CPU_ZERO(&sets[placed]);
    CPU_SET(cpu, &sets[placed]);
    ++placed;
  }
  return placed == n;
}
#endif

}  // namespace

void runWorkers(int64_t threads, WorkerMain f, void* ctx) {
  if (threads > kMostWorkers) threads = kMostWorkers;
  Start starts[kMostWorkers];
  int64_t started = 0;
#if defined(CK_POSIX_THREADS)
  pthread_t helpers[kMostWorkers];
  pthread_attr_t* attributes = nullptr;
#if defined(CK_PLACED_THREADS)
  cpu_set_t sets[kMostWorkers];
  pthread_attr_t placed;
  if (threads > 1 && placeHelpers(threads - 1, sets) && pthread_attr_init(&placed) == 0)
    attributes = &placed;
#endif
  for (; started + 1 < threads; ++started) {
    starts[started] = Start{f, ctx, started + 1};
#if defined(CK_PLACED_THREADS)
    if (attributes &&
        pthread_attr_setaffinity_np(attributes, sizeof sets[started], &sets[started]) != 0) {
      // A failed pinning is not fatal: this helper and those after it start with default
      // attributes.
      pthread_attr_destroy(attributes);
      attributes = nullptr;
    }
#endif
    // started counts only running helpers, so the join loop touches no unset handle.
    if (pthread_create(&helpers[started], attributes, workerMain, &starts[started]) != 0) break;
  }
  if (attributes) pthread_attr_destroy(attributes);
  f(ctx, 0);
  for (int64_t t = 0; t < started; ++t) pthread_join(helpers[t], nullptr);
#elif defined(CK_WINDOWS_THREADS)
  HANDLE helpers[kMostWorkers];
  for (; started + 1 < threads; ++started) {
    starts[started] = Start{f, ctx, started + 1};
    const uintptr_t h = _beginthreadex(nullptr, 0, workerMain, &starts[started], 0, nullptr);
    if (h == 0) break;
    helpers[started] = (HANDLE)h;
  }
  f(ctx, 0);
  for (int64_t t = 0; t < started; ++t) {
    WaitForSingleObject(helpers[t], INFINITE);
    CloseHandle(helpers[t]);
  }
#else
  (void)threads;
  (void)starts;
  (void)started;
  f(ctx, 0);
#endif
}

int64_t workersFor(int64_t threads, double work, double grain, int64_t most) {
  int64_t n = threads;
  if (n <= 0) {
    const BlasThreading b = blasThreading();
    n = b.found && b.count > 0 ? b.count : 1;
    // With 8 BLAS threads, work 2500 and grain 1000, 2.5 becomes 2 workers. Comparing as doubles
    // first means only a quotient below n is converted to an integer.
    const double byWork = grain > 0 ? work / grain : (double)n;
    if (byWork < (double)n) n = byWork < 1 ? 1 : (int64_t)byWork;
  }
  if (n > most) n = most;
  if (n > kMostWorkers) n = kMostWorkers;
  return n < 1 ? 1 : n;
}

}  // namespace conesolver
