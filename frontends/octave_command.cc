// Octave front end: the module's command as an oct-file that runs the
// unchanged plug-in in the embedded substitute host. It views the
// arguments (no copy for real double input), converts the result into an
// Octave value (one copy) and raises the plug-in's error with the message
// as the plug-in gave it and the identifier conekernels:<command>. Ctrl-C is
// honoured between host operations.
//
// Built with CK_COMMAND the command's name and, on the include path, the
// file command_help.inc holding its help text as a string literal.
#include <string.h>

#include <octave/oct.h>
#include <octave/quit.h>

#include "frontends/bridge.h"

namespace {

// Arrays of one call, destroyed however the call ends.
struct CallArrays {
  std::vector<bridge::Array*> args;
  bridge::Array* result = nullptr;
  ~CallArrays() {
    for (bridge::Array* a : args) bridge::destroy(a);
    bridge::destroy(result);
  }
};

bool interruptRequested() { return octave_signal_caught != 0; }

// Rows and columns as a MEX host presents them: trailing dimensions folded
// into the columns.
void shapeOf(const octave_value& v, size_t& m, size_t& n) {
  const dim_vector d = v.dims();
  m = (size_t)d(0);
  n = 1;
  for (int k = 1; k < d.ndims(); ++k) n *= (size_t)d(k);
}

bridge::Kind kindOf(const octave_value& v) {
  if (v.is_single_type()) return bridge::Kind::Single;
  if (v.isinteger()) return bridge::Kind::Int32;
  if (v.islogical()) return bridge::Kind::Logical;
  if (v.is_string()) return bridge::Kind::Char;
  if (v.iscell()) return bridge::Kind::Cell;
  return bridge::Kind::Struct;
}

// The values the plug-in's arguments view: the arguments' own storage for
// real double input, a copy of the real parts for complex input.
struct HeldValues {
  std::vector<NDArray> dense;
  std::vector<SparseMatrix> sparse;
};

// One argument for the plug-in.
bridge::Array* argument(const octave_value& v, HeldValues& keep) {
  size_t m, n;
  shapeOf(v, m, n);
  if (v.is_double_type() && v.issparse()) {
    const bool complex = v.iscomplex();
    keep.sparse.push_back(complex ? real(v.sparse_complex_matrix_value())
                                  : v.sparse_matrix_value());
    const SparseMatrix& held = keep.sparse.back();
    static_assert(sizeof(octave_idx_type) == sizeof(int64_t), "64-bit Octave indices");
    return bridge::viewSparse(m, n, (const int64_t*)held.cidx(), (const int64_t*)held.ridx(),
                              held.data(), complex);
  }
  if (v.is_double_type()) {
    const bool complex = v.iscomplex();
    keep.dense.push_back(complex ? real(v.complex_array_value()) : v.array_value());
    return bridge::viewDense(m, n, keep.dense.back().data(), complex);
  }
  if (v.issparse() && v.islogical()) {
    const SparseBoolMatrix s = v.sparse_bool_matrix_value();
    return bridge::makeOtherSparse(bridge::Kind::Logical, m, n, (const int64_t*)s.cidx(),
                                   (const int64_t*)s.ridx());
  }
  if (v.is_function_handle()) return bridge::makeOther(bridge::Kind::Struct, 1, 1, false);
  return bridge::makeOther(kindOf(v), m, n, v.iscomplex());
}

octave_value resultValue(const bridge::Array* r) {
  const size_t m = bridge::rows(r), n = bridge::columns(r);
  if (!bridge::isSparse(r)) {
    Matrix out((octave_idx_type)m, (octave_idx_type)n);
    if (m * n > 0) memcpy(out.fortran_vec(), bridge::values(r), m * n * sizeof(double));
    return octave_value(out);
  }
  const int64_t* jc = bridge::columnStarts(r);
  const octave_idx_type stored = (octave_idx_type)jc[n];
  // Room as the plug-in asked for, as a MEX file's result has.
  const size_t room = bridge::storedCapacity(r);
  SparseMatrix out((octave_idx_type)m, (octave_idx_type)n,
                   (octave_idx_type)(room > (size_t)stored ? room : (size_t)stored));
  memcpy(out.cidx(), jc, (n + 1) * sizeof(octave_idx_type));
  if (stored > 0) {
    memcpy(out.ridx(), bridge::rowIndices(r), (size_t)stored * sizeof(octave_idx_type));
    memcpy(out.data(), bridge::values(r), (size_t)stored * sizeof(double));
  }
  return octave_value(out);
}

octave_value_list run(const octave_value_list& args, int nargout) {
  const std::string command = bridge::commandName();
  const std::string id = "conekernels:" + command;
  bridge::setInterruptPoll(interruptRequested);
  CallArrays arrays;
  HeldValues keep;
  keep.dense.reserve((size_t)args.length());
  keep.sparse.reserve((size_t)args.length());
  bridge::Outcome outcome;
  try {
    for (octave_idx_type i = 0; i < args.length(); ++i)
      arrays.args.push_back(argument(args(i), keep));
  } catch (const std::exception&) {
    error_with_id("Octave:bad-alloc", "%s: Out of memory.", command.c_str());
  }
  outcome = bridge::call(nargout, arrays.args);
  arrays.result = outcome.result;
  switch (outcome.ending) {
    case bridge::Ending::Returned:
      break;
    case bridge::Ending::CommandError:
      error_with_id(id.c_str(), "%s", outcome.message.c_str());
    case bridge::Ending::HostError:
      error_with_id(bridge::isOutOfMemory(outcome) ? "Octave:bad-alloc" : id.c_str(), "%s: %s",
                    command.c_str(), outcome.message.c_str());
    case bridge::Ending::Interrupted:
      octave_quit();
      throw octave::interrupt_exception();
  }
  if (!arrays.result) return octave_value_list();
  return octave_value_list(resultValue(arrays.result));
}

}  // namespace

#define CK_DEFUN(name) DEFUN_DLD(name, args, nargout, kHelp)

static const char* const kHelp =
#include "command_help.inc"
    ;

// The installer function Octave looks up, the module's one export.
#pragma GCC visibility push(default)
CK_DEFUN(CK_COMMAND) { return run(args, nargout); }
#pragma GCC visibility pop
