// The substitute host's MEX operations other than host calls, and its
// caller side: building arguments, calling commands, memory figures and the
// plug-in loader.
#include "subhost/store.h"

#if defined(_WIN32)
#include "portable/windows_api.h"
#else
#include <dlfcn.h>
#endif

#include <stdarg.h>

#include <new>
#include <stdexcept>

using namespace subhost_store;

namespace {

// Memory freed to the C library in a call, beyond which it is asked to give
// its free memory back to the system when the call ends.
constexpr size_t kReturnAfter = (size_t)1 << 20;

// Formats into a stack buffer first and goes to the heap only when that is too short: 511
// characters fit beside the terminating 0, 512 need the second pass. The first vsnprintf uses up
// values, so the second reads the copy taken before it. A formatting failure gives an empty
// string.
std::string formatted(const char* format, va_list values) {
  char few[512];
  va_list again;
  va_copy(again, values);
  const int length = vsnprintf(few, sizeof few, format, values);
  if (length < 0) {
    va_end(again);
    return std::string();
  }
  if ((size_t)length < sizeof few) {
    va_end(again);
    return std::string(few, (size_t)length);
  }
  // One character more than the text, since vsnprintf also writes a terminating 0; the resize
  // below drops it again.
  std::string text((size_t)length + 1, '\0');
  vsnprintf(&text[0], text.size(), format, again);
  va_end(again);
  text.resize((size_t)length);
  return text;
}

// Whether element index (from 0) of a struct exists: within its shape and
// the slots it was made with (its shape may have changed since).
bool within(const mxArray* a, mwIndex index) {
  // The division needs a struct with at least one field. Callers check the field number against
  // the field count first, which rules out both a missing name list and a count of zero.
  const size_t fields = a->fieldNames->size();
  return (size_t)index < a->m * a->n && (size_t)index < a->capacity / fields;
}

// count characters of a char array as bytes, and a terminating 0.
void copyText(const mxArray* a, char* out, size_t count) {
  const uint16_t* units = (const uint16_t*)a->data;
  for (size_t i = 0; i < count; ++i) out[i] = units[i] < 256 ? (char)units[i] : '?';
  out[count] = '\0';
}

}  // namespace

