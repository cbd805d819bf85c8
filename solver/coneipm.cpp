// [x, y, z, info] = coneipm(A, b, c, K, opts, name): the cone solver in
// one call (conesolve and socpsolve make it). The checks of the
// arguments, then the solve, then the results as host arrays; name, when
// given, is the caller's name in messages and in the printed table.
#include <math.h>
#include <stdio.h>
#include <string.h>

#include <new>
#include <string>

#include "host/blas_threads.h"
#include "host/views.h"
#include "solver/arguments.h"
#include "solver/interrupt.h"
#include "solver/solve.h"

namespace {

const char* const kCommand = "coneipm";

// The identifier of a real host's out-of-memory error (Octave's mex.h
// defines HAVE_OCTAVE).
#if !defined(CONEKERNELS_NOMEM_ID)
#if defined(HAVE_OCTAVE)
#define CONEKERNELS_NOMEM_ID "Octave:bad-alloc"
#else
#define CONEKERNELS_NOMEM_ID "MATLAB:nomem"
#endif
#endif

// The name of the call under way, for its out-of-memory message (held
// here, as the arguments are gone once the exception has left the solve).
char callerName[72] = "coneipm";

void printLine(const char* text) { mexPrintf("%s", text); }

mxArray* column(const std::vector<double>& v) {
  mxArray* a = mxCreateDoubleMatrix((mwSize)v.size(), 1, mxREAL);
  if (!v.empty()) memcpy(mxGetPr(a), v.data(), v.size() * sizeof(double));
  return a;
}

mxArray* infoStruct(const conesolver::Result& r) {
  static const char* names[] = {"status",      "iter",      "pobj",   "dobj",         "pres",
                                "dres",        "gap",       "relgap", "pinfres",      "dinfres",
                                "prel",        "drel",      "gaprel", "primal_error", "dual_error",
                                "gap_error",   "time",      "path",   "normal",       "dependent",
                                "factor_time", "solve_time"};
  const int count = (int)(sizeof names / sizeof names[0]);
  mxArray* s = mxCreateStructMatrix(1, 1, count, names);
  const double values[] = {(double)r.iter, r.pobj,      r.dobj,     r.pres, r.dres, r.gap,
                           r.relgap,       r.pinfres,   r.dinfres,  r.prel, r.drel, r.gaprel,
                           r.primalError,  r.dualError, r.gapError, r.time};
  mxSetField(s, 0, "status", mxCreateString(conesolver::statusName(r.status)));
  for (int i = 0; i < 16; ++i) mxSetField(s, 0, names[i + 1], mxCreateDoubleScalar(values[i]));
  mxSetField(s, 0, "path", mxCreateString(r.path));
  mxSetField(s, 0, "normal", mxCreateString(r.normal));
  std::vector<double> dependent;
  for (int64_t i : r.dependent) dependent.push_back((double)(i + 1));
  mxSetField(s, 0, "dependent", column(dependent));
  mxSetField(s, 0, "factor_time", mxCreateDoubleScalar(r.factorTime));
  mxSetField(s, 0, "solve_time", mxCreateDoubleScalar(r.solveTime));
  return s;
}

void solveCommand(int nlhs, mxArray* plhs[], int nrhs, const mxArray* prhs[]) {
  conesolver::Arguments a;
  a.caller = kCommand;
  if (nrhs == 6) {
    if (!mxIsChar(prhs[5]) || mxGetM(prhs[5]) != 1 || mxGetN(prhs[5]) > 64)
      return conesolver::fail(kCommand, "arguments", "name must be a row of characters.");
    char* name = mxArrayToString(prhs[5]);
    a.caller = name;
    mxFree(name);
  }
  snprintf(callerName, sizeof callerName, "%s", a.caller.c_str());
  if (nrhs < 4 || nrhs > 6)
    return conesolver::fail(a.caller, "arguments", "A, b, c and K are required.");
  if (nlhs > 4)
    return conesolver::fail(a.caller, "arguments", "at most four outputs are returned.");
  if (!conesolver::readArguments(prhs, nrhs, a)) return;
  conesolver::Result r;
  a.input.caller = a.caller.c_str();
  a.input.print = printLine;
  conesolver::setInterruptPoll(interruptRequested);
  {
    // opts.threads: the BLAS of the process (OpenBLAS) on at most that many
    // threads while the solve runs, its count put back however it ends
    BlasThreads blas((int)a.settings.threads, false);
    conesolver::solve(a.input, a.sizes, a.settings, r);
  }
  conesolver::setInterruptPoll(nullptr);
  if (r.status == conesolver::Status::Interrupted) return;
  plhs[0] = column(r.x);
  if (nlhs > 1) plhs[1] = column(r.y);
  if (nlhs > 2) plhs[2] = column(r.z);
  if (nlhs > 3) plhs[3] = infoStruct(r);
}

}  // namespace

extern "C" void mexFunction(int nlhs, mxArray* plhs[], int nrhs, const mxArray* prhs[]) {
  // No C++ exception leaves the command: memory that cannot be had is the
  // host's out-of-memory error (the substitute host raises it itself).
  try {
    solveCommand(nlhs, plhs, nrhs, prhs);
  } catch (const std::bad_alloc&) {
    conesolver::setInterruptPoll(nullptr);
#if defined(CONEKERNELS_REAL_HOST)
    mexErrMsgIdAndTxt(CONEKERNELS_NOMEM_ID, "%s: Out of memory.", callerName);
#else
    // (the embedded host's own error, with the caller's name)
    mexErrMsgIdAndTxt("Octave:bad-alloc", "%s: Out of memory.", callerName);
#endif
  }
}
