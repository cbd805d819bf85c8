// MEX gateway: the module's command as a MEX file that runs the unchanged
// plug-in in the embedded substitute host, for hosts without an oct-file
// interface (MATLAB). It uses only the documented MEX API of the real host:
// it views the arguments (real double input without a copy), copies the
// result into a new array of the real host, and raises the plug-in's error
// through the host's error function, so the message is shown as the plug-in
// gave it, once, with the identifier conekernels:<command>.
#include <string.h>

#include <string>
#include <vector>

#include "frontends/bridge.h"
#include "mex.h"
#include "subhost/portable.h"

namespace {

// Arrays of one call on the embedded host's side.
struct CallArrays {
  std::vector<bridge::Array*> args;
  bridge::Array* result = nullptr;
  ~CallArrays() { clear(); }
  void clear() {
    for (bridge::Array* a : args) bridge::destroy(a);
    args.clear();
    bridge::destroy(result);
    result = nullptr;
  }
};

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

bridge::Array* argument(const mxArray* a) {
  const size_t m = mxGetM(a), n = mxGetN(a);
  const bool complex = mxIsComplex(a);
  if (mxIsDouble(a) && mxIsSparse(a))
    return bridge::viewSparse(m, n, (const int64_t*)mxGetJc(a), (const int64_t*)mxGetIr(a),
                              mxGetPr(a), complex);
  if (mxIsDouble(a)) return bridge::viewDense(m, n, mxGetPr(a), complex);
  if (mxIsSparse(a))
    return bridge::makeOtherSparse(classOf(a), m, n, (const int64_t*)mxGetJc(a),
                                   (const int64_t*)mxGetIr(a));
  return bridge::makeOther(classOf(a), m, n, complex);
}

mxArray* resultArray(const bridge::Array* r) {
  const size_t m = bridge::rows(r), n = bridge::columns(r);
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
  {
    CallArrays arrays;
    bridge::Outcome outcome{bridge::Ending::HostError, "Out of memory.", nullptr};
    try {
      for (int i = 0; i < nrhs; ++i) arrays.args.push_back(argument(prhs[i]));
      outcome = bridge::call(nlhs, (int)arrays.args.size(), arrays.args.data());
    } catch (...) {
    }
    arrays.result = outcome.result;
    if (outcome.ending == bridge::Ending::Returned) {
      if (!arrays.result) return;
      // The host's array for the result is the one allocation here that can
      // fail; Octave raises that as an exception of its own with a message
      // of its own, which is taken here for the host's out-of-memory error.
      // (MATLAB ends the MEX file itself there; a null result is taken
      // alike.)
      mxArray* out = nullptr;
      try {
        out = resultArray(arrays.result);
      } catch (...) {
        out = nullptr;
      }
      if (out) {
        plhs[0] = out;
        return;
      }
      outcome = bridge::Outcome{bridge::Ending::HostError, "Out of memory.", nullptr};
    }
    message = outcome.ending == bridge::Ending::CommandError ? outcome.message
                                                             : command + ": " + outcome.message;
    if (bridge::isOutOfMemory(outcome)) id = "Octave:bad-alloc";
  }
  // Every array of the embedded host is gone before the error unwinds.
  raise(id, message);
}
