// Octave front end: the module's command as an oct-file that runs the
// unchanged plug-in in the embedded substitute host. It views the
// arguments (no copy for real double input; logical and char arguments and
// structs are copied, fields converted alike), hands the results' blocks to
// Octave values (a copy only for tiny results and other classes: structs
// become Octave structs, char arrays strings, logical arrays bool), raises
// the plug-in's error with the message as the plug-in gave it and its
// identifier or else conekernels:<command>, and writes what it prints to
// Octave's output, flushed at once. Ctrl-C is honoured between host
// operations.
//
// Built with CK_COMMAND the command's name and, on the include path, the
// file command_help.inc holding its help text as a string literal.
#include <octave/oct.h>
#include <octave/quit.h>
#include <string.h>

#include <deque>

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
  std::deque<double> fieldScalars;
  std::vector<NDArray> dense;
  std::vector<SparseMatrix> sparse;
  std::vector<bridge::Array*> results;

  explicit CallArrays(int n) {
    if (n > kFew) {
      many.assign((size_t)n, nullptr);
      moreScalars.assign((size_t)n, 0.0);
      args = many.data();
    }
  }
  ~CallArrays() {
    for (int i = 0; i < count; ++i) bridge::destroy(args[i]);
    for (bridge::Array* r : results) bridge::destroy(r);
  }
  double* scalarSlot(int i) { return many.empty() ? &scalars[i] : &moreScalars[(size_t)i]; }
};

bool interruptRequested() { return octave_signal_caught != 0; }

// The plug-in's text, on Octave's output at once (also when that is a pipe).
void printToOctave(const char* text, size_t length) {
  try {
    octave_stdout.write(text, (std::streamsize)length);
    octave_stdout.flush();
  } catch (...) {
  }
}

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
  if (v.is_function_handle()) return subhost::ClassId::Function;
  return subhost::ClassId::Struct;
}

bridge::Array* argument(const octave_value& v, double* scalar, CallArrays& held);

// A struct with its fields' values, each converted as an argument.
bridge::Array* structArgument(const octave_value& v, size_t m, size_t n, CallArrays& held) {
  const octave_map map = v.map_value();
  const string_vector keys = map.fieldnames();
  std::vector<std::string> names;
  for (octave_idx_type k = 0; k < keys.numel(); ++k) names.push_back(keys(k));
  bridge::Array* s = bridge::makeStruct(m, n, names);
  try {
    for (int k = 0; k < (int)names.size(); ++k) {
      const Cell values = map.contents(names[(size_t)k]);
      for (octave_idx_type i = 0; i < values.numel(); ++i) {
        held.fieldScalars.push_back(0.0);
        bridge::setField(s, (size_t)i, k, argument(values(i), &held.fieldScalars.back(), held));
      }
    }
  } catch (...) {
    bridge::destroy(s);
    throw;
  }
  return s;
}

// An argument for the plug-in; a real double scalar's value goes to
// *scalar, which outlives the call.
bridge::Array* argument(const octave_value& v, double* scalar, CallArrays& held) {
  if (v.is_double_type() && v.is_real_scalar()) {
    *scalar = v.double_value();
    return bridge::viewDense(1, 1, scalar, false);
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
                                   (const int64_t*)s.ridx(), s.data());
  }
  if (v.islogical()) {
    const boolNDArray values = v.bool_array_value();
    bridge::Array* a = bridge::makeLogicals(m, n);
    if (m * n > 0) memcpy(bridge::logicalValues(a), values.data(), m * n);
    return a;
  }
  if (v.is_string()) {
    const charNDArray text = v.char_array_value();
    bridge::Array* a = bridge::makeChars(m, n);
    uint16_t* units = bridge::charUnits(a);
    for (size_t k = 0; k < m * n; ++k) units[k] = (unsigned char)text.xelem((octave_idx_type)k);
    return a;
  }
  if (v.isstruct()) return structArgument(v, m, n, held);
  if (v.is_function_handle()) return bridge::makeOther(subhost::ClassId::Function, 1, 1, false);
  bridge::Array* a = bridge::makeOther(classOf(v), m, n, v.iscomplex());
  // single values as they are, integers of every width as int32 (saturated)
  if (m * n > 0 && !v.issparse() && (v.is_single_type() || v.isinteger())) {
    try {
      if (v.is_single_type()) {
        const FloatNDArray values = v.iscomplex()
                                        ? FloatNDArray(real(v.float_complex_array_value()))
                                        : v.float_array_value();
        memcpy(bridge::otherValues(a), values.data(), m * n * sizeof(float));
      } else {
        const int32NDArray values = v.int32_array_value();
        memcpy(bridge::otherValues(a), values.data(), m * n * sizeof(int32_t));
      }
    } catch (...) {
      bridge::destroy(a);
      throw;
    }
  }
  return a;
}

