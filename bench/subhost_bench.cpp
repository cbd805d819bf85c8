// The commands in the substitute host, each beside a direct kernel that
// computes the same result without the host, on the same data in the same
// run; and the cost of one tiny host call. After the runs a table prints
// every command's median time over its kernel's.
//
//   subhost_bench [--benchmark_repetitions=N] [--benchmark_filter=...]
#include <benchmark/benchmark.h>
#include <math.h>
#include <stdio.h>
#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <functional>
#include <map>
#include <memory>
#include <string>

#include "bench/direct_kernels.h"
#include "bench/step_kernels.h"
#include "bench/workloads.h"
#include "subhost/subhost.h"
#include "tests/support/environment.h"
#include "tests/support/neqmat_oracle.h"

namespace {

using workloads::Sparse;

// Loads each command once and keeps it for the rest of the run. References into a std::map survive
// later insertions, so the one returned here stays valid as more commands load. The first load
// happens in a workload's setup, through runOnce, so a timed call pays only for the lookup by
// name.
const subhost::Command& command(const std::string& name) {
  static std::map<std::string, subhost::Command> loaded;
  auto it = loaded.find(name);
  if (it == loaded.end())
    it = loaded.emplace(name, subhost::loadCommand(CK_PLUGIN_DIR, name)).first;
  return it->second;
}

[[noreturn]] void failSetup(const std::string& what) {
  fprintf(stderr, "subhost_bench: %s\n", what.c_str());
  exit(1);
}

mxArray* dense(size_t m, size_t n, const std::vector<double>& values) {
  return subhost::makeDense(m, n, values);
}

mxArray* sparse(const Sparse& s) { return compressed::make(s); }

// The view borrows the array's own storage, so the array must outlive it. A full matrix gets null
// column pointers and row indices.
direct::Matrix matrixOf(const mxArray* a) {
  return direct::Matrix{mxGetPr(a), mxIsSparse(a) ? mxGetJc(a) : nullptr,
                        mxIsSparse(a) ? mxGetIr(a) : nullptr};
}

// Runs the command once; a command that does not return is a broken setup.
mxArray* runOnce(const std::string& name, const std::vector<const mxArray*>& args) {
  subhost::Outcome o = subhost::call(command(name), 1, args);
  // A call that returns without a result also counts as broken. On success the result belongs to
  // the caller, which has to destroy it.
  if (o.ending != subhost::Ending::Returned || !o.result) failSetup(name + " failed: " + o.message);
  return o.result;
}

// Fails the run when got and want differ by more than tol relative to the
// largest magnitude in want.
void expectClose(const std::string& what, const std::vector<double>& got,
                 const std::vector<double>& want, double tol) {
  if (got.size() != want.size()) failSetup(what + ": result sizes differ");
  double scale = 0.0, worst = 0.0;
  for (size_t i = 0; i < want.size(); ++i) {
    scale = std::max(scale, fabs(want[i]));
    double d = fabs(got[i] - want[i]);
    if (!(d <= worst)) worst = d;  // NaN counts as the worst
  }
  // The bound scales with the largest wanted value: for want {2, -4} and tol 1e-12 it is 4e-12.
  // With tol 0, or with want all zero, the bound is 0 and any difference held in worst stops the
  // run.
  if (!(worst <= tol * scale)) {
    char text[160];
    snprintf(text, sizeof text, ": command and kernel differ by %.3g (scale %.3g)", worst, scale);
    failSetup(what + text);
  }
}

// One workload: the command's call and the direct kernel's, and for jprod,
// jquot and neqmat the step kernel's, built on first use and checked against
// each other then (the step kernel to the bit).
struct Workload {
  std::string name;
  double target = 0.0;  // ratio target, 0 for none
  // Empty until the workload's make() has run, as are the other functions here. Each holds shared
  // pointers to its data, so the buffers live as long as the workload does.
  std::function<void()> runCommand;
  std::function<void()> runDirect;
  // Only makeJordan sets this, so a workload registered without steps must never have it called.
  std::function<void()> runSteps;     // or null
  // Only makeNormal sets this. The closing table calls it, after the timed runs are over.
  std::function<double()> peakBytes;  // of one command call, or null
};

std::vector<std::shared_ptr<Workload>> allWorkloads;

// Lazily prepared workloads: make() builds and checks the data and fills
// the two run functions.
struct LazyWorkload {
  std::shared_ptr<Workload> w;
  std::function<void(Workload&)> make;
  bool made = false;
  // The library enters a benchmark's body several times while it settles the iteration count, and
  // again for repetitions and for the other sides of the same workload. The flag lets the data be
  // built and checked once for all of them, and a workload the filter leaves out never builds any.
  void ensure() {
    if (!made) {
      make(*w);
      made = true;
    }
  }
};

double peakOfCall(const std::string& name, const std::vector<const mxArray*>& args) {
  subhost::resetPeak();
  // The bytes live before the call are taken off the peak, which leaves the call's own growth: 100
  // MB live before and a peak of 130 MB give 30 MB.
  int64_t before = subhost::memoryStats().liveBytes;
  mxArray* r = runOnce(name, args);
  int64_t peak = subhost::memoryStats().peakBytes - before;
  subhost::destroy(r);
  return (double)peak;
}

// This is what the command side times: the lookup, the call and the freeing of the result, which
// keeps memory from growing with the iterations. The outcome isn't examined here because runOnce
// has already made the same call during setup.
void callAndFree(const std::string& name, const std::vector<const mxArray*>& args) {
  subhost::Outcome o = subhost::call(command(name), 1, args);
  benchmark::DoNotOptimize(o.result);
  subhost::destroy(o.result);
}

// jprod / jquot: blocks blocks of size.
void makeJordan(Workload& w, const std::string& cmd, int64_t blocks, int32_t size) {
  // Held by shared pointer because the kernels below read it long after this function returns.
  auto data = std::make_shared<workloads::ConeWorkload>(workloads::coneWorkload(blocks, size, 7));
  const size_t N = data->x.size();
  // The vector holds plain pointers, so the arrays must stay allocated for every later timed call.
  // The order is the command's own: x, v, then the block sizes.
  auto args = std::make_shared<std::vector<const mxArray*>>(std::vector<const mxArray*>{
      dense(N, 1, data->x), dense(N, 1, data->v), dense(1, data->blk.size(), data->blk)});
  auto y = std::make_shared<std::vector<double>>(N);
  const bool product = cmd == "jprod";
  auto kernel = [data, y, product]() {
    if (product)
      direct::jprod(y->data(), data->x.data(), data->v.data(), data->blk);
    else
      direct::jquot(y->data(), data->x.data(), data->v.data(), data->blk);
  };
  auto stepped = std::make_shared<std::vector<double>>(N);
  // One block's length is enough, since each segment product copies at most one block into the
  // scratch. Blocks of 15 or fewer, and a call of a single block, don't touch it.
  auto scratch = std::make_shared<steps::Scratch>((size_t)size);
  auto stepKernel = [data, stepped, scratch, product]() {
    if (product)
      steps::jprod(stepped->data(), data->x.data(), data->v.data(), data->blk, *scratch);
    else
      steps::jquot(stepped->data(), data->x.data(), data->v.data(), data->blk, *scratch);
  };
  // Both kernels must fill their outputs before the comparisons below read them.
  kernel();
  stepKernel();
  mxArray* r = runOnce(cmd, *args);
  // The direct kernel may round differently from the command and gets a relative tolerance; the
  // step kernel follows the command's own steps and gets none.
  expectClose(w.name, subhost::denseValues(r), *y, 1e-12);
  expectClose(w.name + " (step kernel)", subhost::denseValues(r), *stepped, 0.0);
  subhost::destroy(r);
  w.runCommand = [cmd, args]() { callAndFree(cmd, *args); };
  w.runDirect = [kernel, y]() {
    kernel();
    benchmark::DoNotOptimize(y->data());
  };
  w.runSteps = [stepKernel, stepped]() {
    stepKernel();
    benchmark::DoNotOptimize(stepped->data());
  };
}

// neqmat on threads threads ("" for the default count): the command to the
// bit against the eight passes, the direct kernel within rounding.
void makeNormal(Workload& w, int64_t m, int64_t p, int32_t size, bool sparseStorage,
                const std::string& threads) {
  workloads::NormalWorkload data = workloads::normalWorkload(m, p, size, sparseStorage, 11);
  // All p blocks have the same size, so the order n is their product: 50 blocks of 20 give 1000.
  const int64_t n = p * size;
  mxArray* A = sparseStorage ? sparse(data.sparseA) : dense((size_t)m, (size_t)n, data.A);
  // AAT has m rows and m columns for each block. With m = 1000 and p = 50 in full storage that is
  // 1000 by 50000 doubles, or 400 MB.
  mxArray* AAT =
      sparseStorage ? sparse(data.sparseAAT) : dense((size_t)m, (size_t)(m * p), data.AAT);
  // The host array has been built by now, so the vector's storage can go before the output and the
  // results are allocated. clear() alone would keep the capacity.
  data.AAT.clear();
  data.AAT.shrink_to_fit();
  // Carries only x and z into the kernel. Capturing data whole would keep the matrices in memory a
  // second time, while the kernel reads those from the host arrays.
  auto cone = std::make_shared<workloads::NormalWorkload>();
  cone->x = data.x;
  cone->z = data.z;
  auto args = std::make_shared<std::vector<const mxArray*>>(
      std::vector<const mxArray*>{A, AAT, dense((size_t)n, 1, data.x), dense((size_t)n, 1, data.z),
                                  dense(1, (size_t)p, data.blk)});
  auto out = std::make_shared<std::vector<double>>((size_t)(m * m));
  auto scratch = std::make_shared<direct::NormalScratch>(m);
  // Captures the pointers A and AAT by value and views them afresh at each call, so it depends on
  // the arrays in args staying allocated.
  auto kernel = [=]() {
    direct::neqmat(out->data(), m, p, size, matrixOf(A), matrixOf(AAT), cone->x.data(),
                   cone->z.data(), *scratch);
  };
  // The variable belongs to the whole process and workloads with different settings share it, so
  // each one sets its own value before every call of the command rather than once at setup.
  auto setThreads = [threads]() { environment::set("CONEKERNELS_THREADS", threads.c_str()); };
  kernel();
  setThreads();
  mxArray* r = runOnce("neqmat", *args);
  // Linked on the first neqmat workload and reused by the later ones.
  static const subhost::Command eight =
      subhost::linkedCommand("eight passes", oracle::neqmatEightPasses);
  subhost::Outcome o = subhost::call(eight, 1, *args);
  if (o.ending != subhost::Ending::Returned) failSetup(w.name + ": oracle failed: " + o.message);
  const std::vector<double> got = subhost::denseValues(r), want = subhost::denseValues(o.result);
  // The sizes are compared first, so the element comparison never runs past the shorter result. A
  // result of 0 or more from firstDifference counts as a mismatch.
  if (got.size() != want.size() ||
      oracle::firstDifference(got.data(), want.data(), got.size()) >= 0)
    failSetup(w.name + ": command and the eight passes differ");
  subhost::destroy(o.result);
  expectClose(w.name, got, *out, 1e-10);
  subhost::destroy(r);
  w.runCommand = [args, setThreads]() {
    setThreads();
    callAndFree("neqmat", *args);
  };
  w.runDirect = [kernel, out]() {
    kernel();
    benchmark::DoNotOptimize(out->data());
  };
  // Sets the thread count again, because by the time the table asks for the peak another workload
  // may have changed it.
  w.peakBytes = [args, setThreads]() {
    setThreads();
    return peakOfCall("neqmat", *args);
  };
}

void makeDenseQuotient(Workload& w, int64_t n) {
  workloads::DenseQuotientWorkload data = workloads::denseQuotientWorkload(n, 13);
  std::vector<double> one{1.0};
  auto args = std::make_shared<std::vector<const mxArray*>>(std::vector<const mxArray*>{
      dense((size_t)n, (size_t)n, data.A), dense((size_t)n, (size_t)n, data.E), dense(1, 1, one)});
  auto out = std::make_shared<std::vector<double>>((size_t)(n * n));
  // The kernel reads the operands straight from the host arrays, so the local vectors can go when
  // this function returns. At n = 2000 each matrix takes 32 MB.
  const double* A = mxGetPr((*args)[0]);
  const double* E = mxGetPr((*args)[1]);
  auto kernel = [=]() { direct::hquotDense(out->data(), A, E, n); };
  kernel();
  mxArray* r = runOnce("hquot", *args);
  expectClose(w.name, subhost::denseValues(r), *out, 0.0);
  subhost::destroy(r);
  w.runCommand = [args]() { callAndFree("hquot", *args); };
  w.runDirect = [kernel, out]() {
    kernel();
    benchmark::DoNotOptimize(out->data());
  };
}

// Expands compressed columns into a full column-major array, with zero where nothing is stored, so
// that it can be compared with denseValues. Column j owns the entries from jc[j] up to but not
// including jc[j + 1]. With 3 rows, an entry in row 2 of column 1 lands at 2 + 1 * 3 = 5.
std::vector<double> sparseValuesOf(const Sparse& s) {
  // The size follows the dimensions, not the stored count: a 20000 by 20000 matrix expands to 3.2
  // GB.
  std::vector<double> v((size_t)(s.m * s.n), 0.0);
  for (int64_t j = 0; j < s.n; ++j)
    for (mwIndex q = s.jc[(size_t)j]; q < s.jc[(size_t)j + 1]; ++q)
      v[(size_t)(s.ir[(size_t)q] + j * s.m)] = s.pr[(size_t)q];
  return v;
}

void makeSparseQuotient(Workload& w, int64_t blocks, int32_t size) {
  auto data = std::make_shared<workloads::BlockDiagonalWorkload>(
      workloads::blockDiagonalWorkload(blocks, size, 17));
  auto args = std::make_shared<std::vector<const mxArray*>>(std::vector<const mxArray*>{
      sparse(data->A), sparse(data->E), dense(1, data->blk.size(), data->blk)});
  // Starts as a copy of A, which gives the output A's column pointers and row indices before the
  // kernel runs.
  auto out = std::make_shared<Sparse>(data->A);
  auto kernel = [data, out]() { direct::hquotSparse(*out, data->A, data->E); };
  kernel();
  mxArray* r = runOnce("hquot", *args);
  // The last column pointer is the number of stored entries. It is compared separately because the
  // expanded values can't tell a stored zero from an absent one.
  if ((int64_t)mxGetJc(r)[data->n] != (int64_t)data->A.ir.size())
    failSetup(w.name + ": stored counts differ");
  expectClose(w.name, subhost::denseValues(r), sparseValuesOf(*out), 0.0);
  subhost::destroy(r);
  w.runCommand = [args]() { callAndFree("hquot", *args); };
  w.runDirect = [kernel, out]() {
    kernel();
    benchmark::DoNotOptimize(out->pr.data());
  };
}

void makeCongruence(Workload& w, int64_t blocks, int32_t size) {
  auto data = std::make_shared<workloads::BlockDiagonalWorkload>(
      workloads::blockDiagonalWorkload(blocks, size, 19));
  auto args = std::make_shared<std::vector<const mxArray*>>(std::vector<const mxArray*>{
      sparse(data->A), sparse(data->Q), sparse(data->E), dense(1, data->blk.size(), data->blk)});
  // Starts as a copy of E and so has E's structure. W and T below are work arrays of one block
  // each, 90000 values for blocks of 300, shared by all the blocks in turn.
  auto out = std::make_shared<Sparse>(data->E);
  const size_t count = (size_t)size * (size_t)size;
  auto W = std::make_shared<std::vector<double>>(count);
  auto T = std::make_shared<std::vector<double>>(count);
  auto kernel = [=]() { direct::congquot(*out, *data, *W, *T); };
  kernel();
  mxArray* r = runOnce("congquot", *args);
  expectClose(w.name, subhost::denseValues(r), sparseValuesOf(*out), 1e-11);
  subhost::destroy(r);
  w.runCommand = [args]() { callAndFree("congquot", *args); };
  w.runDirect = [kernel, out]() {
    kernel();
    benchmark::DoNotOptimize(out->pr.data());
  };
}

// The tiny host call: a command of its own that makes calls host products
// of the given operand shapes (or transposes of the first operand), each
// result freed at once.
struct CallShape {
  // For a transpose only the first operand is used, and the second can be 0 by 0. The field calls
  // is the number of host calls in one benchmark iteration, by which the time is later divided.
  size_t am, an, bm, bn;
  bool transpose;
  int64_t calls;
};
// The probe has a command's fixed signature and is called without arguments, so its shape reaches
// it through this variable, which must be set before each call.
CallShape currentShape;

// Creating and filling the operands falls inside the timed call, but it happens once while the
// host call repeats s.calls times, so its share of each call shrinks as that count grows.
void hostCallProbe(int, mxArray* plhs[], int, const mxArray*[]) {
  const CallShape s = currentShape;
  mxArray* operands[2] = {mxCreateDoubleMatrix(s.am, s.an, mxREAL),
                          mxCreateDoubleMatrix(s.bm, s.bn, mxREAL)};
  for (size_t i = 0; i < s.am * s.an; ++i) mxGetPr(operands[0])[i] = 1.5;
  for (size_t i = 0; i < s.bm * s.bn; ++i) mxGetPr(operands[1])[i] = 0.5;
  mxArray* r = nullptr;
  for (int64_t c = 0; c < s.calls; ++c) {
    if (s.transpose)
      mexCallMATLAB(1, &r, 1, operands, CK_HOST_TRANSPOSE);
    else
      mexCallMATLAB(1, &r, 2, operands, CK_HOST_PRODUCT);
    benchmark::DoNotOptimize(mxGetPr(r)[0]);
    // Freed on every pass, so the time per call covers allocating and freeing the result as well
    // as computing it.
    mxDestroyArray(r);
  }
  plhs[0] = mxCreateDoubleMatrix(0, 0, mxREAL);
}

// Serves both as part of the benchmark's name and as the label in the table, for example 1x3 * 3x1
// or (1x1)'.
std::string shapeName(const CallShape& s) {
  char text[64];
  if (s.transpose)
    snprintf(text, sizeof text, "(%zux%zu)'", s.am, s.an);
  else
    snprintf(text, sizeof text, "%zux%zu * %zux%zu", s.am, s.an, s.bm, s.bn);
  return text;
}

// Results gathered from the reporter: median seconds per iteration.
struct Measured {
  double seconds = 0.0;
  bool aggregate = false;
};
// Keyed by the name given at registration, such as a workload's name followed by /command. The
// tables in main look times up by the same strings, so the two must match exactly.
std::map<std::string, Measured> measured;

class TableReporter : public benchmark::ConsoleReporter {
 public:
  // Colours only on a terminal.
  TableReporter() : ConsoleReporter(isatty(1) ? OO_Defaults : OO_Tabular) {}

