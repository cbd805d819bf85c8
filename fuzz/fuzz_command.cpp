// Fuzz driver of one plug-in, built once per command (CK_FUZZ_COMMAND names
// it). The input bytes describe one call: the number of inputs and requested
// outputs, and every argument's class, complexity, storage, shape, sparse
// pattern and values (fuzz.h lists the parts). The driver makes the
// arguments in the substitute host, calls the command and checks the
// outcome (checks.cpp). Setting CK_FUZZ_DESCRIBE in the environment prints
// every call and its outcome to stderr.
#include <stdint.h>
#include <stdlib.h>

#include "fuzz/fuzz.h"

namespace {

const fuzz::CommandEntry* entry = nullptr;
subhost::Command command;
bool describe = false;

// The call the input describes: mostly the command's ordinary call with up
// to three perturbations, sometimes arbitrary arguments.
fuzz::Call readCall(const uint8_t* data, size_t size) {
  fuzz::Bytes in(data, size);
  fuzz::Call call;
  uint8_t mode = in.front();
  uint8_t outputs = in.front() % 16;
  call.nlhs = outputs < 12 ? 1 : outputs - 12;  // 1 mostly, else 0, 1, 2 or 3
  if (mode < 240) {
    entry->build(in, call);
    uint8_t p = in.back();
    int count = p < 128 ? 0 : p < 192 ? 1 : p < 232 ? 2 : 3;
    for (int i = 0; i < count; ++i) fuzz::perturb(in, call);
  } else {
    int count = mode % 7;
    for (int i = 0; i < count; ++i) call.args.push_back(fuzz::randomArg(in));
  }
  return call;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  entry = &fuzz::commandEntry(CK_FUZZ_COMMAND);
  command = subhost::loadCommand(CK_PLUGIN_DIR, CK_FUZZ_COMMAND);
  subhost::setMemoryLimit((int64_t)256 << 20);
  describe = getenv("CK_FUZZ_DESCRIBE") != nullptr;
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::runAndCheck(*entry, command, readCall(data, size), describe);
  return 0;
}