octave_value resultValue(bridge::Array*& r);

// A result of another class than double, copied (a struct's fields
// converted as results).
octave_value otherValue(bridge::Array* r, const dim_vector& dims) {
  const size_t count = (size_t)dims.numel();
  switch (bridge::classOf(r)) {
    case subhost::ClassId::Logical: {
      boolNDArray out(dims);
      if (count > 0) memcpy(out.fortran_vec(), bridge::data(r), count);
      return octave_value(out);
    }
    case subhost::ClassId::Char: {
      charNDArray out(dims);
      const uint16_t* units = (const uint16_t*)bridge::data(r);
      for (size_t k = 0; k < count; ++k) out.xelem((octave_idx_type)k) = (char)units[k];
      return octave_value(out, '\'');
    }
    case subhost::ClassId::Single: {
      FloatNDArray out(dims);
      if (count > 0) memcpy(out.fortran_vec(), bridge::data(r), count * sizeof(float));
      return octave_value(out);
    }
    case subhost::ClassId::Int32: {
      int32NDArray out(dims);
      if (count > 0) memcpy(out.fortran_vec(), bridge::data(r), count * sizeof(int32_t));
      return octave_value(out);
    }
    case subhost::ClassId::Struct: {
      const int fields = bridge::fieldCount(r);
      octave_map out(dims);
      for (int k = 0; k < fields; ++k) {
        Cell values(dims);
        for (size_t i = 0; i < count; ++i) {
          bridge::Array* f = bridge::field(r, i, k);
          values((octave_idx_type)i) = f ? resultValue(f) : octave_value(Matrix());
        }
        out.setfield(bridge::fieldName(r, k), values);
      }
      if (count == 1) return octave_value(out.checkelem(0));
      return octave_value(out);
    }
    default:
      return octave_value(Matrix(dims(0), dims(1)));
  }
}

// A result as an Octave value: a double result's own blocks taken over
// where they are of the sizes Octave's arrays own, else a copy.
octave_value resultValue(bridge::Array*& r) {
  const size_t m = bridge::rows(r), n = bridge::columns(r);
  const dim_vector dims((octave_idx_type)m, (octave_idx_type)n);
  if (bridge::classOf(r) != subhost::ClassId::Double) return otherValue(r, dims);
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
  bridge::setPrint(printToOctave);
  const int nargs = (int)args.length();
  CallArrays arrays(nargs);
  try {
    // The views point into the arrays' shared storage, which stays where it
    // is when the vectors holding the arrays grow.
    for (int n = 0; n < nargs; ++n) {
      arrays.args[n] = argument(args(n), arrays.scalarSlot(n), arrays);
      arrays.count = n + 1;
    }
  } catch (const std::exception&) {
    error_with_id("Octave:bad-alloc", "%s: Out of memory.", command.c_str());
  }
  bridge::Outcome outcome = bridge::call(nargout, nargs, arrays.args);
  arrays.results.swap(outcome.results);
  switch (outcome.ending) {
    case bridge::Ending::Returned:
      break;
    case bridge::Ending::CommandError:
      error_with_id(outcome.identifier.empty() ? id.c_str() : outcome.identifier.c_str(), "%s",
                    outcome.message.c_str());
    case bridge::Ending::HostError:
      error_with_id(bridge::isOutOfMemory(outcome) ? "Octave:bad-alloc" : id.c_str(), "%s: %s",
                    command.c_str(), outcome.message.c_str());
    case bridge::Ending::Interrupted:
      octave_quit();
      throw octave::interrupt_exception();
  }
  // The outputs up to the last one set; one left unset before it stays
  // undefined, as a MEX file's.
  size_t count = arrays.results.size();
  while (count > 0 && !arrays.results[count - 1]) --count;
  try {
    octave_value_list out((octave_idx_type)count);
    for (size_t i = 0; i < count; ++i)
      if (arrays.results[i]) out((octave_idx_type)i) = resultValue(arrays.results[i]);
    return out;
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