  // Records the times for the tables in main, then passes the runs on to the base class for the
  // usual console output.
  void ReportRuns(const std::vector<Run>& runs) override {
    for (const Run& run : runs) {
      // A failed run leaves no entry, so its row drops out of the table instead of showing a zero
      // time.
      if (run.error_occurred) continue;
      const std::string name = run.run_name.function_name;
      // The adjusted time is per iteration in the run's own unit, so it is divided by that unit's
      // multiplier: 250 us over 1e6 is 2.5e-4 s.
      double seconds = run.GetAdjustedRealTime() / benchmark::GetTimeUnitMultiplier(run.time_unit);
      Measured& m = measured[name];
      // With repetitions the median replaces any single run, and the flag keeps later single runs
      // from overwriting it. The other aggregates, such as the mean, are ignored. Without
      // repetitions there is no aggregate, and the one run's time stands.
      if (run.run_type == Run::RT_Aggregate) {
        if (run.aggregate_name == "median") m = Measured{seconds, true};
      } else if (!m.aggregate) {
        m.seconds = seconds;
      }
    }
    ConsoleReporter::ReportRuns(runs);
  }
};

// Picks the unit by size: 0.0025 gives 2.500 ms, 0.000032 gives 32.00 us, and anything under a
// microsecond is in ns.
std::string timeText(double seconds) {
  char text[32];
  if (seconds >= 1e-3)
    snprintf(text, sizeof text, "%.3f ms", seconds * 1e3);
  else if (seconds >= 1e-6)
    snprintf(text, sizeof text, "%.2f us", seconds * 1e6);
  else
    snprintf(text, sizeof text, "%.1f ns", seconds * 1e9);
  return text;
}

}  // namespace

