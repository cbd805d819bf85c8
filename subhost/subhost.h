// Substitute host: runs the plug-ins without MATLAB or Octave.
//
// It implements the host operations of host/mexhost.h with real semantics
// (zero-filled creation, reshape in place, products through BLAS, errors
// that abandon the command, reclaiming of every array a command leaves
// behind) and loads plug-in modules by command name, as a host does. This
// header is the caller's side: tests, fuzzers and benchmarks use it to build
// arguments, call commands and read the memory figures.
#ifndef CONEKERNELS_SUBHOST_SUBHOST_H
#define CONEKERNELS_SUBHOST_SUBHOST_H

#include <stdint.h>

#include <string>
#include <vector>

#include "host/mexhost.h"

namespace subhost {

enum class ClassId { Double, Single, Int32, Logical, Char, Cell, Struct };

// Arrays made by the caller live until the caller destroys them.
CK_HOST_API mxArray* makeDense(size_t m, size_t n, const std::vector<double>& values = {});
CK_HOST_API mxArray* makeNumeric(ClassId cls, size_t m, size_t n, bool complex);
// Compressed-column arrays are taken as given, unsorted or inconsistent
// patterns included; jc must hold n + 1 entries and ir, pr jc[n] each.
CK_HOST_API mxArray* makeSparse(size_t m, size_t n, const std::vector<mwIndex>& jc,
                                const std::vector<mwIndex>& ir, const std::vector<double>& pr,
                                ClassId cls = ClassId::Double, bool complex = false);
CK_HOST_API void destroy(mxArray* a);
CK_HOST_API ClassId classOf(const mxArray* a);

// Column-major dense values of a double array (sparse arrays are expanded).
CK_HOST_API std::vector<double> denseValues(const mxArray* a);
// Bytes the array was created with for its values (capacity, not shape).
CK_HOST_API size_t valueCapacity(const mxArray* a);

struct MemoryStats {
  int64_t liveArrays;
  int64_t liveBytes;
  int64_t peakBytes;  // highest liveBytes since the last resetPeak()
  int64_t hostCalls;  // mexCallMATLAB calls since start
};
CK_HOST_API MemoryStats memoryStats();
CK_HOST_API void resetPeak();
// Allocations that would take liveBytes above the limit fail as the host's
// "Out of memory." error; 0 means no limit.
CK_HOST_API void setMemoryLimit(int64_t bytes);

typedef void (*EntryPoint)(int nlhs, mxArray* plhs[], int nrhs, const mxArray* prhs[]);

struct Command {
  std::string name;
  EntryPoint entry;
};

// Loads dir/name.mexsub and finds its mexFunction; throws std::runtime_error
// when the module or the symbol is missing.
CK_HOST_API Command loadCommand(const std::string& dir, const std::string& name);
// A command linked into the caller's own program.
CK_HOST_API Command linkedCommand(const std::string& name, EntryPoint entry);

enum class Ending {
  Returned,      // mexFunction returned
  CommandError,  // the command called mexErrMsgTxt
  HostError      // a host operation failed (bad product, unknown name, memory)
};

struct Outcome {
  Ending ending;
  std::string message;  // the error text, without any prefix
  mxArray* result;      // plhs[0] when the command returned and set it; the
                        // caller owns it
};

// Calls the command as the host would; every array created during the call
// except the returned plhs[0] is reclaimed, also when the call is abandoned.
CK_HOST_API Outcome call(const Command& command, int nlhs, const std::vector<const mxArray*>& args);

}  // namespace subhost

#endif
