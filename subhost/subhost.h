// Substitute host: runs MEX plug-ins without MATLAB or Octave, alone or
// embedded in a real host's module.
//
// It implements the MEX operations of subhost_mex.h with real semantics
// (zero-filled creation, reshape in place, products through BLAS, errors
// that abandon the command, reclaiming of every array a command leaves
// behind) and loads plug-in modules by command name, as a host does. This
// header is the caller's side: tests, fuzzers, benchmarks and the front ends
// of real hosts use it to build arguments, call commands and read the
// memory figures. The host is single-threaded: one call at a time.
#ifndef CONEKERNELS_SUBHOST_SUBHOST_H
#define CONEKERNELS_SUBHOST_SUBHOST_H

#include <stdint.h>

#include <string>
#include <vector>

#include "subhost/class_id.h"
#include "subhost/subhost_mex.h"

namespace subhost {

// Arrays made by the caller live until the caller destroys them.
SUBHOST_API mxArray* makeDense(size_t m, size_t n, const std::vector<double>& values = {});
SUBHOST_API mxArray* makeNumeric(ClassId cls, size_t m, size_t n, bool complex);
// Compressed-column arrays are taken as given, unsorted or inconsistent
// patterns included; jc must hold n + 1 entries and ir, pr jc[n] each.
SUBHOST_API mxArray* makeSparse(size_t m, size_t n, const std::vector<mwIndex>& jc,
                                const std::vector<mwIndex>& ir, const std::vector<double>& pr,
                                ClassId cls = ClassId::Double, bool complex = false);
// Read-only views of a caller's memory (values of the class's element size,
// and for a sparse array its compressed-column arrays), which must outlive
// the array; the host never writes through them and never frees that
// memory. A complex view presents the real parts only. Cells, structs and
// function handles have no values (null).
SUBHOST_API mxArray* borrowDense(ClassId cls, size_t m, size_t n, const void* values,
                                 bool complex = false);
SUBHOST_API mxArray* borrowSparse(ClassId cls, size_t m, size_t n, const mwIndex* jc,
                                  const mwIndex* ir, const void* values, bool complex = false);
// A struct with the given fields, all unset; mxSetField fills it, taking
// over the caller's arrays.
SUBHOST_API mxArray* makeStruct(size_t m, size_t n, const std::vector<std::string>& names);
// Outside a command it trims the freed blocks to the cap (setCacheCap).
SUBHOST_API void destroy(mxArray* a);

// Takes the blocks of an array the caller owns (a real double array with
// its values outside the header, its own memory and blocks of exactly its
// size: values of 8 * m * n bytes, or for a sparse one values and row
// indices of 8 * nzmax bytes and column starts of 8 * (n + 1)) and hands
// them to the caller, who frees each with operator delete. The array is
// destroyed. False, and nothing changed, when the array does not qualify.
SUBHOST_API bool handOver(mxArray* a, double** values, mwIndex** ir, mwIndex** jc);
SUBHOST_API ClassId classOf(const mxArray* a);

// Column-major dense values of a double array (sparse arrays are expanded).
SUBHOST_API std::vector<double> denseValues(const mxArray* a);
// Bytes the array was created with for its values (capacity, not shape).
SUBHOST_API size_t valueCapacity(const mxArray* a);

struct MemoryStats {
  int64_t liveArrays;
  int64_t liveBytes;
  int64_t peakBytes;  // highest liveBytes since the last resetPeak()
  int64_t hostCalls;  // mexCallMATLAB calls since start
};
SUBHOST_API MemoryStats memoryStats();
SUBHOST_API void resetPeak();
// Allocations that would take liveBytes above the limit fail as the host's
// "Out of memory." error; 0 means no limit.
SUBHOST_API void setMemoryLimit(int64_t bytes);

// Freed blocks are kept for reuse. While a command runs the cache may hold
// up to 256 MiB; when a call ends it is trimmed to the cap, so that between
// calls it keeps at most the cap (default kDefaultCacheCap). The rest goes
// back to the C library, and all of it when the host is unloaded; once more
// than 1 MiB has gone back in a call, the C library is asked to give its
// free memory back to the system (glibc's malloc_trim), so that it does not
// stay resident. Embedded, each command's module has a host of its own: the
// default cap is a sixth of 64 MiB, rounded down, so that the six commands
// together keep at most 64 MiB between calls.
constexpr size_t kDefaultCacheCap = (size_t)10 << 20;
SUBHOST_API void setCacheCap(size_t bytes);
SUBHOST_API size_t cachedBytes();

// A function the host calls between host operations while a command runs;
// when it returns true the command is abandoned with Ending::Interrupted.
// Null (the default) for none.
typedef bool (*InterruptPoll)();
SUBHOST_API void setInterruptPoll(InterruptPoll poll);

// Where mexPrintf's text goes: a function given each piece of text as the
// command prints it (not 0-terminated), or, null (the default), stdout,
// flushed at once.
typedef void (*PrintSink)(const char* text, size_t length);
SUBHOST_API void setPrintSink(PrintSink sink);

typedef void (*EntryPoint)(int nlhs, mxArray* plhs[], int nrhs, const mxArray* prhs[]);

struct Command {
  std::string name;
  EntryPoint entry;
};

// Loads dir/name.mexsub and finds its mexFunction; throws std::runtime_error
// when the module or the symbol is missing.
SUBHOST_API Command loadCommand(const std::string& dir, const std::string& name);
// A command linked into the caller's own program.
SUBHOST_API Command linkedCommand(const std::string& name, EntryPoint entry);

enum class Ending {
  Returned,      // mexFunction returned
  CommandError,  // the command called mexErrMsgTxt or mexErrMsgIdAndTxt
  HostError,     // a host operation failed (bad product, unknown name, memory)
  Interrupted    // the interrupt poll asked to stop
};

struct Outcome {
  Ending ending;
  std::string message;  // the error text, without any prefix
  mxArray* result;      // plhs[0] when the command returned and set it; the
                        // caller owns it
  // plhs[0 ... max(nlhs, 1) - 1] when the command returned (null where it
  // set none; results[0] is result); the caller owns them all.
  std::vector<mxArray*> results;
  std::string identifier;  // mexErrMsgIdAndTxt's identifier, else empty
};

// Calls the command as the host would; every array created during the call
// except the returned outputs is reclaimed, also when the call is abandoned.
// An output the command did not make (an argument), a field of a struct,
// or one given twice, is a host error.
// Nothing escapes: an exception thrown inside the command ends it as a host
// error (std::bad_alloc as "Out of memory."), and the host is ready for the
// next call.
SUBHOST_API Outcome call(const Command& command, int nlhs, int nrhs, const mxArray* const* args);
inline Outcome call(const Command& command, int nlhs, const std::vector<const mxArray*>& args) {
  return call(command, nlhs, (int)args.size(), args.data());
}

}  // namespace subhost

#endif