int main(int argc, char** argv) {
  // Removes the flags the library knows from argv, so whatever is left afterwards is a mistake on
  // the command line.
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;

  // Host calls: tiny ones, and the shapes of blocks of 100.
  const std::vector<CallShape> shapes = {
      {1, 1, 1, 1, false, 10000},     {1, 1, 3, 1, false, 10000},   {1, 3, 3, 1, false, 10000},
      {3, 1, 1, 1, false, 10000},     {1, 1, 0, 0, true, 10000},    {1, 1, 100, 1, false, 10000},
      {1, 100, 100, 1, false, 10000}, {100, 1, 1, 1, false, 10000}, {500, 1, 1, 500, false, 20},
      {1000, 1, 1, 1000, false, 10},
  };
  // Filled in the order of shapes, since the table pairs the two by index.
  std::vector<std::string> callNames;
  for (const CallShape& s : shapes) {
    std::string name = "host call " + shapeName(s);
    callNames.push_back(name);
    benchmark::RegisterBenchmark(name.c_str(), [s](benchmark::State& state) {
      static const subhost::Command probe = subhost::linkedCommand("probe", hostCallProbe);
      for (auto _ : state) {
        // Must come before the call, as the probe reads its shape from this variable.
        currentShape = s;
        subhost::Outcome o = subhost::call(probe, 1, {});
        subhost::destroy(o.result);
      }
      // The two flags together turn the count into seconds per host call: an iteration of 2 ms
      // with 10000 calls shows 200 ns.
      state.counters["per_call"] =
          benchmark::Counter((double)s.calls, benchmark::Counter::kIsIterationInvariantRate |
                                                  benchmark::Counter::kInvert);
    })->Unit(benchmark::kMicrosecond);
  }

  std::vector<LazyWorkload*> lazy;
  // withSteps: the workload's make() also fills runSteps.
  auto add = [&](const std::string& name, double target, bool withSteps,
                 std::function<void(Workload&)> make) {
    auto w = std::make_shared<Workload>();
    w->name = name;
    w->target = target;
    allWorkloads.push_back(w);
    // Allocated on its own so that the pointer held by the registered benchmarks stays valid while
    // the list grows. They share one object, and so one setup.
    LazyWorkload* l = new LazyWorkload{w, make};
    lazy.push_back(l);
    // The index picks both the name's suffix and the function to run. The third side is registered
    // only with withSteps, since calling an empty std::function throws.
    for (int side = 0; side < (withSteps ? 3 : 2); ++side) {
      static const char* const sides[] = {"/command", "/direct", "/steps"};
      std::string full = name + sides[side];
      benchmark::RegisterBenchmark(full.c_str(), [l, side](benchmark::State& state) {
        // Stands outside the timing loop, so setup isn't measured, and before the choice of
        // function, since make() is what fills them.
        l->ensure();
        const std::function<void()>& run =
            side == 0 ? l->w->runCommand : (side == 1 ? l->w->runDirect : l->w->runSteps);
        for (auto _ : state) run();
      })->Unit(benchmark::kMicrosecond);
    }
  };

  for (const char* cmd : {"jprod", "jquot"}) {
    // The lambdas below run long after this loop has ended, so each captures its own copy of the
    // string.
    std::string c = cmd;
    add(c + " 1 block of 1000000", 1.5, true, [c](Workload& w) { makeJordan(w, c, 1, 1000000); });
    add(c + " 1000 blocks of 100", 1.5, true, [c](Workload& w) { makeJordan(w, c, 1000, 100); });
    add(c + " 100000 blocks of 3", 0.0, true, [c](Workload& w) { makeJordan(w, c, 100000, 3); });
  }
  struct NormalCase {
    int64_t m, p;
    int32_t size;
  };
  // One thread, and the default count on the largest workload.
  for (bool sp : {false, true}) {
    // All six cases have n = p * size = 1000, for instance 50 * 20 and 5 * 200, so they differ
    // only in m and in how the cone is divided.
    for (NormalCase c :
         {NormalCase{200, 50, 20}, NormalCase{200, 5, 200}, NormalCase{500, 20, 50},
          NormalCase{500, 5, 200}, NormalCase{1000, 50, 20}, NormalCase{1000, 5, 200}}) {
      char name[96];
      snprintf(name, sizeof name, "neqmat %s m=%lld p=%lld blocks of %d", sp ? "sparse" : "dense",
               (long long)c.m, (long long)c.p, c.size);
      // Only the cases with m of 500 or more carry a target. The name also keys the measured
      // times, so it has to be unique.
      add(name, c.m >= 500 ? 1.2 : 0.0, false,
          [c, sp](Workload& w) { makeNormal(w, c.m, c.p, c.size, sp, "1"); });
    }
    char name[96];
    snprintf(name, sizeof name, "neqmat %s m=1000 p=50 blocks of 20 threads",
             sp ? "sparse" : "dense");
    // The word threads at the end keeps this row apart from the one-thread row of the same
    // dimensions, which would otherwise share its entry in measured.
    add(name, 0.0, false, [sp](Workload& w) { makeNormal(w, 1000, 50, 20, sp, ""); });
  }
  add("hquot dense n=2000", 1.5, false, [](Workload& w) { makeDenseQuotient(w, 2000); });
  add("hquot sparse n=20000 blocks of 50", 0.0, false,
      [](Workload& w) { makeSparseQuotient(w, 400, 50); });
  add("congquot 50 blocks of 40", 0.0, false, [](Workload& w) { makeCongruence(w, 50, 40); });
  add("congquot 4 blocks of 300", 1.5, false, [](Workload& w) { makeCongruence(w, 4, 300); });

  TableReporter reporter;
  // Everything registered above runs here, the workloads' setup included, and the reporter fills
  // measured on the way.
  benchmark::RunSpecifiedBenchmarks(&reporter);

  printf("\nHost calls in the substitute host (result freed after each call), median:\n");
  printf("  %-22s %12s\n", "call", "per call");
  for (size_t i = 0; i < shapes.size(); ++i) {
    auto it = measured.find(callNames[i]);
    if (it == measured.end()) continue;
    // The recorded time is for a whole iteration, so it is divided by the calls made in one.
    printf("  %-22s %12s\n", shapeName(shapes[i]).c_str(),
           timeText(it->second.seconds / (double)shapes[i].calls).c_str());
  }

  printf("\nCommands against their direct kernels, medians of one run:\n");
  printf("  %-44s %12s %12s %7s %7s %10s %12s %9s %9s\n", "workload", "command", "direct", "ratio",
         "target", "peak", "steps", "steps/dir", "cmd/steps");
  for (LazyWorkload* l : lazy) {
    const Workload& w = *l->w;
    auto c = measured.find(w.name + "/command");
    auto d = measured.find(w.name + "/direct");
    // A ratio needs both sides, so a filter that selects only one of them leaves the row out.
    if (c == measured.end() || d == measured.end()) continue;
    double ratio = c->second.seconds / d->second.seconds;
    char target[16] = "-";
    // Reaching the target exactly counts as met: with a target of 1.5, a ratio of 1.50 prints 1.5
    // and a ratio of 1.62 prints !1.5.
    if (w.target > 0)
      snprintf(target, sizeof target, "%s%.1f", ratio <= w.target ? "" : "!", w.target);
    char peak[24] = "";
    // Makes one more call of the command, here after the runs, so that measuring memory doesn't
    // disturb the times.
    if (w.peakBytes && l->made) snprintf(peak, sizeof peak, "%.1f MB", w.peakBytes() / 1e6);
    std::string stepTime = "-", stepRatio = "-", commandRatio = "-";
    auto st = measured.find(w.name + "/steps");
    // Workloads without a step kernel, or with that side filtered out, keep the dashes.
    if (st != measured.end()) {
      char text[16];
      stepTime = timeText(st->second.seconds);
      snprintf(text, sizeof text, "%.2f", st->second.seconds / d->second.seconds);
      stepRatio = text;
      snprintf(text, sizeof text, "%.2f", c->second.seconds / st->second.seconds);
      commandRatio = text;
    }
    printf("  %-44s %12s %12s %7.2f %7s %10s %12s %9s %9s\n", w.name.c_str(),
           timeText(c->second.seconds).c_str(), timeText(d->second.seconds).c_str(), ratio, target,
           peak, stepTime.c_str(), stepRatio.c_str(), commandRatio.c_str());
  }
  printf(
      "  (target: the ratio to reach; '!' marks one missed. peak: host memory one command call"
      " holds at most.\n"
      "  steps: the command's own steps with plain loops in place of the host products;\n"
      "  steps/dir: what the steps cost over the direct kernel; cmd/steps: the command over its\n"
      "  steps, what the host adds. neqmat runs on one thread (CONEKERNELS_THREADS=1) except in\n"
      "  the rows marked threads, which take the default count.)\n");
  // The registered benchmarks hold these pointers, so they are freed only after the runs and the
  // table are done.
  for (LazyWorkload* l : lazy) delete l;
  benchmark::Shutdown();
  return 0;
}
