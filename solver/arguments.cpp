/*
 * Turns the call's arguments A, b, c, K and opts into one Arguments record, or reports the first
 * one that does not fit through fail and returns false. readArguments leads: it tests A, copies b
 * and c into dense vectors, requires finite numbers, then has the cones and the options read, and
 * last tests the choices that depend on both. The input it fills points into A's own arrays and
 * into the vectors a.b and a.c, so A must stay alive and those vectors must not be resized while
 * it is in use.
 */
#include "solver/arguments.h"

#include <math.h>
#include <stdio.h>
#include <string.h>

#include "host/views.h"
#include "solver/dual.h"

namespace conesolver {

// The complaint goes in as a value of the format, so a percent sign in it, say from an option's
// name, is printed as it stands. An identifier longer than 127 characters is cut off.
void fail(const std::string& caller, const char* kind, const char* complaint) {
  char id[128];
  snprintf(id, sizeof id, "conekernels:%s:%s", caller.c_str(), kind);
  mexErrMsgIdAndTxt(id, "%s: %s", caller.c_str(), complaint);
}

namespace {

bool isEmpty(const mxArray* v) { return mxGetNumberOfElements(v) == 0; }

// A scalar counts as a vector, and so do 0-by-1 and 1-by-0; 0-by-0 does not.
bool isVector(const mxArray* v) {
  return mxGetNumberOfDimensions(v) == 2 && (mxGetM(v) == 1 || mxGetN(v) == 1);
}

// The values of a real numeric array as doubles (its class's values
// converted); false for another kind.
bool numericValues(const mxArray* v, std::vector<double>& out) {
  // Logical and char arrays are not numeric and are refused here. On this path out keeps what it
  // held before, so callers must look at the result before they use the values.
  if (!mxIsNumeric(v) || mxIsComplex(v) || mxIsSparse(v)) return false;
  const size_t count = mxGetNumberOfElements(v);
  out.resize(count);
  const void* d = mxGetData(v);
  for (size_t i = 0; i < count; ++i) {
    switch (mxGetClassID(v)) {
      case mxDOUBLE_CLASS:
        out[i] = ((const double*)d)[i];
        break;
      case mxSINGLE_CLASS:
        out[i] = ((const float*)d)[i];
        break;
      case mxINT8_CLASS:
        out[i] = ((const int8_t*)d)[i];
        break;
      case mxUINT8_CLASS:
        out[i] = ((const uint8_t*)d)[i];
        break;
      case mxINT16_CLASS:
        out[i] = ((const int16_t*)d)[i];
        break;
      case mxUINT16_CLASS:
        out[i] = ((const uint16_t*)d)[i];
        break;
      case mxINT32_CLASS:
        out[i] = ((const int32_t*)d)[i];
        break;
      case mxUINT32_CLASS:
        out[i] = ((const uint32_t*)d)[i];
        break;
      case mxINT64_CLASS:
        out[i] = (double)((const int64_t*)d)[i];
        break;
      case mxUINT64_CLASS:
        out[i] = (double)((const uint64_t*)d)[i];
        break;
      default:
        return false;
    }
  }
  return true;
}

// The upper bound lies just below 2^53, so an accepted value is an exact integer and its cast to
// int64_t cannot overflow. NaN and the infinities fail the first test.
bool wholeAtLeast(double v, double least) {
  return isfinite(v) && v >= least && v == floor(v) && v < 9.0e15;
}

// A real double vector of the given length, dense or sparse, copied.
bool doubleVector(const mxArray* v, int64_t length, std::vector<double>& out) {
  if (!mxIsDouble(v) || mxIsComplex(v) || !isVector(v) ||
      (int64_t)mxGetNumberOfElements(v) != length)
    return false;
  // The zeros stand for the positions that a sparse vector does not store.
  out.assign((size_t)length, 0);
  const double* pr = mxGetPr(v);
  // This must come before the scatter below, which uses the row indices as positions to write in
  // out.
  if (mxIsSparse(v) && !wellFormedPattern(sparseView(v))) return false;
  if (!mxIsSparse(v)) {
    if (length > 0) memcpy(out.data(), pr, (size_t)length * sizeof(double));
    return true;
  }
  // a row's columns or a column's rows: the position is the row index plus
  // the column's number times the rows
  const mwIndex* jc = mxGetJc(v);
  const mwIndex* ir = mxGetIr(v);
  const int64_t rows = (int64_t)mxGetM(v), cols = (int64_t)mxGetN(v);
  // Entry 3 (from zero) of a 1-by-5 row has j = 3, ir = 0 and rows = 1, giving 3; in a 5-by-1
  // column it has j = 0 and ir = 3, giving 3 again.
  for (int64_t j = 0; j < cols; ++j)
    for (int64_t e = (int64_t)jc[j]; e < (int64_t)jc[j + 1]; ++e)
      out[(size_t)((int64_t)ir[e] + j * rows)] = pr[e];
  return true;
}

bool allFinite(const double* d, int64_t count) {
  for (int64_t i = 0; i < count; ++i)
    if (!isfinite(d[i])) return false;
  return true;
}

// K's fields. False when one was reported.
bool readCones(const std::string& who, const mxArray* K, int64_t n, ConeSizes& k) {
  if (!mxIsStruct(K) || mxGetNumberOfElements(K) != 1) {
    fail(who, "cone", "K must be a struct with fields f, l, q, r and s.");
    return false;
  }
  static const char* const known[] = {"f", "l", "q", "r", "s"};
  for (int i = 0; i < mxGetNumberOfFields(K); ++i) {
    const char* name = mxGetFieldNameByNumber(K, i);
    bool ours = false;
    for (const char* k0 : known) ours = ours || strcmp(name, k0) == 0;
    const mxArray* v = mxGetFieldByNumber(K, 0, i);
    // A field of another name is tolerated when it is empty or holds only numeric zeros, since it
    // then adds no columns.
    if (ours || !v || isEmpty(v)) continue;
    std::vector<double> values;
    bool zero = numericValues(v, values);
    for (double d : values) zero = zero && d == 0;
    if (!zero) {
      fail(who, "cone", "K may have only the fields f, l, q, r and s.");
      return false;
    }
  }
  // One buffer serves both lambdas below; a successful numericValues overwrites it.
  std::vector<double> values;
  auto count = [&](const char* name, int64_t& out) {
    const mxArray* v = mxGetField(K, 0, name);
    out = 0;
    if (!v || isEmpty(v)) return true;
    if (!numericValues(v, values) || values.size() != 1 || !wholeAtLeast(values[0], 0)) {
      char text[64];
      snprintf(text, sizeof text, "K.%s must be a nonnegative integer.", name);
      fail(who, "cone", text);
      return false;
    }
    out = (int64_t)values[0];
    return true;
  };
  // An absent or empty field means no cones of that kind. When numericValues refuses the field,
  // values may still hold an earlier field's numbers, but ok is already false and they are not
  // looked at.
  auto sizes = [&](const char* name, double least, const char* complaint,
                   std::vector<int64_t>& out) {
    const mxArray* v = mxGetField(K, 0, name);
    out.clear();
    if (!v || isEmpty(v)) return true;
    bool ok = numericValues(v, values) && isVector(v);
    for (double d : values) ok = ok && wholeAtLeast(d, least);
    if (!ok) {
      fail(who, "cone", complaint);
      return false;
    }
    for (double d : values) out.push_back((int64_t)d);
    return true;
  };
  if (!count("f", k.f) || !count("l", k.l)) return false;
  if (!sizes("q", 1, "K.q must be a vector of positive integers.", k.q)) return false;
  if (!sizes("r", 2, "K.r must be a vector of integers of at least 2.", k.r)) return false;
  if (!sizes("s", 1, "K.s must be a vector of positive integers.", k.s)) return false;
  // the sum, saturated past n so that no square overflows
  int64_t total = k.f;
  // Once the total has passed n, the next add makes it n + 1 and it stays there, so later sizes
  // cannot bring it back to n.
  auto add = [&](int64_t v) { total = total > n || v > n ? n + 1 : total + v; };
  add(k.l);
  for (int64_t q : k.q) add(q);
  for (int64_t q : k.r) add(q);
  // A block of order q takes q * q columns: with n = 10, K.f = 1 and K.s = 3 give 1 + 9 = 10 and
  // fit.
  for (int64_t q : k.s) add(q > n ? n + 1 : q * q);
  if (total != n) {
    fail(who, "cone", "K.f + K.l + sum(K.q) + sum(K.r) + sum(K.s.^2) must equal size(A, 2).");
    return false;
  }
  return true;
}

// A char option's text, or empty when it is not a row of chars.
std::string text(const mxArray* v) {
  // An empty result matches none of the names readOptions compares with, so the option is then
  // refused.
  if (!mxIsChar(v) || mxGetM(v) > 1) return std::string();
  char* s = mxArrayToString(v);
  std::string t = s ? s : "";
  mxFree(s);
  return t;
}

// Options that are not given keep the values a.settings came in with; absent or empty opts changes
// nothing.
bool readOptions(const std::string& who, const mxArray* opts, Arguments& a) {
  Settings& st = a.settings;
  if (!opts || isEmpty(opts)) return true;
  if (!mxIsStruct(opts) || mxGetNumberOfElements(opts) != 1) {
    fail(who, "option", "opts must be a struct.");
    return false;
  }
  std::vector<double> d;
  for (int i = 0; i < mxGetNumberOfFields(opts); ++i) {
    const std::string name = mxGetFieldNameByNumber(opts, i);
    const mxArray* v = mxGetFieldByNumber(opts, 0, i);
    const OptionInfo* info = nullptr;
    // The table decides which names are known and supplies the end of the complaint. A new entry
    // also needs a branch below, because ok starts out true and a name without a branch would be
    // accepted with no effect.
    for (int k = 0; k < kOptionCount; ++k)
      if (name == kOptions[k].name) info = &kOptions[k];
    if (!info) {
      const std::string complaint = "unknown option '" + name + "'.";
      fail(who, "option", complaint.c_str());
      return false;
    }
    const bool scalar = v && numericValues(v, d) && d.size() == 1;
    const double x = scalar ? d[0] : NAN;
    bool ok = true;
    if (name == "tol" || name == "tol_inaccurate") {
      ok = scalar && x > 0 && x < 1;
      if (ok) (name == "tol" ? st.tol : st.tolInaccurate) = x;
    } else if (name == "maxit") {
      ok = scalar && wholeAtLeast(x, 0) && x < 1e9;
      if (ok) st.maxit = (int64_t)x;
    } else if (name == "maxtime") {
      // Infinity passes this test; NaN does not.
      ok = scalar && x > 0;
      if (ok) st.maxtime = x;
    } else if (name == "threads") {
      ok = scalar && wholeAtLeast(x, 0) && x <= 1024;
      if (ok) st.threads = (int64_t)x;
    } else if (name == "verbose") {
      // numericValues refuses logicals, so true and false are read separately here, beside the
      // numbers 0 and 1.
      const bool logical = v && mxIsLogical(v) && mxGetNumberOfElements(v) == 1;
      const double t = logical ? (double)mxGetLogicals(v)[0] : x;
      ok = (logical || scalar) && (t == 0 || t == 1);
      if (ok) st.verbose = t == 1;
    } else if (name == "path") {
      const std::string p = text(v);
      ok = p == "auto" || p == "dense" || p == "sparse" || p == "kkt" || p == "socpdense";
      // "kkt" and "socpdense" select the same path as "dense".
      if (ok) st.path = p == "auto" ? Path::Auto : p == "sparse" ? Path::Sparse : Path::Dense;
    } else if (name == "normal") {
      const std::string p = text(v);
      ok = p == "auto" || p == "primal" || p == "dual";
      if (ok)
        st.normal = p == "auto"     ? Settings::Normal::Auto
                    : p == "primal" ? Settings::Normal::Primal
                                    : Settings::Normal::Dual;
    }
    if (!ok) {
      const std::string complaint = "opts." + name + " must be " + info->takes;
      fail(who, "option", complaint.c_str());
      return false;
    }
  }
  // Done after the loop because the fields may come in either order. With tol = 1e-4 and
  // tol_inaccurate = 1e-6, the latter becomes 1e-4, so it is never the stricter of the two.
  if (st.tolInaccurate < st.tol) st.tolInaccurate = st.tol;
  return true;
}

}  // namespace

// prhs must hold at least four arguments, and a.caller must be set already, as the complaints use
// it.
bool readArguments(const mxArray* const* prhs, int nrhs, Arguments& a) {
  const std::string& who = a.caller;
  const mxArray* A = prhs[0];
  if (!mxIsDouble(A) || mxIsComplex(A) || mxGetNumberOfDimensions(A) != 2) {
    fail(who, "data", "A must be a real matrix.");
    return false;
  }
  const int64_t m = (int64_t)mxGetM(A), n = (int64_t)mxGetN(A);
  if (m < 1 || n < 1) {
    fail(who, "data", "A must have at least one row and one column.");
    return false;
  }
  // arrays from elsewhere than a real host may be malformed
  if (mxIsSparse(A) && !wellFormedPattern(sparseView(A))) {
    fail(who, "data", "A has an invalid sparse pattern.");
    return false;
  }
  if (!doubleVector(prhs[1], m, a.b)) {
    fail(who, "data", "b must be a real vector of length size(A, 1).");
    return false;
  }
  if (!doubleVector(prhs[2], n, a.c)) {
    fail(who, "data", "c must be a real vector of length size(A, 2).");
    return false;
  }
  Input& in = a.input;
  in.m = m;
  in.n = n;
  in.values = mxGetPr(A);
  // A null jc marks a dense A. The index arrays are passed untyped, with indexBytes giving the
  // width of their elements.
  in.jc = mxIsSparse(A) ? (const void*)mxGetJc(A) : nullptr;
  in.ir = mxIsSparse(A) ? (const void*)mxGetIr(A) : nullptr;
  in.indexBytes = (int)sizeof(mwIndex);
  // Only stored entries have values to test: the last column pointer counts them for sparse A,
  // while dense A has all m * n.
  const int64_t stored = mxIsSparse(A) ? (int64_t)mxGetJc(A)[n] : m * n;
  if (!allFinite(in.values, stored) || !allFinite(a.b.data(), m) || !allFinite(a.c.data(), n)) {
    fail(who, "data", "A, b and c must be finite.");
    return false;
  }
  in.b = a.b.data();
  in.c = a.c.data();
  if (!readCones(who, prhs[3], n, a.sizes)) return false;
  if (!readOptions(who, nrhs > 4 ? prhs[4] : nullptr, a)) return false;
  // The tests from here on combine options with cone sizes, so both must have been read.
  if (a.settings.path == Path::Sparse && !a.sizes.s.empty()) {
    fail(who, "option", "opts.path 'sparse' does not take K.s; use 'auto' or 'dense'.");
    return false;
  }
  SlackForm form;
  // The form is built only to learn whether it exists and is dropped on return; slackForm runs
  // only when 'dual' was asked for.
  if (a.settings.normal == Settings::Normal::Dual && !slackForm(in, a.sizes, form)) {
    fail(who, "option",
         "opts.normal 'dual' needs each column after the free ones to have one nonzero, in a "
         "row of its own.");
    return false;
  }
  return true;
}

}  // namespace conesolver
