// MEX gateway: the module's command as a MEX file that runs the unchanged
// plug-in in the embedded substitute host, for hosts without an oct-file
// interface (MATLAB). It uses only the documented MEX API of the real host:
// it views the arguments (real double input without a copy; logical and
// char arguments and structs copied, fields alike), copies the results into
// new arrays of the real host (structs, char and logical arrays too),
// passes what the plug-in prints to the host's mexPrintf, and raises the
// plug-in's error through the host's error function, so the message is
// shown as the plug-in gave it, once, with the plug-in's identifier or else
// conekernels:<command>.
#include <string.h>

#include <string>
#include <vector>

#include "frontends/bridge.h"
#include "mex.h"
#include "portable/portable.h"

namespace {

// Arrays of one call on the embedded host's side.
struct CallArrays {
  std::vector<bridge::Array*> args;
  std::vector<bridge::Array*> results;
  ~CallArrays() {
    for (bridge::Array* a : args) bridge::destroy(a);
    for (bridge::Array* r : results) bridge::destroy(r);
  }
};

// The real host's arrays made for the outputs, destroyed unless kept.
struct Outputs {
  std::vector<mxArray*> made;
  bool kept = false;
  ~Outputs() {
    if (!kept)
      for (mxArray* a : made)
        if (a) mxDestroyArray(a);
  }
};

// Octave's mexPrintf writes its text out at once, also to a pipe (measured
// with Octave 7.3); MATLAB's shows it when the command window is next
// drawn, which drawnow does at once.
void printToHost(const char* text, size_t length) {
  mexPrintf("%.*s", (int)length, text);
#if !defined(HAVE_OCTAVE)
  mexEvalString("drawnow;");
#endif
}

subhost::ClassId classOf(const mxArray* a) {
  switch (mxGetClassID(a)) {
    case mxSINGLE_CLASS:
      return subhost::ClassId::Single;
    case mxLOGICAL_CLASS:
      return subhost::ClassId::Logical;
    case mxCHAR_CLASS:
      return subhost::ClassId::Char;
    case mxCELL_CLASS:
      return subhost::ClassId::Cell;
    case mxFUNCTION_CLASS:
      return subhost::ClassId::Function;
    case mxDOUBLE_CLASS:
      return subhost::ClassId::Double;
    case mxINT8_CLASS:
    case mxUINT8_CLASS:
    case mxINT16_CLASS:
    case mxUINT16_CLASS:
    case mxINT32_CLASS:
    case mxUINT32_CLASS:
    case mxINT64_CLASS:
    case mxUINT64_CLASS:
      return subhost::ClassId::Int32;
    default:
      return subhost::ClassId::Struct;
  }
}

static_assert(sizeof(mwIndex) == sizeof(int64_t), "64-bit sparse indices");

static_assert(sizeof(mxLogical) == 1, "one byte a logical value");

// Entry k of an integer array of the class as int32, saturated.
int32_t saturated(mxClassID cls, const void* d, size_t k) {
  double v = 0;
  switch (cls) {
    case mxINT8_CLASS:
      return ((const int8_t*)d)[k];
    case mxUINT8_CLASS:
      return ((const uint8_t*)d)[k];
    case mxINT16_CLASS:
      return ((const int16_t*)d)[k];
    case mxUINT16_CLASS:
      return ((const uint16_t*)d)[k];
    case mxINT32_CLASS:
      return ((const int32_t*)d)[k];
    case mxUINT32_CLASS:
      v = (double)((const uint32_t*)d)[k];
      break;
    case mxINT64_CLASS:
      v = (double)((const int64_t*)d)[k];
      break;
    case mxUINT64_CLASS:
      v = (double)((const uint64_t*)d)[k];
      break;
    default:
      break;
  }
  return v >= 2147483647.0 ? INT32_MAX : v <= -2147483648.0 ? INT32_MIN : (int32_t)v;
}

bridge::Array* argument(const mxArray* a) {
  const size_t m = mxGetM(a), n = mxGetN(a);
  const bool complex = mxIsComplex(a);
  if (mxIsDouble(a) && mxIsSparse(a))
    return bridge::viewSparse(m, n, (const int64_t*)mxGetJc(a), (const int64_t*)mxGetIr(a),
                              mxGetPr(a), complex);
  if (mxIsDouble(a)) return bridge::viewDense(m, n, mxGetPr(a), complex);
  if (mxIsSparse(a))
    return bridge::makeOtherSparse(classOf(a), m, n, (const int64_t*)mxGetJc(a),
                                   (const int64_t*)mxGetIr(a),
                                   mxIsLogical(a) ? (const bool*)mxGetLogicals(a) : nullptr);
  if (mxIsLogical(a)) {
    bridge::Array* out = bridge::makeLogicals(m, n);
    if (m * n > 0) memcpy(bridge::logicalValues(out), mxGetLogicals(a), m * n);
    return out;
  }
  if (mxIsChar(a)) {
    bridge::Array* out = bridge::makeChars(m, n);
    const mxChar* text = mxGetChars(a);
    uint16_t* units = bridge::charUnits(out);
    // Octave's characters are bytes, MATLAB's 16-bit units.
    for (size_t k = 0; k < m * n; ++k)
      units[k] = sizeof(mxChar) == 1 ? (unsigned char)text[k] : (uint16_t)text[k];
    return out;
  }
  if (mxIsStruct(a)) {
    const int fields = mxGetNumberOfFields(a);
    std::vector<std::string> names;
    for (int k = 0; k < fields; ++k) names.push_back(mxGetFieldNameByNumber(a, k));
    bridge::Array* out = bridge::makeStruct(m, n, names);
    try {
      for (size_t i = 0; i < m * n; ++i)
        for (int k = 0; k < fields; ++k)
          if (const mxArray* f = mxGetFieldByNumber(a, (mwIndex)i, k))
            bridge::setField(out, i, k, argument(f));
    } catch (...) {
      bridge::destroy(out);
      throw;
    }
    return out;
  }
  bridge::Array* out = bridge::makeOther(classOf(a), m, n, complex);
  // single values as they are, integers of every width as int32 (saturated)
  const size_t count = m * n;
  const bool single = mxGetClassID(a) == mxSINGLE_CLASS;
  const bool integer = classOf(a) == subhost::ClassId::Int32;
  const void* d = count > 0 && (single || integer) ? mxGetData(a) : nullptr;
  if (d && single) memcpy(bridge::otherValues(out), d, count * sizeof(float));
  if (d && integer) {
    int32_t* to = (int32_t*)bridge::otherValues(out);
    for (size_t k = 0; k < count; ++k) to[k] = saturated(mxGetClassID(a), d, k);
  }
  return out;
}

mxArray* resultArray(const bridge::Array* r);

// A result of another class than double (a struct's fields converted as
// results); null when the host cannot make it.
mxArray* otherArray(const bridge::Array* r) {
  const size_t m = bridge::rows(r), n = bridge::columns(r), count = m * n;
  mxArray* out = nullptr;
  switch (bridge::classOf(r)) {
    case subhost::ClassId::Logical:
      out = mxCreateLogicalMatrix(m, n);
      if (out && count > 0) memcpy(mxGetLogicals(out), bridge::data(r), count);
      return out;
    case subhost::ClassId::Char: {
      const mwSize dims[2] = {(mwSize)m, (mwSize)n};
      out = mxCreateCharArray(2, dims);
      if (!out) return nullptr;
      const uint16_t* units = (const uint16_t*)bridge::data(r);
      mxChar* text = mxGetChars(out);
      for (size_t k = 0; k < count; ++k) text[k] = (mxChar)units[k];
      return out;
    }
    case subhost::ClassId::Single:
    case subhost::ClassId::Int32: {
      const bool single = bridge::classOf(r) == subhost::ClassId::Single;
      out = mxCreateNumericMatrix(m, n, single ? mxSINGLE_CLASS : mxINT32_CLASS, mxREAL);
      if (out && count > 0) memcpy(mxGetData(out), bridge::data(r), count * 4);
      return out;
    }
    case subhost::ClassId::Struct: {
      const int fields = bridge::fieldCount(r);
      std::vector<const char*> names;
      for (int k = 0; k < fields; ++k) names.push_back(bridge::fieldName(r, k));
      out = mxCreateStructMatrix(m, n, fields, names.data());
      if (!out) return nullptr;
      for (size_t i = 0; i < count; ++i)
        for (int k = 0; k < fields; ++k) {
          const bridge::Array* f = bridge::field(r, i, k);
          if (!f) continue;
          mxArray* value = resultArray(f);
          if (!value) {
            mxDestroyArray(out);
            return nullptr;
          }
          mxSetFieldByNumber(out, (mwIndex)i, k, value);
        }
      return out;
    }
    default:
      return mxCreateDoubleMatrix(m, n, mxREAL);
  }
}

mxArray* resultArray(const bridge::Array* r) {
  const size_t m = bridge::rows(r), n = bridge::columns(r);
  if (bridge::classOf(r) != subhost::ClassId::Double) return otherArray(r);
  if (!bridge::isSparse(r)) {
    mxArray* out = mxCreateDoubleMatrix(m, n, mxREAL);
    if (!out) return nullptr;
    if (m * n > 0) memcpy(mxGetPr(out), bridge::values(r), m * n * sizeof(double));
    return out;
  }
  const int64_t* jc = bridge::columnStarts(r);
  const size_t stored = (size_t)jc[n];
  const size_t room = bridge::storedCapacity(r);
  mxArray* out = mxCreateSparse(m, n, room > stored ? room : (stored > 0 ? stored : 1), mxREAL);
  if (!out) return nullptr;
  memcpy(mxGetJc(out), jc, (n + 1) * sizeof(mwIndex));
  if (stored > 0) {
    memcpy(mxGetIr(out), bridge::rowIndices(r), stored * sizeof(mwIndex));
    memcpy(mxGetPr(out), bridge::values(r), stored * sizeof(double));
  }
  return out;
}

// Raises the error through the host's error function, which does not
// return; the host's MEX error is the fallback should it return.
void raise(const std::string& id, const std::string& message) {
  mxArray* in[3] = {mxCreateString(id.c_str()), mxCreateString("%s"),
                    mxCreateString(message.c_str())};
  mexCallMATLAB(0, nullptr, 3, in, "error");
  mexErrMsgIdAndTxt(id.c_str(), "%s", message.c_str());
}

}  // namespace