extern "C" {

size_t mxGetM(const mxArray* a) { return a->m; }
size_t mxGetN(const mxArray* a) { return a->n; }
size_t mxGetNumberOfElements(const mxArray* a) { return a->m * a->n; }
bool mxIsSparse(const mxArray* a) { return a->sparse; }
bool mxIsDouble(const mxArray* a) { return a->cls == ClassId::Double; }
bool mxIsComplex(const mxArray* a) { return a->complex; }
// Like the classic host: the data pointer whatever the class (null for
// cells, structs and function handles), so a command that forgets a class
// test is caught by the sanitizers rather than hidden.
double* mxGetPr(const mxArray* a) { return (double*)mxGetData(a); }
void* mxGetData(const mxArray* a) {
  if (a->cls == ClassId::Cell || a->cls == ClassId::Struct || a->cls == ClassId::Function)
    return nullptr;
  return a->data;
}
mwIndex* mxGetIr(const mxArray* a) { return a->ir; }
mwIndex* mxGetJc(const mxArray* a) { return a->jc; }
size_t mxGetElementSize(const mxArray* a) { return a->elemSize; }

mxArray* mxCreateDoubleMatrix(mwSize m, mwSize n, mxComplexity c) {
  return newArray(ClassId::Double, m, n, false, c == mxCOMPLEX, 0);
}

mxArray* mxCreateUninitNumericMatrix(size_t m, size_t n, mxClassID cls, mxComplexity c) {
  ClassId id;
  switch (cls) {
    case mxDOUBLE_CLASS:
      id = ClassId::Double;
      break;
    case mxSINGLE_CLASS:
      id = ClassId::Single;
      break;
    case mxINT32_CLASS:
      id = ClassId::Int32;
      break;
    default:
      hostError("mxCreateUninitNumericMatrix: no such class in the substitute host.");
  }
  return newArray(id, m, n, false, c == mxCOMPLEX, 0, false);
}

mxArray* mxCreateSparse(mwSize m, mwSize n, mwSize nzmax, mxComplexity c) {
  return newArray(ClassId::Double, m, n, true, c == mxCOMPLEX, nzmax);
}

// Only the header's shape changes here; the data block and capacity stay as they are. That is why
// within tests the capacity as well as the shape, and why handOver compares the two.
void mxSetM(mxArray* a, mwSize m) { a->m = m; }
void mxSetN(mxArray* a, mwSize n) { a->n = n; }

void mxDestroyArray(mxArray* a) {
  if (a) release(a);
}

// A request is remembered: once the poll has answered true it is not asked again, and each later
// query in the same command answers true. call clears the flag before and after a command, and
// reports a command that returned normally after a request as interrupted.
bool mexInterruptRequested(void) {
  if (!host.inCommand) return false;
  if (!host.interrupted && host.poll && host.poll()) host.interrupted = true;
  return host.interrupted;
}

// Does not return: the exception unwinds the command's frames up to call, which turns it into the
// outcome. Outside a command no such handler is waiting, hence the fatal stop. Trailing newlines
// are dropped from the message.
void mexErrMsgTxt(const char* text) {
  if (!host.inCommand) fatal("mexErrMsgTxt outside a command");
  std::string message(text);
  while (!message.empty() && message.back() == '\n') message.pop_back();
  throw Abandon{subhost::Ending::CommandError, message, std::string()};
}

// As mexErrMsgTxt, but with a formatted message and an identifier; a null id becomes an empty one.
// The text is built before the throw, so the argument list is closed by then.
void mexErrMsgIdAndTxt(const char* id, const char* format, ...) {
  if (!host.inCommand) fatal("mexErrMsgIdAndTxt outside a command");
  va_list values;
  va_start(values, format);
  std::string message = formatted(format, values);
  va_end(values);
  while (!message.empty() && message.back() == '\n') message.pop_back();
  throw Abandon{subhost::Ending::CommandError, message, id ? id : ""};
}

int mexPrintf(const char* format, ...) {
  va_list values;
  va_start(values, format);
  const std::string text = formatted(format, values);
  va_end(values);
  // The sink gets the bytes with their length; with none set, stdout is flushed at once so that
  // the output appears in step with the command.
  if (host.print) {
    host.print(text.data(), text.size());
  } else {
    fwrite(text.data(), 1, text.size(), stdout);
    fflush(stdout);
  }
  return (int)text.size();
}

bool mxIsStruct(const mxArray* a) { return a->cls == ClassId::Struct; }
bool mxIsChar(const mxArray* a) { return a->cls == ClassId::Char; }
bool mxIsLogical(const mxArray* a) { return a->cls == ClassId::Logical; }
// Logical and char arrays do not count as numeric, though they hold numbers.
bool mxIsNumeric(const mxArray* a) {
  return a->cls == ClassId::Double || a->cls == ClassId::Single || a->cls == ClassId::Int32;
}
bool mxIsCell(const mxArray* a) { return a->cls == ClassId::Cell; }

mxClassID mxGetClassID(const mxArray* a) {
  switch (a->cls) {
    case ClassId::Double:
      return mxDOUBLE_CLASS;
    case ClassId::Single:
      return mxSINGLE_CLASS;
    case ClassId::Int32:
      return mxINT32_CLASS;
    case ClassId::Logical:
      return mxLOGICAL_CLASS;
    case ClassId::Char:
      return mxCHAR_CLASS;
    case ClassId::Cell:
      return mxCELL_CLASS;
    case ClassId::Struct:
      return mxSTRUCT_CLASS;
    case ClassId::Function:
      return mxFUNCTION_CLASS;
  }
  return mxUNKNOWN_CLASS;
}

double mxGetScalar(const mxArray* a) {
  // For a sparse array the count is that of stored entries, so the result is the first stored
  // value and not element (1,1): a 3 by 3 matrix holding only a 5 in its middle gives 5. An array
  // with nothing in it gives 0.
  const size_t count = a->sparse ? (size_t)a->jc[a->n] : a->m * a->n;
  if (count == 0 || !a->data) return 0.0;
  switch (a->cls) {
    case ClassId::Double:
      return ((const double*)a->data)[0];
    case ClassId::Single:
      return ((const float*)a->data)[0];
    case ClassId::Int32:
      return ((const int32_t*)a->data)[0];
    case ClassId::Logical:
      return ((const mxLogical*)a->data)[0] ? 1.0 : 0.0;
    case ClassId::Char:
      return ((const uint16_t*)a->data)[0];
    default:
      return 0.0;
  }
}

mxLogical* mxGetLogicals(const mxArray* a) {
  return a->cls == ClassId::Logical ? (mxLogical*)a->data : nullptr;
}

mwSize mxGetNumberOfDimensions(const mxArray*) { return 2; }

// The shape is copied into the header's own dims at each call, and the pointer leads there. After
// mxSetM or mxSetN the old contents stay until the next call refreshes them.
const mwSize* mxGetDimensions(const mxArray* a) {
  mxArray_tag* header = const_cast<mxArray_tag*>(a);
  header->dims[0] = a->m;
  header->dims[1] = a->n;
  return header->dims;
}

// Every name is checked and copied before the struct is made, so a bad name leaves no half-built
// array behind.
mxArray* mxCreateStructMatrix(mwSize m, mwSize n, int nfields, const char** names) {
  if (nfields < 0 || (nfields > 0 && !names)) hostError("mxCreateStructMatrix: no field names.");
  std::vector<std::string> list;
  try {
    for (int k = 0; k < nfields; ++k) {
      if (!names[k]) hostError("mxCreateStructMatrix: a field has no name.");
      list.emplace_back(names[k]);
    }
  } catch (const std::bad_alloc&) {
    hostError("Out of memory.");
  }
  return newStruct(m, n, list);
}

// Answers 0 for anything but a struct. The other field functions build on this: with a count of 0
// no field number is in range and no name is found.
int mxGetNumberOfFields(const mxArray* a) {
  return a->cls == ClassId::Struct && a->fieldNames ? (int)a->fieldNames->size() : 0;
}

const char* mxGetFieldNameByNumber(const mxArray* a, int field) {
  if (field < 0 || field >= mxGetNumberOfFields(a)) return nullptr;
  return (*a->fieldNames)[(size_t)field].c_str();
}

int mxGetFieldNumber(const mxArray* a, const char* name) {
  const int count = mxGetNumberOfFields(a);
  // A null name ends the loop at once and gives -1, as an unknown name does. The comparison is
  // exact, including case.
  for (int k = 0; name && k < count; ++k)
    if ((*a->fieldNames)[(size_t)k] == name) return k;
  return -1;
}

mxArray* mxGetFieldByNumber(const mxArray* a, mwIndex index, int field) {
  const int count = mxGetNumberOfFields(a);
  // The field test comes first because within divides by the field count. It also catches the -1
  // that mxGetField passes on for an unknown name, which so ends as null.
  if (field < 0 || field >= count || index < 0 || !within(a, index)) return nullptr;
  // The fields of one element lie together: with 3 fields, field 1 of element 2 is slot 2 * 3 + 1
  // = 7.
  return ((mxArray_tag**)a->data)[(size_t)index * (size_t)count + (size_t)field];
}

mxArray* mxGetField(const mxArray* a, mwIndex index, const char* name) {
  return mxGetFieldByNumber(a, index, mxGetFieldNumber(a, name));
}

// Unlike the getter, which answers null, a bad field or element is a host error here.
void mxSetFieldByNumber(mxArray* a, mwIndex index, int field, mxArray* value) {
  const int count = mxGetNumberOfFields(a);
  if (field < 0 || field >= count) hostError("mxSetField: no such field.");
  if (index < 0 || !within(a, index)) hostError("mxSetField: no such element.");
  adopt(a, (size_t)index * (size_t)count + (size_t)field, value);
}

void mxSetField(mxArray* a, mwIndex index, const char* name, mxArray* value) {
  const int field = mxGetFieldNumber(a, name);
  if (field < 0) hostError(std::string("mxSetField: no field ") + (name ? name : "") + ".");
  mxSetFieldByNumber(a, index, field, value);
}

mxArray* mxCreateString(const char* text) {
  const size_t length = text ? strlen(text) : 0;
  mxArray_tag* a = newArray(ClassId::Char, length > 0 ? 1 : 0, length, false, false, 0, false);
  uint16_t* units = (uint16_t*)a->data;
  // Going through unsigned char keeps bytes above 127 positive: byte 0xE9 becomes unit 233, where
  // a signed char would be extended to 65513.
  for (size_t i = 0; i < length; ++i) units[i] = (unsigned char)text[i];
  return a;
}

// Returns 0 only when the whole text was copied. A text too long is cut and still terminated:
// "hello" into 4 bytes leaves "hel" and returns 1. An array of another class leaves an empty
// string.
int mxGetString(const mxArray* a, char* buf, mwSize buflen) {
  if (!buf || buflen == 0) return 1;
  buf[0] = '\0';
  if (a->cls != ClassId::Char) return 1;
  const size_t count = a->m * a->n;
  const size_t copied = count < buflen - 1 ? count : buflen - 1;
  copyText(a, buf, copied);
  return copied == count ? 0 : 1;
}

// Null for anything but a char array. The text is in the host's memory, so it goes back through
// mxFree, not free.
char* mxArrayToString(const mxArray* a) {
  if (a->cls != ClassId::Char) return nullptr;
  const size_t count = a->m * a->n;
  char* text = (char*)newMemory(count + 1, false);
  copyText(a, text, count);
  return text;
}

mxArray* mxCreateDoubleScalar(double value) {
  mxArray_tag* a = newDense(1, 1, false);
  *(double*)a->data = value;
  return a;
}

mxArray* mxCreateLogicalScalar(mxLogical value) {
  mxArray_tag* a = newArray(ClassId::Logical, 1, 1, false, false, 0);
  *(mxLogical*)a->data = value;
  return a;
}

mxArray* mxCreateLogicalMatrix(mwSize m, mwSize n) {
  return newArray(ClassId::Logical, m, n, false, false, 0);
}

void* mxMalloc(mwSize bytes) { return newMemory(bytes, false); }

void* mxCalloc(mwSize count, mwSize size) {
  size_t bytes;
  // Without this test 2^33 items of 2^33 bytes would wrap to a request for 0 bytes and appear to
  // succeed.
  if (mulOverflow(count, size, &bytes)) hostError("Out of memory.");
  return newMemory(bytes, true);
}

void mxFree(void* p) {
  if (p) freeMemory(p);
}

}  // extern "C"

