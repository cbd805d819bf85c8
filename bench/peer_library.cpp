// The jprod/jquot workloads of the benchmarks for a peer script: the same
// data (same generator, same seed) and the commands run in the substitute
// host, behind a plain C interface that ctypes can load.
#include <string.h>

#include <string>
#include <vector>

#include "bench/workloads.h"
#include "subhost/subhost.h"

namespace {

struct Prepared {
  subhost::Command command;
  std::vector<const mxArray*> args;
  size_t length;
};

}  // namespace

extern "C" {

// The seed the Google Benchmark program uses for these workloads.
CK_EXPORT int ck_seed() { return 7; }

// Fills x and v (blocks*size doubles each) with the workload's data.
CK_EXPORT void ck_cone_data(long long blocks, int size, double* x, double* v) {
  workloads::ConeWorkload w = workloads::coneWorkload(blocks, size, (uint64_t)ck_seed());
  memcpy(x, w.x.data(), w.x.size() * sizeof(double));
  memcpy(v, w.v.data(), w.v.size() * sizeof(double));
}

// The command ("jprod" or "jquot") on that workload, ready to run; null
// when the plug-in cannot be loaded.
CK_EXPORT void* ck_prepare(const char* name, long long blocks, int size) {
  workloads::ConeWorkload w = workloads::coneWorkload(blocks, size, (uint64_t)ck_seed());
  Prepared* p = new Prepared;
  try {
    p->command = subhost::loadCommand(CK_PLUGIN_DIR, name);
  } catch (...) {
    delete p;
    return nullptr;
  }
  p->length = w.x.size();
  p->args = {subhost::makeDense(p->length, 1, w.x), subhost::makeDense(p->length, 1, w.v),
             subhost::makeDense(1, w.blk.size(), w.blk)};
  return p;
}

// Runs the command calls times, freeing each result; 0 when every call
// returned.
CK_EXPORT int ck_run(void* prepared, long long calls) {
  Prepared* p = (Prepared*)prepared;
  for (long long c = 0; c < calls; ++c) {
    subhost::Outcome o = subhost::call(p->command, 1, p->args);
    if (o.ending != subhost::Ending::Returned) return 1;
    subhost::destroy(o.result);
  }
  return 0;
}

// One call's result into y (length doubles); 0 when the call returned.
CK_EXPORT int ck_result(void* prepared, double* y) {
  Prepared* p = (Prepared*)prepared;
  subhost::Outcome o = subhost::call(p->command, 1, p->args);
  if (o.ending != subhost::Ending::Returned) return 1;
  std::vector<double> values = subhost::denseValues(o.result);
  memcpy(y, values.data(), values.size() * sizeof(double));
  subhost::destroy(o.result);
  return 0;
}

CK_EXPORT void ck_release(void* prepared) {
  Prepared* p = (Prepared*)prepared;
  for (const mxArray* a : p->args) subhost::destroy(const_cast<mxArray*>(a));
  delete p;
}
}
