// The parts of the fuzz driver (fuzz_command.cpp), by responsibility:
//   bytes.cpp      the input bytes and the values drawn from them
//   arguments.cpp  arguments and their arrays in the substitute host
//   perturb.cpp    perturbations of a built call
//   commands.cpp   the builder of each command's ordinary call, and the
//                  shape of its result
//   checks.cpp     the checks of a call's outcome, and its description
//
// Structure is read from the front of the input: a zero byte, and so an
// empty input, picks the ordinary valid call. Perturbations of the built
// call (a wrong class, storage or shape, a broken pattern, a special value)
// are read from the back, so that mutating them leaves the call in place.
#ifndef CONEKERNELS_FUZZ_FUZZ_H
#define CONEKERNELS_FUZZ_FUZZ_H

#include <stddef.h>
#include <stdint.h>

#include <string>
#include <vector>

#include "subhost/subhost.h"

namespace fuzz {

// ---------------------------------------------------------------- bytes.cpp

struct Bytes {
  const uint8_t* data;
  size_t begin;
  size_t end;
  uint64_t state;  // bulk values once the bytes are used up

  Bytes(const uint8_t* d, size_t size) : data(d), begin(0), end(size), state(size * 0x9e37u + 1) {}

  uint8_t front() { return begin < end ? data[begin++] : 0; }
  uint8_t back() { return begin < end ? data[--end] : 0; }
  bool exhausted() const { return begin >= end; }
  uint64_t next();  // splitmix64
  // A byte of bulk content: from the input while it lasts, then generated.
  uint8_t bulk() { return exhausted() ? (uint8_t)(next() >> 56) : front(); }
};

// Values that break arithmetic or conversions.
double specialValue(uint8_t b);
// Mostly small integers and halves, sometimes a special value or any bits.
double bulkValue(Bytes& in);
// Block sizes as blk holds them: mostly 1 to 5, sometimes larger, zero,
// negative, fractional or not a usable size at all.
double blockEntry(uint8_t b);

// ------------------------------------------------------------ arguments.cpp

struct Arg {
  subhost::ClassId cls = subhost::ClassId::Double;
  bool complex = false;
  bool sparse = false;
  size_t m = 0;
  size_t n = 0;
  std::vector<double> values;  // dense: m*n values, column-major
  std::vector<mwIndex> jc;     // sparse: n + 1 column starts
  std::vector<mwIndex> ir;
  std::vector<double> pr;
  bool badStarts = false;  // jc out of order: not to be walked column by column
  // A struct (cls Struct, fieldNames not empty): these fields of its first
  // element, in this order.
  std::vector<std::string> fieldNames;
  std::vector<Arg> fields;
};

// A 1x1 struct of no fields yet, and a field added to it.
Arg structArg();
void addField(Arg& s, const std::string& name, const Arg& value);
// A real double scalar, a char row.
Arg scalar(double v);
Arg text(const std::string& t);

// Arguments are kept small enough to make quickly.
const size_t kMaxDense = (size_t)1 << 15;
const size_t kMaxStored = (size_t)1 << 12;
const size_t kMaxColumns = (size_t)1 << 16;

Arg dense(Bytes& in, size_t m, size_t n);
// Random pattern; fill is the share of positions kept, out of 4.
Arg sparseRandom(Bytes& in, size_t m, size_t n, int fill);
// Block-diagonal pattern of the given sizes; fill picks what is stored.
Arg sparseBlocks(Bytes& in, size_t n, const std::vector<int64_t>& sizes, uint8_t fill);
// An arbitrary small argument, dense or sparse, from the back.
Arg randomArg(Bytes& in);
// The argument as an array of the substitute host; the caller destroys it.
mxArray* make(const Arg& a);

struct Call {
  int nlhs = 1;
  std::vector<Arg> args;
  int blkIndex = -1;  // which argument is blk
};

// -------------------------------------------------------------- perturb.cpp

// One change of the call, read from the back of the input.
void perturb(Bytes& in, Call& call);

// ------------------------------------------------------------- commands.cpp

struct Expected {
  int64_t m;
  int64_t n;
  bool sparse;
};

typedef void (*Builder)(Bytes& in, Call& call);
typedef Expected (*Shape)(const std::vector<const mxArray*>& args);
// Checks every output of a call that returned; empty when they are right,
// else what is wrong.
typedef std::string (*OutputsCheck)(const std::vector<const mxArray*>& args,
                                    const std::vector<mxArray*>& results);

struct CommandEntry {
  const char* name;
  int inputs;      // -1: not known
  int minOutputs;  // outputs a successful call may request
  int maxOutputs;
  Builder build;
  Shape shape;             // null: not known
  int optionalInputs = 0;  // inputs a successful call may have beyond inputs
  OutputsCheck outputs = nullptr;
  // The input, counted from 0, that names the command in its messages
  // when it is a char row; -1 for none.
  int nameInput = -1;
};

// The entry of the named command; a command without one gets arbitrary
// arguments and only the checks that need no knowledge of it.
const CommandEntry& commandEntry(const char* name);

// --------------------------------------------------------------- checks.cpp

// The call in the case-table notation where it fits, with the raw arrays
// of every sparse argument.
std::string describeCall(const char* command, const Call& call);

// Runs the call once and checks its outcome; aborts with a description of
// the call on any breach.
void runAndCheck(const CommandEntry& entry, const subhost::Command& command, const Call& call,
                 bool describe);

}  // namespace fuzz

#endif