namespace subhost {

// Values are taken column by column. An empty list means no values are given, whatever the shape,
// and the array stays as newArray made it.
mxArray* makeDense(size_t m, size_t n, const std::vector<double>& values) {
  mxArray_tag* a = newArray(ClassId::Double, m, n, false, false, 0);
  if (!values.empty()) {
    if (values.size() != m * n) {
      // The array already exists at this point and the caller will not get it, so it is released
      // before the throw.
      release(a);
      throw std::invalid_argument("makeDense: value count does not match the shape");
    }
    memcpy(a->data, values.data(), values.size() * sizeof(double));
  }
  return a;
}

mxArray* makeStruct(size_t m, size_t n, const std::vector<std::string>& names) {
  return newStruct(m, n, names);
}

mxArray* makeNumeric(ClassId cls, size_t m, size_t n, bool complex) {
  return newArray(cls, m, n, false, complex, 0);
}

mxArray* makeSparse(size_t m, size_t n, const std::vector<mwIndex>& jc,
                    const std::vector<mwIndex>& ir, const std::vector<double>& pr, ClassId cls,
                    bool complex) {
  // The size of jc is tested before jc[n] is read. All of this precedes the allocation, so the
  // throw has nothing to release. Row indices and the inner column starts are not examined: the
  // caller must supply valid ones.
  if (jc.size() != n + 1 || jc[n] < 0 || ir.size() != (size_t)jc[n] || pr.size() != ir.size())
    throw std::invalid_argument("makeSparse: inconsistent compressed-column arrays");
  mxArray_tag* a = newArray(cls, m, n, true, complex, ir.size());
  memcpy(a->jc, jc.data(), jc.size() * sizeof(mwIndex));
  if (!ir.empty()) memcpy(a->ir, ir.data(), ir.size() * sizeof(mwIndex));
  if (cls == ClassId::Double) {
    if (!pr.empty()) memcpy(a->data, pr.data(), pr.size() * sizeof(double));
  } else if (cls == ClassId::Logical) {
    // Any nonzero value becomes 1, NaN included.
    for (size_t i = 0; i < pr.size(); ++i) ((unsigned char*)a->data)[i] = pr[i] != 0.0;
  }
  return a;
}

mxArray* borrowDense(ClassId cls, size_t m, size_t n, const void* values, bool complex) {
  size_t count;
  // The product is passed on as the array's capacity, so a shape whose element count does not fit
  // in size_t is refused.
  if (mulOverflow(m, n, &count)) throw std::invalid_argument("borrowDense: shape too large");
  return newBorrowed(cls, m, n, false, complex, values, nullptr, nullptr, count);
}

mxArray* borrowSparse(ClassId cls, size_t m, size_t n, const mwIndex* jc, const mwIndex* ir,
                      const void* values, bool complex) {
  // The last column start is the number of stored entries, and it serves as the capacity.
  if (!jc || jc[n] < 0) throw std::invalid_argument("borrowSparse: no column starts");
  return newBorrowed(cls, m, n, true, complex, values, ir, jc, (size_t)jc[n]);
}

// Outside a command the freed blocks are trimmed to the cap at once: a front
// end destroys the result it has copied after the call has ended.
void destroy(mxArray* a) {
  mxDestroyArray(a);
  // While a command runs, the cache is left alone; call trims it when the command ends.
  if (!host.inCommand) {
    cache.trim(host.cacheCap);
    cache.returnToSystem(kReturnAfter);
  }
}

// Gives the array's blocks to the caller without copying and destroys the header. On true the
// array is gone and the caller owns the blocks; ir and jc are written only for a sparse array. On
// false nothing has changed, and the caller still owns the array and has to copy from it. Only a
// real double array that owns separate blocks and is no longer a temporary qualifies.
bool handOver(mxArray* a, double** values, mwIndex** ir, mwIndex** jc) {
  if (!a || a->temporary || a->borrowed || a->inlineData || a->cls != ClassId::Double ||
      a->complex || !a->data)
    return false;
  const size_t valueBytes = a->capacity * 8;
  // The block must be exactly as long as its values, 80 bytes for a capacity of 10. The second
  // test turns away a capacity of 0.
  if (a->dataBytes != valueBytes || valueBytes < sizeof(void*)) return false;
  if (a->sparse) {
    // Both index blocks must have exact sizes too: with 4 columns, jc is 5 starts of 8 bytes, 40
    // in all.
    if (a->irBytes != valueBytes || a->jcBytes != (a->n + 1) * 8 || !a->ir || !a->jc ||
        sizeof(mwIndex) != 8)
      return false;
    *ir = a->ir;
    *jc = a->jc;
    a->ir = a->jc = nullptr;
  } else {
    // A dense array reshaped since it was made may differ here: one made 2 by 3 and set to 2 by 2
    // keeps capacity 6 for 4 elements and is refused.
    if (a->capacity != a->m * a->n) return false;
  }
  *values = (double*)a->data;
  // The pointers are cleared and the array marked before release, which would otherwise free the
  // blocks just given away.
  a->data = nullptr;
  a->borrowed = true;  // release frees no block of it now
  release(a);
  return true;
}

ClassId classOf(const mxArray* a) { return a->cls; }

// Returns the full matrix column by column, with zeros where a sparse array stores nothing. In a
// matrix of 3 rows, the entry at row 1 of column 2, from 0, lands at 1 + 2 * 3 = 7. Other classes
// are refused because the data is read as doubles.
std::vector<double> denseValues(const mxArray* a) {
  if (a->cls != ClassId::Double) throw std::invalid_argument("denseValues: not a double array");
  std::vector<double> v(a->m * a->n, 0.0);
  const double* x = (const double*)a->data;
  if (!a->sparse) {
    if (!v.empty()) memcpy(v.data(), x, v.size() * sizeof(double));
    return v;
  }
  for (size_t j = 0; j < a->n; ++j)
    for (mwIndex p = a->jc[j]; p < a->jc[j + 1]; ++p) v[(size_t)a->ir[p] + j * a->m] = x[p];
  return v;
}

// Bytes for the array's capacity, which in a sparse array may exceed the entries in use.
size_t valueCapacity(const mxArray* a) { return a->capacity * a->elemSize; }

MemoryStats memoryStats() {
  return MemoryStats{host.liveArrays, host.liveBytes, host.peakBytes, host.hostCalls};
}

// The peak restarts from what is live now, not from 0, since those bytes are still held.
void resetPeak() { host.peakBytes = host.liveBytes; }

void setMemoryLimit(int64_t bytes) { host.limit = bytes; }

void setCacheCap(size_t bytes) {
  host.cacheCap = bytes;
  // Inside a command the new cap takes effect when call trims at the end.
  if (!host.inCommand) {
    cache.trim(bytes);
    cache.returnToSystem(kReturnAfter);
  }
}

size_t cachedBytes() { return cache.cached(); }

// A null poll turns polling off: mexInterruptRequested tests for it.
void setInterruptPoll(InterruptPoll poll) { host.poll = poll; }

// A null sink sends mexPrintf back to stdout.
void setPrintSink(PrintSink sink) { host.print = sink; }

namespace {

// The module's mexFunction, through the platform's loader: dlopen, or
// LoadLibrary where there is none (Windows). Null, with why in *problem,
// when the module cannot be loaded or has no such function.
void* loadEntry(const std::string& path, std::string* problem) {
#if defined(_WIN32)
  // LoadLibraryEx expects backslashes in a path, so the copy is converted; messages keep the path
  // as it was given.
  std::string native = path;
  for (char& c : native)
    if (c == '/') c = '\\';
  // The module's own folder is searched for the libraries it needs.
  HMODULE module = LoadLibraryExA(native.c_str(), nullptr, LOAD_WITH_ALTERED_SEARCH_PATH);
  if (!module) {
    // Read at once, before another system call can overwrite it.
    const DWORD code = GetLastError();
    char text[512] = "";
    FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, code, 0,
                   text, sizeof text, nullptr);
    std::string reason(text);
    // System messages end in a line break, which would split the one-line problem text. If no text
    // was found, the number stands in for it.
    while (!reason.empty() &&
           (reason.back() == '\n' || reason.back() == '\r' || reason.back() == ' '))
      reason.pop_back();
    *problem =
        "cannot load " + path + ": " + (reason.empty() ? "error " + std::to_string(code) : reason);
    return nullptr;
  }
  void* entry = reinterpret_cast<void*>(GetProcAddress(module, "mexFunction"));
#else
  // RTLD_NOW makes a missing symbol fail here rather than in the middle of a command. RTLD_LOCAL
  // keeps each module's symbols out of the others' lookups, as every module defines the same
  // mexFunction.
  void* handle = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (!handle) {
    *problem = "cannot load " + path + ": " + dlerror();
    return nullptr;
  }
  void* entry = dlsym(handle, "mexFunction");
#endif
  if (!entry) *problem = path + " has no mexFunction";
  // The module is not unloaded, so the entry pointer stays valid for the life of the process.
  return entry;
}

}  // namespace

