// Octave front end: the module's command as an oct-file that runs the
// unchanged plug-in in the embedded substitute host. It views the
// arguments (no copy for real double input), hands the result's blocks to
// an Octave value (a copy only for tiny results) and raises the plug-in's error with the message
// as the plug-in gave it and the identifier conekernels:<command>. Ctrl-C is
// honoured between host operations.
//
// Built with CK_COMMAND the command's name and, on the include path, the
// file command_help.inc holding its help text as a string literal.
#include <octave/oct.h>
#include <octave/quit.h>
#include <string.h>

#include "frontends/bridge.h"

namespace {

// The arguments of one call and the values they view: the arguments' own
// storage for real double arrays, else copies (a real scalar's value, the
// real parts of a complex array, the values of a range). Everything is released however the call
// ends.
struct CallArrays {
  static const int kFew = 8;
  bridge::Array* few[kFew] = {};
  std::vector<bridge::Array*> many;
  bridge::Array** args = few;
  int count = 0;
  double scalars[kFew];
  std::vector<double> moreScalars;
  std::vector<NDArray> dense;
  std::vector<SparseMatrix> sparse;
  bridge::Array* result = nullptr;

  explicit CallArrays(int n) {
    if (n > kFew) {
      many.assign((size_t)n, nullptr);
      moreScalars.assign((size_t)n, 0.0);
      args = many.data();
    }
  }
  ~CallArrays() {
    for (int i = 0; i < count; ++i) bridge::destroy(args[i]);
    bridge::destroy(result);
  }
  double* scalarSlot(int i) { return many.empty() ? &scalars[i] : &moreScalars[(size_t)i]; }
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

subhost::ClassId classOf(const octave_value& v) {
  if (v.is_single_type()) return subhost::ClassId::Single;
  if (v.isinteger()) return subhost::ClassId::Int32;
  if (v.islogical()) return subhost::ClassId::Logical;
  if (v.is_string()) return subhost::ClassId::Char;
  if (v.iscell()) return subhost::ClassId::Cell;
  return subhost::ClassId::Struct;
}

// Argument i for the plug-in.
bridge::Array* argument(const octave_value& v, int i, CallArrays& held) {
  if (v.is_double_type() && v.is_real_scalar()) {
    double* slot = held.scalarSlot(i);
    *slot = v.double_value();
    return bridge::viewDense(1, 1, slot, false);
  }
  size_t m, n;
  shapeOf(v, m, n);
  // A real double array is viewed in place (the data pointer Octave itself
  // hands to MEX files); null for kinds without stored values, such as ranges.
  const bool realDouble = v.is_double_type() && !v.iscomplex();
  if (realDouble && !v.issparse()) {
    if (const double* data = (const double*)v.mex_get_data())
      return bridge::viewDense(m, n, data, false);
  }
  if (realDouble && v.issparse()) {
    const double* data = (const double*)v.mex_get_data();
    const octave_idx_type* jc = v.mex_get_jc();
    const octave_idx_type* ir = v.mex_get_ir();
    if (jc && (data || jc[n] == 0))
      return bridge::viewSparse(m, n, (const int64_t*)jc, (const int64_t*)ir, data, false);
  }
  if (v.is_double_type() && v.issparse()) {
    const bool complex = v.iscomplex();
    held.sparse.push_back(complex ? real(v.sparse_complex_matrix_value())
                                  : v.sparse_matrix_value());
    const SparseMatrix& s = held.sparse.back();
    static_assert(sizeof(octave_idx_type) == sizeof(int64_t), "64-bit Octave indices");
    return bridge::viewSparse(m, n, (const int64_t*)s.cidx(), (const int64_t*)s.ridx(), s.data(),
                              complex);
  }
  if (v.is_double_type()) {
    const bool complex = v.iscomplex();
    held.dense.push_back(complex ? real(v.complex_array_value()) : v.array_value());
    return bridge::viewDense(m, n, held.dense.back().data(), complex);
  }
  if (v.issparse() && v.islogical()) {
    const SparseBoolMatrix s = v.sparse_bool_matrix_value();
    return bridge::makeOtherSparse(subhost::ClassId::Logical, m, n, (const int64_t*)s.cidx(),
                                   (const int64_t*)s.ridx());
  }
  if (v.is_function_handle()) return bridge::makeOther(subhost::ClassId::Struct, 1, 1, false);
  return bridge::makeOther(classOf(v), m, n, v.iscomplex());
}

// The result as an Octave value: the result's own blocks taken over where
// they are of the sizes Octave's arrays own, else a copy.
octave_value resultValue(bridge::Array*& r) {
  const size_t m = bridge::rows(r), n = bridge::columns(r);
  const dim_vector dims((octave_idx_type)m, (octave_idx_type)n);
  const bool sparse = bridge::isSparse(r);
  const size_t room = sparse ? bridge::storedCapacity(r) : 0;
  double* values = nullptr;
  int64_t* ir = nullptr;
  int64_t* jc = nullptr;
  if (bridge::handOver(r, &values, &ir, &jc)) {
    r = nullptr;
    if (!sparse) return octave_value(NDArray(Array<double>(values, dims)));
    return octave_value(SparseMatrix(Sparse<double>(dims, (octave_idx_type)room, values,
                                                    (octave_idx_type*)ir, (octave_idx_type*)jc)));
  }
  if (!sparse) {
    Matrix out((octave_idx_type)m, (octave_idx_type)n);
    if (m * n > 0) memcpy(out.fortran_vec(), bridge::values(r), m * n * sizeof(double));
    return octave_value(out);
  }
  const int64_t* starts = bridge::columnStarts(r);
  const octave_idx_type stored = (octave_idx_type)starts[n];
  // Room as the plug-in asked for, as a MEX file's result has.
  SparseMatrix out((octave_idx_type)m, (octave_idx_type)n,
                   (octave_idx_type)(room > (size_t)stored ? room : (size_t)stored));
  memcpy(out.cidx(), starts, (n + 1) * sizeof(octave_idx_type));
  if (stored > 0) {
    memcpy(out.ridx(), bridge::rowIndices(r), (size_t)stored * sizeof(octave_idx_type));
    memcpy(out.data(), bridge::values(r), (size_t)stored * sizeof(double));
  }
  return octave_value(out);
}

octave_value_list run(const octave_value_list& args, int nargout) {
  static const std::string command = bridge::commandName();
  static const std::string id = "conekernels:" + command;
  bridge::setInterruptPoll(interruptRequested);
  const int nargs = (int)args.length();
  CallArrays arrays(nargs);
  try {
    // The views point into the arrays' shared storage, which stays where it
    // is when the vectors holding the arrays grow.
    for (int n = 0; n < nargs; ++n) {
      arrays.args[n] = argument(args(n), n, arrays);
      arrays.count = n + 1;
    }
  } catch (const std::exception&) {
    error_with_id("Octave:bad-alloc", "%s: Out of memory.", command.c_str());
  }
  const bridge::Outcome outcome = bridge::call(nargout, nargs, arrays.args);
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
  try {
    return octave_value_list(resultValue(arrays.result));
  } catch (const std::bad_alloc&) {
    error_with_id("Octave:bad-alloc", "%s: Out of memory.", command.c_str());
  }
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
