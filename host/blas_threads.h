// The threads of the process's BLAS, as far as a command can steer them
// while threads of its own run (the rule: doc/DEVELOPING.md, "Threads and
// the BLAS").
//
// A threaded BLAS keeps its threads between calls, and OpenBLAS's own pool
// lets them spin (a loop of sched_yield) for about a tenth of a second
// after each threaded call before they sleep: threads that a command starts
// right after a BLAS-3 product find every core taken and get about half of
// each. So a command that runs threads of its own first takes a
// BlasThreads guard on the calling thread:
//   quiet   ends the pool's idle threads now; the BLAS starts them again
//           at its next threaded call (as it does after a fork);
//   most    the BLAS runs on at most that many threads while the guard
//           lives (for threads that call the BLAS themselves), 0 keeps
//           its count.
// The guard puts the count back when it goes, on every way out of its
// scope. Only OpenBLAS is steered: it is found at run time among the
// modules of the process by its exported names (openblas_get_num_threads,
// openblas_set_num_threads or GotoBLAS's goto_set_num_threads,
// openblas_get_parallel, blas_thread_shutdown_), so nothing links it and
// every build has the same code. With any other BLAS (MATLAB's MKL, whose
// threads wait as its OpenMP runtime says, KMP_BLOCKTIME), with OpenBLAS
// built for OpenMP (whose threads wait as OMP_WAIT_POLICY says: nothing to
// end) or without any BLAS, the guard changes nothing.
#ifndef CONEKERNELS_HOST_BLAS_THREADS_H
#define CONEKERNELS_HOST_BLAS_THREADS_H

#include "portable/portable.h"

// How the BLAS of the process runs its threads, as far as can be told.
struct BlasThreading {
  int found;     // 1: OpenBLAS's controls were found
  int count;     // the threads it uses (openblas_get_num_threads), 0 if not found
  int parallel;  // 0 sequential, 1 its own thread pool, 2 OpenMP (openblas_get_parallel)
};

CK_LOCAL BlasThreading blasThreading();

// What blasThreadsLower changed, for blasThreadsRestore.
struct BlasThreadsSaved {
  int count;  // the count before, to be set again; 0 when it was not changed
};

// The guard's two halves, for code that cannot keep an object in a scope.
CK_LOCAL BlasThreadsSaved blasThreadsLower(int most, bool quiet);
CK_LOCAL void blasThreadsRestore(const BlasThreadsSaved& saved);

class BlasThreads {
 public:
  BlasThreads(int most, bool quiet) : saved_(blasThreadsLower(most, quiet)) {}
  ~BlasThreads() { blasThreadsRestore(saved_); }
  BlasThreads(const BlasThreads&) = delete;
  BlasThreads& operator=(const BlasThreads&) = delete;

 private:
  BlasThreadsSaved saved_;
};

#endif