extern "C" CK_EXPORT void mexFunction(int nlhs, mxArray* plhs[], int nrhs, const mxArray* prhs[]) {
  const std::string command = bridge::commandName();
  std::string id = "conekernels:" + command;
  std::string message;
  bridge::setPrint(printToHost);
  {
    CallArrays arrays;
    bridge::Outcome outcome{bridge::Ending::HostError, "Out of memory.", nullptr, {}, ""};
    try {
      for (int i = 0; i < nrhs; ++i) arrays.args.push_back(argument(prhs[i]));
      outcome = bridge::call(nlhs, (int)arrays.args.size(), arrays.args.data());
    } catch (...) {
    }
    arrays.results.swap(outcome.results);
    if (outcome.ending == bridge::Ending::Returned) {
      // The host's arrays for the results are the allocations here that can
      // fail; Octave raises that as an exception of its own with a message
      // of its own, which is taken here for the host's out-of-memory error.
      // (MATLAB ends the MEX file itself there; a null array is taken
      // alike.)
      Outputs outputs;
      bool made = true;
      try {
        for (bridge::Array* r : arrays.results) {
          outputs.made.push_back(r ? resultArray(r) : nullptr);
          made = made && (!r || outputs.made.back());
        }
      } catch (...) {
        made = false;
      }
      if (made) {
        for (size_t i = 0; i < outputs.made.size(); ++i) plhs[i] = outputs.made[i];
        outputs.kept = true;
        return;
      }
      outcome = bridge::Outcome{bridge::Ending::HostError, "Out of memory.", nullptr, {}, ""};
    }
    message = outcome.ending == bridge::Ending::CommandError ? outcome.message
                                                             : command + ": " + outcome.message;
    if (outcome.ending == bridge::Ending::CommandError && !outcome.identifier.empty())
      id = outcome.identifier;
    if (bridge::isOutOfMemory(outcome)) id = "Octave:bad-alloc";
  }
  // Every array of the embedded host is gone before the error unwinds.
  raise(id, message);
}
