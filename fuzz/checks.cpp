// The checks of one call's outcome:
//  - a normal return leaves one well-formed result of the command's shape
//    (dense: class, shape and allocation; sparse: column starts ascending
//    from 0 to the stored count within the capacity, row indices in range
//    and ascending in every column);
//  - otherwise the call ends in the command's own error; a host error other
//    than "Out of memory." means the command passed the host bad operands;
//  - the inputs are unchanged, and no array but the result is left alive.
// Any breach aborts with a description of the call.
#include <math.h>
#include <stdio.h>
#include <stdlib.h>

#include "fuzz/fuzz.h"

namespace fuzz {

namespace {

using subhost::ClassId;

// Suffix for a call's description. Double gives an empty one, so only arguments of another class
// are marked, and a value outside the enum falls through to "?".
std::string className(ClassId c) {
  switch (c) {
    case ClassId::Double:
      return "";
    case ClassId::Single:
      return ":single";
    case ClassId::Int32:
      return ":int32";
    case ClassId::Logical:
      return ":logical";
    case ClassId::Char:
      return ":char";
    case ClassId::Cell:
      return ":cell";
    case ClassId::Struct:
      return ":struct";
    case ClassId::Function:
      return ":function";
  }
  return "?";
}

// Seventeen significant digits are enough to read back the same double, so a printed call can be
// rebuilt exactly. NaN and the infinities are spelled out first because printf would write them in
// its own form.
std::string number(double d) {
  char text[40];
  if (isnan(d)) return "NaN";
  if (isinf(d)) return d > 0 ? "Inf" : "-Inf";
  snprintf(text, sizeof text, "%.17g", d);
  return text;
}

}  // namespace

// One line in the form name, outputs asked for, bar, arguments: a 1x2 dense argument holding 3 and
// 4 passed to jprod with one output gives "jprod 1 | F1x2[3,4]". Sparse arguments (S) list
// row,column,value triplets counted from 1. Their index arrays are collected in raw, counted from
// 0, and follow on lines of their own.
std::string describeCall(const char* command, const Call& call) {
  std::string s = std::string(command) + " " + std::to_string(call.nlhs) + " |";
  std::string raw;
  for (size_t i = 0; i < call.args.size(); ++i) {
    const Arg& a = call.args[i];
    s += " ";
    s += a.sparse ? "S" : "F";
    s += std::to_string(a.m) + "x" + std::to_string(a.n);
    if (a.sparse) {
      s += "{";
      // The column starts index ir and pr here, so an argument marked badStarts gets no triplets;
      // its starts and row indices still appear in the raw lists.
      for (size_t c = 0; c < a.n && !a.badStarts; ++c)
        for (mwIndex p = a.jc[c]; p < a.jc[c + 1]; ++p) {
          if (s.back() != '{') s += ";";
          s += std::to_string((int64_t)a.ir[(size_t)p] + 1) + "," + std::to_string(c + 1) + "," +
               number(a.pr[(size_t)p]);
        }
      s += "}";
      raw += "\n  arg " + std::to_string(i + 1) + " jc:";
      for (mwIndex j : a.jc) raw += " " + std::to_string(j);
      raw += "\n  arg " + std::to_string(i + 1) + " ir:";
      for (mwIndex r : a.ir) raw += " " + std::to_string(r);
    } else if (!a.values.empty()) {
      s += "[";
      for (size_t k = 0; k < a.values.size(); ++k) s += (k ? "," : "") + number(a.values[k]);
      s += "]";
    }
    s += className(a.cls);
    if (a.complex) s += ":complex";
  }
  return s + raw;
}

namespace {

// Set at the start of runAndCheck and read by fail and checkResult, so only one call can be under
// check at a time.
const CommandEntry* entry = nullptr;  // of the call being checked

// Ends the process, so the checks after a failed one may rely on what it tested, and nothing needs
// releasing first.
[[noreturn]] void fail(const Call& call, const std::string& what) {
  fprintf(stderr, "\n*** %s: %s\n  call: %s\n", entry->name, what.c_str(),
          describeCall(entry->name, call).c_str());
  abort();
}

// Everything a command could change in an input.
std::vector<uint8_t> snapshot(const mxArray* a) {
  std::vector<uint8_t> s;
  auto add = [&s](const void* p, size_t bytes) {
    if (p && bytes) s.insert(s.end(), (const uint8_t*)p, (const uint8_t*)p + bytes);
  };
  // The shape goes in ahead of the data, so a 2x3 input turned into 3x2 with the same values still
  // compares as changed.
  size_t m = mxGetM(a), n = mxGetN(a);
  add(&m, sizeof m);
  add(&n, sizeof n);
  if (mxIsSparse(a)) {
    const mwIndex* jc = mxGetJc(a);
    add(jc, (n + 1) * sizeof(mwIndex));
    // Only the jc[n] stored entries are copied; spare room behind them is not compared.
    add(mxGetIr(a), (size_t)jc[n] * sizeof(mwIndex));
    add(mxGetPr(a), (size_t)jc[n] * mxGetElementSize(a));
  } else {
    add(mxGetPr(a), m * n * mxGetElementSize(a));
  }
  return s;
}

// A well-formed real double result, of the command's shape where known.
void checkResult(const Call& call, const std::vector<const mxArray*>& args, const mxArray* r) {
  if (subhost::classOf(r) != ClassId::Double || mxIsComplex(r))
    fail(call, "result is not a real double array");
  const bool sparse = mxIsSparse(r);
  // Commands without a shape function get only the general checks below.
  if (entry->shape) {
    Expected e = entry->shape(args);
    if ((int64_t)mxGetM(r) != e.m || (int64_t)mxGetN(r) != e.n)
      fail(call, "result is " + std::to_string(mxGetM(r)) + "x" + std::to_string(mxGetN(r)) +
                     ", expected " + std::to_string(e.m) + "x" + std::to_string(e.n));
    if (sparse != e.sparse) fail(call, e.sparse ? "result is not sparse" : "result is sparse");
  }
  // The host reports bytes, while the tests below count doubles.
  size_t capacity = subhost::valueCapacity(r) / sizeof(double);
  size_t m = mxGetM(r), n = mxGetN(r);
  if (!sparse) {
    // Dividing avoids an overflow of m * n. With room for 6 values and m = 4, 6 / 4 is 1, so n = 2
    // fails, as 8 values would not fit.
    if (m != 0 && n > capacity / m) fail(call, "result shape exceeds its allocation");
    return;
  }
  const mwIndex* jc = mxGetJc(r);
  const mwIndex* ir = mxGetIr(r);
  // The starts must be proved first: from 0, never descending and ending within the capacity, they
  // keep every p in the last loop inside the allocation.
  if (jc[0] != 0) fail(call, "result column starts do not begin at 0");
  for (size_t c = 0; c < n; ++c)
    if (jc[c + 1] < jc[c])
      fail(call, "result column starts descend at column " + std::to_string(c));
  if ((size_t)jc[n] > capacity)
    fail(call, "result stores " + std::to_string(jc[n]) + " entries with room for " +
                   std::to_string(capacity));
  for (size_t c = 0; c < n; ++c)
    for (mwIndex p = jc[c]; p < jc[c + 1]; ++p) {
      if (ir[p] < 0 || (size_t)ir[p] >= m)
        fail(call, "result row index " + std::to_string(ir[p]) + " out of range in column " +
                       std::to_string(c));
      // Equal neighbours fail too, so a row may occur once in a column. The first entry of a
      // column has no predecessor to compare with.
      if (p > jc[c] && ir[p] <= ir[p - 1])
        fail(call, "result row indices not ascending in column " + std::to_string(c));
    }
}

const char* endingName(subhost::Ending e) {
  switch (e) {
    case subhost::Ending::Returned:
      return "returned";
    case subhost::Ending::CommandError:
      return "command error";
    case subhost::Ending::HostError:
      return "host error";
    case subhost::Ending::Interrupted:
      return "interrupted";
  }
  return "?";
}

bool startsWith(const std::string& s, const std::string& prefix) {
  // A string shorter than the prefix compares unequal, so it needs no length test.
  return s.compare(0, prefix.size(), prefix) == 0;
}

}  // namespace

// Builds the inputs, records their bytes and the live array count, runs the command, then compares
// both before judging how it ended. The leak and input checks therefore apply to errors as well as
// normal returns.
void runAndCheck(const CommandEntry& e, const subhost::Command& command, const Call& call,
                 bool describe) {
  entry = &e;
  std::vector<const mxArray*> args;
  try {
    for (const Arg& a : call.args) args.push_back(make(a));
  } catch (const std::exception&) {
    // Inputs built before the failing one are released here, and the command is not run.
    for (const mxArray* a : args) subhost::destroy(const_cast<mxArray*>(a));
    return;  // an input the host cannot hold
  }
  std::vector<std::vector<uint8_t>> before;
  for (const mxArray* a : args) before.push_back(snapshot(a));
  // Counted after the inputs are made, so a difference afterwards comes from the call alone.
  int64_t liveBefore = subhost::memoryStats().liveArrays;

  // Printed before the call, so the description is already out if the command crashes.
  if (describe) fprintf(stderr, "%s\n", describeCall(entry->name, call).c_str());
  subhost::Outcome out = subhost::call(command, call.nlhs, args);
  if (describe)
    fprintf(stderr, "  -> %s%s%s\n", endingName(out.ending), out.message.empty() ? "" : ": ",
            out.message.c_str());

  int64_t liveAfter = subhost::memoryStats().liveArrays;
  if (liveAfter != liveBefore + (out.result ? 1 : 0))
    fail(call, "arrays alive after the call: " + std::to_string(liveAfter - liveBefore) +
                   (out.result ? " besides the inputs, with the result" : " besides the inputs"));
  for (size_t i = 0; i < args.size(); ++i)
    if (snapshot(args[i]) != before[i]) fail(call, "input " + std::to_string(i + 1) + " changed");

  const std::string name = entry->name;
  switch (out.ending) {
    case subhost::Ending::Returned:
      if (!out.result) fail(call, "returned without a result");
      // Returning with a wrong number of inputs is a breach, since the command should have raised
      // an error. This also comes before checkResult because the shape functions read the first
      // argument. A command without a row has -1 here, which skips the test.
      if (entry->inputs >= 0 && ((int)args.size() < entry->inputs ||
                                 (int)args.size() > entry->inputs + entry->optionalInputs))
        fail(call, "returned for " + std::to_string(args.size()) + " inputs");
      if (entry->minOutputs >= 0 &&
          (call.nlhs < entry->minOutputs || call.nlhs > entry->maxOutputs))
        fail(call, "returned for " + std::to_string(call.nlhs) + " requested outputs");
      checkResult(call, args, out.result);
      subhost::destroy(out.result);
      break;
    case subhost::Ending::CommandError:
      // For jprod the message has to begin with "jprod: " or "jprod requires ".
      if (!startsWith(out.message, name + ": ") && !startsWith(out.message, name + " requires "))
        fail(call, "error message not in the command's form: " + out.message);
      break;
    case subhost::Ending::HostError:
      if (out.message != "Out of memory.") fail(call, "host error: " + out.message);
      break;
    case subhost::Ending::Interrupted:
      fail(call, "interrupted without an interrupt poll");
      break;
  }
  for (const mxArray* a : args) subhost::destroy(const_cast<mxArray*>(a));
  // The count must be zero, not merely back at its earlier value, so no array may be alive when
  // this function is entered.
  if (subhost::memoryStats().liveArrays != 0) fail(call, "arrays left after cleaning up");
}

}  // namespace fuzz