// Looks for the module under its command name: dir "build" and name "solve" give
// build/solve.mexsub. A module that cannot be loaded, or has no entry, throws with the loader's
// reason.
Command loadCommand(const std::string& dir, const std::string& name) {
  const std::string path = dir + "/" + name + ".mexsub";
  std::string problem;
  void* entry = loadEntry(path, &problem);
  if (!entry) throw std::runtime_error(problem);
  return Command{name, reinterpret_cast<EntryPoint>(entry)};
}

Command linkedCommand(const std::string& name, EntryPoint entry) { return Command{name, entry}; }

// Runs one command from start to finish. Whatever the command throws becomes an ending and a
// message in the outcome, so its exceptions do not reach the caller. Outputs are checked and
// detached from the temporaries, then everything else on that list is released. Calling this from
// within a command throws, because the state in host serves one command at a time.
Outcome call(const Command& command, int nlhs, int nrhs, const mxArray* const* args) {
  if (host.inCommand) throw std::logic_error("commands do not nest in the substitute host");
  // The host always provides at least one output slot.
  const size_t slots = (size_t)(nlhs > 1 ? nlhs : 1);
  // Up to 8 outputs need no heap vector. Both arrays start as null, so an output the command did
  // not set can be told apart.
  mxArray* few[8] = {};
  std::vector<mxArray*> many(slots > 8 ? slots : 0, nullptr);
  mxArray** plhs = slots > 8 ? many.data() : few;
  Outcome outcome{Ending::Returned, std::string(), nullptr, {}, std::string()};
  // Reserved before the command runs, so that adding the results later allocates nothing and
  // cannot throw with outputs already detached.
  outcome.results.reserve(slots);
  host.inCommand = true;
  host.pollCountdown = 0;
  host.interrupted = false;
  try {
    command.entry(nlhs, plhs, nrhs, const_cast<const mxArray**>(nrhs > 0 ? args : nullptr));
  } catch (Abandon& a) {
    outcome.ending = a.ending;
    outcome.message = a.message;
    outcome.identifier = a.identifier;
  } catch (std::bad_alloc&) {
    outcome.ending = Ending::HostError;
    outcome.message = "Out of memory.";
  } catch (std::exception& e) {
    outcome.ending = Ending::HostError;
    outcome.message = e.what();
  } catch (...) {
    outcome.ending = Ending::HostError;
    outcome.message = "The command failed in the host.";
  }
  host.inCommand = false;
  host.pollCountdown = 0;
  // A command that returned once it was asked to stop was cut short.
  if (host.interrupted && outcome.ending == Ending::Returned) {
    // Only a normal return is rewritten; an error raised after the request keeps its own ending
    // and message.
    outcome.ending = Ending::Interrupted;
    outcome.message = "Interrupted.";
  }
  host.interrupted = false;
  // An output must be an array the command made, not a struct's field,
  // given once.
  for (size_t i = 0; i < slots && outcome.ending == Ending::Returned; ++i) {
    if (!plhs[i]) continue;
    bool shared = !plhs[i]->temporary;
    // The same array in two slots would be detached twice here and destroyed twice by a caller
    // that frees each result.
    for (size_t j = 0; j < i; ++j) shared = shared || plhs[j] == plhs[i];
    if (shared) {
      outcome.ending = Ending::HostError;
      outcome.message = "An output is not an array of its own.";
    }
  }
  if (outcome.ending == Ending::Returned) {
    for (size_t i = 0; i < slots; ++i) {
      // Detaching has to come before the release loop below, which frees whatever is still on the
      // temporaries list. Unset outputs are added as null, so results[i] matches output i.
      if (plhs[i]) detach(plhs[i]);
      outcome.results.push_back(plhs[i]);
    }
    // The same pointer as results[0], not a second array: it is to be destroyed once.
    outcome.result = plhs[0];
  }
  while (!temporaries.empty()) release(temporaries.head.next);
  // Reached after every ending, so a command that was abandoned midway is cleaned up like one that
  // returned. Trimming comes last, when the blocks released here may already be in the cache.
  freeTemporaryMemory();
  cache.trim(host.cacheCap);
  cache.returnToSystem(kReturnAfter);
  return outcome;
}

}  // namespace subhost
