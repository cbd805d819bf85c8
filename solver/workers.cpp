#include "solver/workers.h"

#if defined(_WIN32)
#include <process.h>

#include "portable/windows_api.h"
#define CK_WINDOWS_THREADS 1
#elif defined(__unix__) || defined(__APPLE__)
#include <pthread.h>
#define CK_POSIX_THREADS 1
#endif

#include "host/blas_threads.h"

namespace conesolver {
namespace {

const int64_t kMostWorkers = 64;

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

}  // namespace

void runWorkers(int64_t threads, WorkerMain f, void* ctx) {
  if (threads > kMostWorkers) threads = kMostWorkers;
  Start starts[kMostWorkers];
  int64_t started = 0;
#if defined(CK_POSIX_THREADS)
  pthread_t helpers[kMostWorkers];
  for (; started + 1 < threads; ++started) {
    starts[started] = Start{f, ctx, started + 1};
    if (pthread_create(&helpers[started], nullptr, workerMain, &starts[started]) != 0) break;
  }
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
    const double byWork = grain > 0 ? work / grain : (double)n;
    if (byWork < (double)n) n = byWork < 1 ? 1 : (int64_t)byWork;
  }
  if (n > most) n = most;
  if (n > kMostWorkers) n = kMostWorkers;
  return n < 1 ? 1 : n;
}

}  // namespace conesolver
