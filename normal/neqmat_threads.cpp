// How many threads neqmat's strips take: from CONEKERNELS_THREADS, or from
// the work and the processors the process may run on.
#include <stdlib.h>

#include "normal/neqmat_accumulate.h"
#include "normal/neqmat_tiles.h"
#if defined(__linux__)
#include <sched.h>
#elif defined(_WIN32)
#include "portable/windows_api.h"
#endif

#include <thread>

namespace {

int64_t usableProcessors() {
#if defined(__linux__)
  cpu_set_t set;
  if (sched_getaffinity(0, sizeof set, &set) == 0 && CPU_COUNT(&set) > 0) return CPU_COUNT(&set);
#elif defined(_WIN32)
  DWORD_PTR process = 0, system = 0;
  if (GetProcessAffinityMask(GetCurrentProcess(), &process, &system) && process != 0) {
    int64_t count = 0;
    for (; process != 0; process &= process - 1) ++count;
    return count;
  }
#endif
  const unsigned n = std::thread::hardware_concurrency();
  return n > 0 ? (int64_t)n : 1;
}

}  // namespace

int64_t threadsFromText(const char* text) {
  if (!text || !*text) return 0;
  int64_t value = 0;
  for (const char* c = text; *c; ++c) {
    if (*c < '0' || *c > '9') return 0;
    value = value * 10 + (*c - '0');
    if (value > kMaxThreads) return 0;
  }
  return value;
}

NormalTiling defaultNormalTiling() {
  NormalTiling t;
  t.tileRows = 2048;
  t.tileCols = 16;
  t.threads = threadsFromText(getenv("CONEKERNELS_THREADS"));
  t.minWorkPerThread = (int64_t)1 << 19;
  t.vectors = kTilesWidest;
  return t;
}

int64_t threadCount(const NormalTiling& tiling, const SparseMatrixView& AAT, int64_t m, int64_t p,
                    int64_t full, double compactWork, int64_t strips) {
  int64_t threads = tiling.threads;
  if (threads <= 0) {
    // Entry updates: a block of all eight terms counts one an entry, a
    // compact one its active entries, and term 1 an eighth of every entry
    // (dense AAT) or its stored entries; a block not taking all eight
    // terms on every entry m more for its columns.
    const double entries = (double)m * (double)m;
    double work = entries * (double)full + compactWork;
    if (AAT.ir)
      work += (double)AAT.jc[AAT.n] + (double)(p - full) * (double)m;
    else
      work += entries * (double)(p - full) / 8.0;
    const double wanted =
        work / (double)(tiling.minWorkPerThread > 0 ? tiling.minWorkPerThread : 1);
    const int64_t processors = usableProcessors();
    threads = wanted < (double)processors ? (int64_t)wanted : processors;
    if (threads < 1) threads = 1;
  }
  if (threads > kMaxThreads) threads = kMaxThreads;
  if (threads > strips) threads = strips;
  return threads;
}
