// Threads of the solver's own: f(ctx, worker) on `threads` workers at once,
// the calling thread worker 0; returns when all are done. A worker that
// cannot start leaves its share to the others (the work is taken from a
// shared counter), so the result never depends on how many ran. Workers
// make no host call; a BLAS call from them only under a BlasThreads guard
// that keeps the BLAS on one thread.
#ifndef CONEKERNELS_SOLVER_WORKERS_H
#define CONEKERNELS_SOLVER_WORKERS_H

#include <stdint.h>

namespace conesolver {

typedef void (*WorkerMain)(void* ctx, int64_t worker);

void runWorkers(int64_t threads, WorkerMain f, void* ctx);

// The workers a parallel part gets, at most `most`: opts.threads when
// set, else the BLAS's own count (1 when it cannot be read) but at most
// one per `grain` of work.
int64_t workersFor(int64_t threads, double work, double grain, int64_t most);

}  // namespace conesolver

#endif
