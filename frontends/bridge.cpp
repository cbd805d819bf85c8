// The bridge on the substitute host's side: compiled, like the plug-in,
// against the embedded host (SUBHOST_EMBEDDED, SUBHOST_INDEX64), with
// CK_COMMAND the module's command.
#include "frontends/bridge.h"

#include <string.h>

#include <vector>

#include "subhost/subhost.h"

#if !defined(SUBHOST_EMBEDDED) || !defined(SUBHOST_INDEX64) || !defined(CK_COMMAND)
#error "the bridge is built for an embedded host with 64-bit indices and a command name"
#endif

// The second macro lets its argument expand before # quotes it. With CK_COMMAND defined as
// congquot, CK_STRINGIFY(CK_COMMAND) gives "congquot", while CK_STRINGIFY2(CK_COMMAND) would give
// "CK_COMMAND".
#define CK_STRINGIFY2(x) #x
#define CK_STRINGIFY(x) CK_STRINGIFY2(x)

// The index pointers of viewSparse, columnStarts, rowIndices and handOver are cast between int64_t
// and mwIndex without conversion, which needs equal widths.
static_assert(sizeof(mwIndex) == sizeof(int64_t), "64-bit sparse indices");

namespace bridge {
namespace {

// An Array pointer is an mxArray pointer under another type, so these casts copy nothing and leave
// ownership as it was; null stays null.
inline mxArray* host(Array* a) { return reinterpret_cast<mxArray*>(a); }
inline const mxArray* host(const Array* a) { return reinterpret_cast<const mxArray*>(a); }
inline Array* bridged(mxArray* a) { return reinterpret_cast<Array*>(a); }

}  // namespace

Array* viewDense(size_t m, size_t n, const double* values, bool complex) {
  return bridged(subhost::borrowDense(subhost::ClassId::Double, m, n, values, complex));
}

Array* viewSparse(size_t m, size_t n, const int64_t* jc, const int64_t* ir, const double* values,
                  bool complex) {
  return bridged(subhost::borrowSparse(subhost::ClassId::Double, m, n, (const mwIndex*)jc,
                                       (const mwIndex*)ir, values, complex));
}

Array* makeOther(subhost::ClassId cls, size_t m, size_t n, bool complex) {
  return bridged(subhost::makeNumeric(cls, m, n, complex));
}

Array* makeOtherSparse(subhost::ClassId cls, size_t m, size_t n, const int64_t* jc,
                       const int64_t* ir, const bool* logicals) {
  // The last column start is the stored count, so jc must hold n + 1 entries even when n is 0.
  const size_t stored = (size_t)jc[n];
  std::vector<mwIndex> starts(jc, jc + n + 1), rows(ir, ir + stored);
  // Without logicals the pattern is still kept in full, with each stored value an explicit 0.0.
  // The values are passed as doubles whatever cls is.
  std::vector<double> values(stored, 0.0);
  if (logicals)
    for (size_t k = 0; k < stored; ++k) values[k] = logicals[k] ? 1.0 : 0.0;
  return bridged(subhost::makeSparse(m, n, starts, rows, values, cls));
}

void* otherValues(Array* a) { return mxGetData(host(a)); }

Array* makeLogicals(size_t m, size_t n) {
  return bridged(subhost::makeNumeric(subhost::ClassId::Logical, m, n, false));
}

bool* logicalValues(Array* a) { return mxGetLogicals(host(a)); }

Array* makeChars(size_t m, size_t n) {
  return bridged(subhost::makeNumeric(subhost::ClassId::Char, m, n, false));
}

uint16_t* charUnits(Array* a) { return (uint16_t*)mxGetData(host(a)); }

Array* makeStruct(size_t m, size_t n, const std::vector<std::string>& names) {
  return bridged(subhost::makeStruct(m, n, names));
}

void setField(Array* s, size_t index, int field, Array* value) {
  try {
    mxSetFieldByNumber(host(s), (mwIndex)index, field, host(value));
  } catch (...) {
    // The caller gives value up on both paths and must not destroy it after a throw; s remains the
    // caller's to destroy.
    destroy(value);
    throw;
  }
}

void destroy(Array* a) {
  // Null is accepted because an output slot the command left unset is null in Outcome::results.
  if (a) subhost::destroy(host(a));
}

Outcome call(int nlhs, int nrhs, Array* const* args) {
  // Built on the first call and reused by later ones.
  static const subhost::Command command =
      subhost::linkedCommand(CK_STRINGIFY(CK_COMMAND), mexFunction);
  // Starting as a host error with a null result keeps the outcome well defined if an exception
  // cuts the steps below short.
  Outcome outcome{Ending::HostError, std::string(), nullptr, {}, std::string()};
  try {
    subhost::Outcome o = subhost::call(command, nlhs, nrhs, (const mxArray* const*)args);
    outcome.message = o.message;
    outcome.identifier = o.identifier;
    // Nothing throws once the results are the caller's.
    outcome.results.reserve(o.results.size());
    for (mxArray* r : o.results) outcome.results.push_back(bridged(r));
    outcome.result = bridged(o.result);
    // The two enums are matched by name, so neither depends on the other's numeric order.
    switch (o.ending) {
      case subhost::Ending::Returned:
        outcome.ending = Ending::Returned;
        break;
      case subhost::Ending::CommandError:
        outcome.ending = Ending::CommandError;
        break;
      case subhost::Ending::HostError:
        outcome.ending = Ending::HostError;
        break;
      case subhost::Ending::Interrupted:
        outcome.ending = Ending::Interrupted;
        break;
    }
  } catch (...) {
    outcome.ending = Ending::HostError;
    // isOutOfMemory compares against exactly this text, and the gateway picks its error identifier
    // by that test, so the wording must change in both places together.
    outcome.message = "Out of memory.";
  }
  return outcome;
}

subhost::ClassId classOf(const Array* a) { return subhost::classOf(host(a)); }
bool isSparse(const Array* a) { return mxIsSparse(host(a)); }
size_t rows(const Array* a) { return mxGetM(host(a)); }
size_t columns(const Array* a) { return mxGetN(host(a)); }
const double* values(const Array* a) { return mxGetPr(host(a)); }
const void* data(const Array* a) { return mxGetData(host(a)); }
int fieldCount(const Array* a) { return mxGetNumberOfFields(host(a)); }
const char* fieldName(const Array* a, int field) { return mxGetFieldNameByNumber(host(a), field); }
Array* field(const Array* a, size_t index, int field) {
  return bridged(mxGetFieldByNumber(host(a), (mwIndex)index, field));
}
const int64_t* columnStarts(const Array* a) { return (const int64_t*)mxGetJc(host(a)); }
const int64_t* rowIndices(const Array* a) { return (const int64_t*)mxGetIr(host(a)); }
// The capacity comes in bytes: 80 bytes are room for 10 doubles. It can exceed the stored count
// jc[n].
size_t storedCapacity(const Array* a) { return subhost::valueCapacity(host(a)) / sizeof(double); }

bool handOver(Array* a, double** values, int64_t** ir, int64_t** jc) {
  // The block pointers are written straight into the caller's variables, the index ones through
  // the same cast as above.
  return subhost::handOver(host(a), values, (mwIndex**)ir, (mwIndex**)jc);
}

void setInterruptPoll(bool (*poll)()) { subhost::setInterruptPoll(poll); }

void setPrint(void (*print)(const char* text, size_t length)) { subhost::setPrintSink(print); }

// This is the same string under which call registers the command.
const char* commandName() { return CK_STRINGIFY(CK_COMMAND); }

}  // namespace bridge
