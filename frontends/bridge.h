// Neutral interface between a real host's front end and the substitute host
// embedded with one plug-in in the same module. It names no MEX type, so a
// front end includes it beside its host's own headers (oct.h, mex.h), which
// clash with the substitute host's declarations.
#ifndef CONEKERNELS_FRONTENDS_BRIDGE_H
#define CONEKERNELS_FRONTENDS_BRIDGE_H

#include <stddef.h>
#include <stdint.h>

#include <string>
#include <vector>

#include "subhost/class_id.h"

namespace bridge {

struct Array;  // an array of the embedded host

// Views of the real host's memory, which must outlive the call. Sparse
// index arrays are 64-bit, the real hosts' own width. A complex array is
// given by its real parts.
Array* viewDense(size_t m, size_t n, const double* values, bool complex);
Array* viewSparse(size_t m, size_t n, const int64_t* jc, const int64_t* ir, const double* values,
                  bool complex);
// An array of another class, zero-filled (otherValues writes its values); a
// sparse one (logical) takes a copy of the given pattern, and of the stored
// values where they are given.
Array* makeOther(subhost::ClassId cls, size_t m, size_t n, bool complex);
Array* makeOtherSparse(subhost::ClassId cls, size_t m, size_t n, const int64_t* jc,
                       const int64_t* ir, const bool* logicals = nullptr);
// The values of an array of makeOther, single or integer, which the caller
// writes (float or int32_t; the real parts of a complex one).
void* otherValues(Array* a);
// Logical and char arrays whose values the caller writes (false and 0 until
// then): a logical is a bool, a character one 16-bit code unit.
Array* makeLogicals(size_t m, size_t n);
bool* logicalValues(Array* a);
Array* makeChars(size_t m, size_t n);
uint16_t* charUnits(Array* a);
// A struct with the given fields, all unset, and the setting of one field
// of element index (column-major, from 0): the struct takes value over (it
// is destroyed should that fail).
Array* makeStruct(size_t m, size_t n, const std::vector<std::string>& names);
void setField(Array* s, size_t index, int field, Array* value);
void destroy(Array* a);

enum class Ending { Returned, CommandError, HostError, Interrupted };

struct Outcome {
  Ending ending;
  std::string message;  // the error text as the command or host gave it
  Array* result;        // the caller destroys it; null unless returned
  // Every output slot (null where the command set none; results[0] is
  // result), each destroyed by the caller.
  std::vector<Array*> results;
  std::string identifier;  // the command's own error identifier, or empty
};

// Runs the module's plug-in on nrhs arguments. Nothing is thrown.
Outcome call(int nlhs, int nrhs, Array* const* args);

// Whether the call ended in the host's out-of-memory error, which real
// hosts raise with an identifier of their own.
inline bool isOutOfMemory(const Outcome& o) {
  return o.ending == Ending::HostError && o.message == "Out of memory.";
}

// A result's class, shape and data: dense values in column-major order, or
// the compressed-column arrays of a sparse one (stored entries: jc[n]; room
// for storedCapacity). values() reads double arrays, data() those of any
// class with values (single: float, int32: int32_t, logical: bool, char:
// 16-bit code units).
subhost::ClassId classOf(const Array* a);
bool isSparse(const Array* a);
size_t rows(const Array* a);
size_t columns(const Array* a);
const double* values(const Array* a);
const void* data(const Array* a);
// A struct's fields; field() is null for one left unset. The struct owns
// them (handOver of a field takes it out of the struct).
int fieldCount(const Array* a);
const char* fieldName(const Array* a, int field);
Array* field(const Array* a, size_t index, int field);
const int64_t* columnStarts(const Array* a);
const int64_t* rowIndices(const Array* a);
size_t storedCapacity(const Array* a);

// Hands a result's blocks to the caller, who frees each with operator
// delete, and destroys the result: values (8 * m * n bytes, or for a sparse
// result values and row indices of 8 * storedCapacity bytes and column
// starts of 8 * (n + 1)). False, with nothing changed, when the result's
// blocks are not of exactly those sizes; the caller then copies.
bool handOver(Array* a, double** values, int64_t** ir, int64_t** jc);

// Called between host operations; returning true abandons the call with
// Ending::Interrupted.
void setInterruptPoll(bool (*poll)());

// Where the plug-in's mexPrintf text goes, as it prints it; null for stdout.
void setPrint(void (*print)(const char* text, size_t length));

// The module's command name.
const char* commandName();

}  // namespace bridge

#endif
