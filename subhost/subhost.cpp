// Substitute host: array store, memory manager, host calls and plug-in loader.
#define SUBHOST_BUILD 1
#include "subhost/subhost.h"

#include <dlfcn.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <new>
#include <stdexcept>
#include <unordered_map>

#include "host/overflow.h"

// The products go to the BLAS the module is linked with: the real host's own
// when embedded (Octave's -lblas has 32-bit integers; MATLAB's -lmwblas,
// built with SUBHOST_BLAS_INT64, 64-bit ones).
#if defined(SUBHOST_BLAS_INT64)
typedef int64_t BlasInt;
#else
typedef int BlasInt;
#endif
extern "C" void dgemm_(const char* transa, const char* transb, const BlasInt* m, const BlasInt* n,
                       const BlasInt* k, const double* alpha, const double* a, const BlasInt* lda,
                       const double* b, const BlasInt* ldb, const double* beta, double* c,
                       const BlasInt* ldc);

// Freed blocks are kept for reuse, as host memory managers do, except under
// AddressSanitizer, which must see every block come and go.
#if defined(__SANITIZE_ADDRESS__)
#define SUBHOST_NO_CACHE 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define SUBHOST_NO_CACHE 1
#endif
#endif
#if defined(SUBHOST_NO_CACHE)
constexpr bool kReuseBlocks = false;
#else
constexpr bool kReuseBlocks = true;
#endif

// Dense double arrays of at most this many values keep them in their header
// (with block reuse only: the sanitizers must see every array's own block).
constexpr size_t kInlineValues = 4;

struct mxArray_tag {
  mxArray_tag* prev;  // links of the list the array is in (see ArrayList)
  mxArray_tag* next;
  subhost::ClassId cls;
  bool plain;  // a dense real double array: an operand of the products
  bool sparse;
  bool complex;
  size_t m;
  size_t n;
  size_t elemSize;
  void* data;       // values (real parts)
  void* imag;       // imaginary parts, or null
  size_t capacity;  // number of values allocated
  mwIndex* ir;
  mwIndex* jc;
  size_t dataBytes;  // allocation sizes, kept for the block cache
  size_t irBytes;
  size_t jcBytes;
  int64_t bytes;    // accounted bytes
  bool temporary;   // created during a command: reclaimed when it ends
  bool inlineData;  // data points at inlineValues
  bool borrowed;    // data, ir and jc belong to the caller
  double inlineValues[kInlineValues];
};

namespace {

using subhost::ClassId;

// Unwinds a command; caught only by subhost::call.
struct Abandon {
  subhost::Ending ending;
  std::string message;
};

struct HostState {
  int64_t liveArrays = 0;
  int64_t liveBytes = 0;
  int64_t peakBytes = 0;
  int64_t hostCalls = 0;
  int64_t limit = 0;
  bool inCommand = false;
  subhost::InterruptPoll poll = nullptr;
  int pollCountdown = 0;  // host calls until the next poll
  size_t cacheCap = subhost::kDefaultCacheCap;
};

HostState host;

// Every live array is in one of two circular lists: the temporaries of the
// current command, reclaimed when it ends, or the arrays callers own.
// Their heads are sentinel headers, so linking and unlinking never branch.
struct ArrayList {
  mxArray_tag head;
  ArrayList() { head.prev = head.next = &head; }
  bool empty() const { return head.next == &head; }
};
ArrayList temporaries;
ArrayList owned;

[[noreturn]] void fatal(const char* what) {
  fprintf(stderr, "substitute host: %s\n", what);
  abort();
}

[[noreturn]] void hostError(const std::string& message) {
  if (!host.inCommand) throw std::runtime_error(message);
  throw Abandon{subhost::Ending::HostError, message};
}

size_t elementSizeOf(ClassId cls) {
  switch (cls) {
    case ClassId::Double:
      return 8;
    case ClassId::Single:
    case ClassId::Int32:
      return 4;
    case ClassId::Logical:
      return 1;
    case ClassId::Char:
      return 2;
    case ClassId::Cell:
    case ClassId::Struct:
      return sizeof(void*);
  }
  return 8;
}

// Freed blocks by exact size. Small sizes have a list each, linked through
// the blocks themselves (every block has room for the link); larger ones a
// map; blocks above kLargest and anything beyond kLimit in all go back to
// the C library.
class BlockCache {
 public:
  // Cached blocks go back to the C library when the program ends or the
  // module is unloaded.
  ~BlockCache() { trim(0); }

  // Frees cached blocks, largest first, until at most cap bytes are kept.
  void trim(size_t cap) {
    if (cached_ <= cap) return;
    for (auto& sized : large_) {
      while (!sized.second.empty() && cached_ > cap) {
        free(sized.second.back());
        sized.second.pop_back();
        cached_ -= sized.first;
      }
    }
    for (size_t k = kSmall; k > 0 && cached_ > cap; --k) {
      void*& head = small_[k];
      while (head && cached_ > cap) {
        void* p = head;
        head = *(void**)p;
        free(p);
        cached_ -= k * 8;
      }
    }
    while (small_[0]) {
      void* p = small_[0];
      small_[0] = *(void**)p;
      free(p);
    }
  }

  size_t cached() const { return cached_; }

  void* take(size_t bytes) {
    if (kReuseBlocks) {
      if (small(bytes)) {
        void*& head = small_[bytes / 8];
        if (head) {
          void* p = head;
          head = *(void**)p;
          cached_ -= bytes;
          return p;
        }
      } else if (!large_.empty()) {
        auto it = large_.find(bytes);
        if (it != large_.end() && !it->second.empty()) {
          void* p = it->second.back();
          it->second.pop_back();
          cached_ -= bytes;
          return p;
        }
      }
    }
    return malloc(bytes < sizeof(void*) ? sizeof(void*) : bytes);
  }

  void give(void* p, size_t bytes) {
    if (!p) return;
    if (kReuseBlocks && bytes <= kLargest && cached_ + bytes <= kLimit) {
      if (small(bytes)) {
        *(void**)p = small_[bytes / 8];
        small_[bytes / 8] = p;
      } else {
        large_[bytes].push_back(p);
      }
      cached_ += bytes;
      return;
    }
    free(p);
  }

 private:
  static constexpr size_t kSmall = 512;  // lists for 0 ... 4096 bytes
  static constexpr size_t kLargest = (size_t)64 << 20;
  static constexpr size_t kLimit = (size_t)256 << 20;

  static bool small(size_t bytes) { return bytes <= kSmall * 8 && bytes % 8 == 0; }

  void* small_[kSmall + 1] = {};
  std::unordered_map<size_t, std::vector<void*>> large_;
  size_t cached_ = 0;
};

BlockCache cache;

// Array headers come from their own free lists, emptied at exit. Headers
// of small dense arrays (values in the header) have a list of their own:
// they go back into use with only their shape and size to set.
mxArray_tag* freeHeaders = nullptr;
mxArray_tag* smallHeaders = nullptr;

struct HeaderListEnd {
  ~HeaderListEnd() {
    for (mxArray_tag** list : {&freeHeaders, &smallHeaders})
      while (*list) {
        mxArray_tag* a = *list;
        *list = a->next;
        free(a);
      }
  }
} headerListEnd;

inline mxArray_tag* takeHeader() {
  if (kReuseBlocks && freeHeaders) {
    mxArray_tag* a = freeHeaders;
    freeHeaders = a->next;
    return a;
  }
  if (kReuseBlocks && smallHeaders) {
    mxArray_tag* a = smallHeaders;
    smallHeaders = a->next;
    return a;
  }
  mxArray_tag* a = (mxArray_tag*)malloc(sizeof(mxArray_tag));
  if (!a) hostError("Out of memory.");
  return a;
}

inline void giveHeader(mxArray_tag* a) {
  if (!kReuseBlocks) return free(a);
  a->next = freeHeaders;
  freeHeaders = a;
}

// count * size bytes, zero-filled when asked; a failing or over-limit
// request is the host's out-of-memory error.
void* allocate(size_t count, size_t size, int64_t& accounted, size_t& allocated, bool zero) {
  size_t bytes;
  if (mulOverflow(count, size, &bytes) || bytes > (size_t)INT64_MAX / 2)
    hostError("Out of memory.");
  if (host.limit > 0 && host.liveBytes + accounted + (int64_t)bytes > host.limit)
    hostError("Out of memory.");
  void* p = cache.take(bytes);
  if (!p) hostError("Out of memory.");
  if (zero) memset(p, 0, bytes);
  accounted += (int64_t)bytes;
  allocated = bytes;
  return p;
}

inline void link(mxArray_tag* a, ArrayList* list) {
  mxArray_tag* head = &list->head;
  a->prev = head;
  a->next = head->next;
  head->next->prev = a;
  head->next = a;
}

inline void unlink(mxArray_tag* a) {
  a->prev->next = a->next;
  a->next->prev = a->prev;
}

inline void attach(mxArray_tag* a) {
  host.liveArrays += 1;
  host.liveBytes += a->bytes;
  if (host.liveBytes > host.peakBytes) host.peakBytes = host.liveBytes;
  a->temporary = host.inCommand;
  link(a, host.inCommand ? &temporaries : &owned);
}

// Hands a temporary over to the caller.
inline void detach(mxArray_tag* a) {
  if (!a->temporary) return;
  unlink(a);
  link(a, &owned);
  a->temporary = false;
}

void release(mxArray_tag* a) {
  unlink(a);
  host.liveArrays -= 1;
  host.liveBytes -= a->bytes;
  a->plain = false;  // poison for use after destruction
  if (a->inlineData && a->cls == ClassId::Double && !a->complex) {
    a->next = smallHeaders;
    smallHeaders = a;
    return;
  }
  if (!a->borrowed) {
    if (!a->inlineData) cache.give(a->data, a->dataBytes);
    if (a->imag) cache.give(a->imag, a->dataBytes);
    if (a->sparse) {
      cache.give(a->ir, a->irBytes);
      cache.give(a->jc, a->jcBytes);
    }
  }
  a->cls = ClassId::Struct;  // poison for use after destruction
  a->plain = false;
  giveHeader(a);
}

// The common case on its own short path: a dense real double array.
__attribute__((always_inline)) inline mxArray_tag* newDense(size_t m, size_t n, bool zero) {
  size_t count, bytes;
  if (((m | n) >> 28) == 0) {  // no overflow possible
    count = m * n;
    bytes = count * 8;
  } else if (mulOverflow(m, n, &count) || mulOverflow(count, (size_t)8, &bytes) ||
             bytes > (size_t)INT64_MAX / 2) {
    hostError("Out of memory.");
  }
  if (host.limit > 0 && host.liveBytes + (int64_t)bytes > host.limit) hostError("Out of memory.");
  mxArray_tag* a = takeHeader();
  void* data;
  if (kReuseBlocks && count <= kInlineValues) {
    data = a->inlineValues;
    a->inlineData = true;
  } else {
    data = cache.take(bytes);
    if (!data) {
      giveHeader(a);
      hostError("Out of memory.");
    }
    a->inlineData = false;
  }
  a->borrowed = false;
  if (zero) memset(data, 0, bytes);
  a->cls = ClassId::Double;
  a->plain = true;
  a->sparse = false;
  a->complex = false;
  a->m = m;
  a->n = n;
  a->elemSize = 8;
  a->data = data;
  a->imag = nullptr;
  a->capacity = count;
  a->ir = nullptr;
  a->jc = nullptr;
  a->dataBytes = bytes;
  a->irBytes = 0;
  a->jcBytes = 0;
  a->bytes = (int64_t)bytes;
  attach(a);
  return a;
}

// A new array; its values are zero-filled unless the caller overwrites
// them all at once (host results).
mxArray_tag* newArray(ClassId cls, size_t m, size_t n, bool sparse, bool complex, size_t nzmax,
                      bool zero = true) {
  if (cls == ClassId::Double && !sparse && !complex) return newDense(m, n, zero);
  int64_t accounted = 0;
  size_t elem = elementSizeOf(cls);
  size_t count;
  if (sparse) {
    count = nzmax;
  } else if (mulOverflow(m, n, &count)) {
    hostError("Out of memory.");
  }
  if (sparse && n == SIZE_MAX) hostError("Out of memory.");
  // Allocate everything before the array exists, so a failure leaks nothing.
  void* data = nullptr;
  void* imag = nullptr;
  mwIndex* ir = nullptr;
  mwIndex* jc = nullptr;
  size_t dataBytes = 0, imagBytes = 0, irBytes = 0, jcBytes = 0;
  mxArray_tag* a = nullptr;
  try {
    data = allocate(count, elem, accounted, dataBytes, zero);
    if (complex) imag = allocate(count, elem, accounted, imagBytes, true);
    if (sparse) {
      ir = (mwIndex*)allocate(nzmax, sizeof(mwIndex), accounted, irBytes, true);
      jc = (mwIndex*)allocate(n + 1, sizeof(mwIndex), accounted, jcBytes, true);
    }
    a = takeHeader();
    a->inlineData = false;
    a->borrowed = false;
  } catch (...) {
    cache.give(data, dataBytes);
    cache.give(imag, imagBytes);
    cache.give(ir, irBytes);
    cache.give(jc, jcBytes);
    throw;
  }
  a->cls = cls;
  a->plain = cls == ClassId::Double && !sparse && !complex;
  a->sparse = sparse;
  a->complex = complex;
  a->m = m;
  a->n = n;
  a->elemSize = elem;
  a->data = data;
  a->imag = imag;
  a->capacity = count;
  a->ir = ir;
  a->jc = jc;
  a->dataBytes = dataBytes;
  a->irBytes = irBytes;
  a->jcBytes = jcBytes;
  a->bytes = accounted;
  attach(a);
  return a;
}

[[noreturn]] __attribute__((noinline, cold)) void operandError(const char* name) {
  hostError(std::string(name) + ": operands must be dense real double arrays.");
}

inline void requireDenseDouble(const mxArray_tag* a, const char* name) {
  if (!a->plain) operandError(name);
  size_t count;
  if (mulOverflow(a->m, a->n, &count) || count > a->capacity)
    fatal("operand shape exceeds its allocation");
}

// The product loops take two doubles at a time: the same IEEE operations on
// each, in the same operand order, so every product is formed as written.
typedef double Pair __attribute__((vector_size(16)));

inline Pair loadPair(const double* p) {
  Pair v;
  memcpy(&v, p, sizeof v);
  return v;
}

inline void storePair(double* p, Pair v) { memcpy(p, &v, sizeof v); }

// z[i] = s * y[i].
inline void scaleLeft(double* z, double s, const double* y, size_t count) {
  const Pair sp = {s, s};
  size_t i = 0;
  for (; i + 2 <= count; i += 2) storePair(z + i, sp * loadPair(y + i));
  for (; i < count; ++i) z[i] = s * y[i];
}

// z[i] = x[i] * s.
inline void scaleRight(double* z, const double* x, double s, size_t count) {
  const Pair sp = {s, s};
  size_t i = 0;
  for (; i + 2 <= count; i += 2) storePair(z + i, loadPair(x + i) * sp);
  for (; i < count; ++i) z[i] = x[i] * s;
}

// x'y; every product is formed. On long vectors four partial sums (lanes
// of two pairs) break the chain of dependent additions: sum i of them takes
// the entries i, i + 4, i + 8, ..., and the four are added as
// (s0 + s1) + (s2 + s3) before the remaining entries.
inline double dot(const double* x, const double* y, size_t k) {
  double s = 0.0;
  size_t i = 0;
  if (k >= 16) {
    Pair s01 = {0.0, 0.0}, s23 = {0.0, 0.0};
    for (; i + 4 <= k; i += 4) {
      s01 += loadPair(x + i) * loadPair(y + i);
      s23 += loadPair(x + i + 2) * loadPair(y + i + 2);
    }
    s = (s01[0] + s01[1]) + (s23[0] + s23[1]);
  }
  for (; i < k; ++i) s += x[i] * y[i];
  return s;
}

std::string shape(const mxArray_tag* a) {
  return std::to_string(a->m) + "x" + std::to_string(a->n);
}

constexpr size_t kBlasMax = sizeof(BlasInt) == 8 ? (size_t)INT64_MAX : (size_t)INT32_MAX;

// A host call on this many values takes long enough for the interrupt
// poll to run before the next call.
constexpr size_t kLongCall = 4096;

inline void noteWork(size_t values) {
  if (values > kLongCall) host.pollCountdown = 0;
}

mxArray_tag* product(const mxArray_tag* a, const mxArray_tag* b) {
  requireDenseDouble(a, "mtimes");
  requireDenseDouble(b, "mtimes");
  const double* x = (const double*)a->data;
  const double* y = (const double*)b->data;
  if (a->m == 1 && a->n == 1) {
    mxArray_tag* r = newDense(b->m, b->n, false);
    double* z = (double*)r->data;
    scaleLeft(z, x[0], y, r->capacity);
    noteWork(r->capacity);
    return r;
  }
  if (b->m == 1 && b->n == 1) {
    mxArray_tag* r = newDense(a->m, a->n, false);
    double* z = (double*)r->data;
    scaleRight(z, x, y[0], r->capacity);
    noteWork(r->capacity);
    return r;
  }
  if (a->n != b->m)
    hostError("operator *: nonconformant arguments (op1 is " + shape(a) + ", op2 is " + shape(b) +
              ")");
  size_t m = a->m, k = a->n, n = b->n;
  // An empty inner dimension gives zeros; otherwise every value is written.
  mxArray_tag* r = newDense(m, n, k == 0);
  double* z = (double*)r->data;
  if (m == 0 || n == 0 || k == 0) return r;
  noteWork(r->capacity > k ? r->capacity : k);
  if (m == 1 && n == 1) {
    z[0] = dot(x, y, k);
  } else if (k == 1) {
    for (size_t j = 0; j < n; ++j) scaleRight(z + j * m, x, y[j], m);
  } else if (m > kBlasMax || n > kBlasMax || k > kBlasMax) {
    hostError("Out of memory.");
  } else {
    const BlasInt bm = (BlasInt)m, bn = (BlasInt)n, bk = (BlasInt)k;
    const double one = 1.0, zero = 0.0;
    dgemm_("N", "N", &bm, &bn, &bk, &one, x, &bm, y, &bk, &zero, z, &bm);
  }
  return r;
}

mxArray_tag* transpose(const mxArray_tag* a) {
  requireDenseDouble(a, "ctranspose");
  mxArray_tag* r = newDense(a->n, a->m, false);
  const double* x = (const double*)a->data;
  double* z = (double*)r->data;
  noteWork(r->capacity);
  for (size_t j = 0; j < a->n; ++j)
    for (size_t i = 0; i < a->m; ++i) z[j + i * a->n] = x[i + j * a->m];
  return r;
}

mxArray_tag* newBorrowed(ClassId cls, size_t m, size_t n, bool sparse, bool complex,
                         const void* data, const mwIndex* ir, const mwIndex* jc, size_t capacity) {
  mxArray_tag* a = takeHeader();
  a->cls = cls;
  a->plain = cls == ClassId::Double && !sparse && !complex;
  a->sparse = sparse;
  a->complex = complex;
  a->m = m;
  a->n = n;
  a->elemSize = elementSizeOf(cls);
  if (cls == ClassId::Cell || cls == ClassId::Struct) data = nullptr;
  a->data = const_cast<void*>(data);
  a->imag = nullptr;
  a->capacity = capacity;
  a->ir = const_cast<mwIndex*>(ir);
  a->jc = const_cast<mwIndex*>(jc);
  a->dataBytes = a->irBytes = a->jcBytes = 0;
  a->bytes = 0;
  a->inlineData = false;
  a->borrowed = true;
  attach(a);
  return a;
}

// The product of small operands on a short path of its own: both dense
// real doubles within their allocations, a result of at most
// kInlineValues values (kept in the header), a scalar factor, an outer
// product or an inner product of at most kTinyInner terms, with a header
// at hand. Null when any of that does not hold; the general path then takes
// the call. The values are those of the general path: the same operations
// in the same order.
constexpr size_t kTinyInner = 15;

inline mxArray_tag* tinyProduct(const mxArray_tag* a, const mxArray_tag* b) {
  if (!kReuseBlocks || !a->plain || !b->plain || !smallHeaders) return nullptr;
  const size_t am = a->m, an = a->n, bm = b->m, bn = b->n;
  if (((am | an | bm | bn) >> 8) != 0 || am * an > a->capacity || bm * bn > b->capacity)
    return nullptr;
  const double* x = (const double*)a->data;
  const double* y = (const double*)b->data;
  size_t m, n;
  int form;  // 0: x0 * y, 1: x * y0, 2: row times column, 3: column times row
  if (am == 1 && an == 1) {
    m = bm, n = bn, form = 0;
  } else if (bm == 1 && bn == 1) {
    m = am, n = an, form = 1;
  } else if (am == 1 && bn == 1 && an == bm && an > 0 && an <= kTinyInner) {
    m = 1, n = 1, form = 2;
  } else if (an == 1 && bm == 1) {
    m = am, n = bn, form = 3;
  } else {
    return nullptr;
  }
  const size_t count = m * n;
  if (count > kInlineValues) return nullptr;
  const int64_t bytes = (int64_t)(count * 8);
  if (host.limit > 0 && host.liveBytes + bytes > host.limit) return nullptr;
  mxArray_tag* r = smallHeaders;
  smallHeaders = r->next;
  double* z = r->inlineValues;
  if (form == 0) {
    for (size_t i = 0; i < count; ++i) z[i] = x[0] * y[i];
  } else if (form == 1) {
    for (size_t i = 0; i < count; ++i) z[i] = x[i] * y[0];
  } else if (form == 2) {
    double s = 0.0;
    for (size_t p = 0; p < an; ++p) s += x[p] * y[p];
    z[0] = s;
  } else {
    for (size_t j = 0; j < n; ++j)
      for (size_t i = 0; i < m; ++i) z[i + j * m] = x[i] * y[j];
  }
  // A small header: class, storage and the value pointer are set already.
  r->plain = true;
  r->temporary = true;
  r->m = m;
  r->n = n;
  r->capacity = count;
  r->dataBytes = (size_t)bytes;
  r->bytes = bytes;
  host.liveArrays += 1;
  host.liveBytes += bytes;
  if (host.liveBytes > host.peakBytes) host.peakBytes = host.liveBytes;
  link(r, &temporaries);
  return r;
}

// Every other host call, checked in full.
__attribute__((noinline)) int generalCall(int nlhs, mxArray* plhs[], int nrhs, mxArray* prhs[],
                                          const char* name) {
  if (nlhs != 1) hostError("mexCallMATLAB: one output expected.");
  if (name[0] == '*' && name[1] == '\0') {
    if (nrhs != 2) hostError("mtimes: two operands expected.");
    if (!prhs[0] || !prhs[1]) hostError("mexCallMATLAB: missing operand.");
    plhs[0] = product(prhs[0], prhs[1]);
    return 0;
  }
  for (int i = 0; i < nrhs; ++i)
    if (!prhs[i]) hostError("mexCallMATLAB: missing operand.");
  if (strcmp(name, "'") == 0) {
    if (nrhs != 1) hostError("ctranspose: one operand expected.");
    plhs[0] = transpose(prhs[0]);
    return 0;
  }
  hostError(std::string("feval: function '") + name + "' not found");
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
// cells and structs), so a command that forgets a class test is caught by
// the sanitizers rather than hidden.
double* mxGetPr(const mxArray* a) {
  if (a->cls == ClassId::Cell || a->cls == ClassId::Struct) return nullptr;
  return (double*)a->data;
}
mwIndex* mxGetIr(const mxArray* a) { return a->ir; }
mwIndex* mxGetJc(const mxArray* a) { return a->jc; }
size_t mxGetElementSize(const mxArray* a) { return a->elemSize; }

mxArray* mxCreateDoubleMatrix(mwSize m, mwSize n, mxComplexity c) {
  return newArray(ClassId::Double, m, n, false, c == mxCOMPLEX, 0);
}

mxArray* mxCreateSparse(mwSize m, mwSize n, mwSize nzmax, mxComplexity c) {
  return newArray(ClassId::Double, m, n, true, c == mxCOMPLEX, nzmax);
}

void mxSetM(mxArray* a, mwSize m) { a->m = m; }
void mxSetN(mxArray* a, mwSize n) { a->n = n; }

void mxDestroyArray(mxArray* a) {
  if (a) release(a);
}

void mexErrMsgTxt(const char* text) {
  if (!host.inCommand) fatal("mexErrMsgTxt outside a command");
  std::string message(text);
  while (!message.empty() && message.back() == '\n') message.pop_back();
  throw Abandon{subhost::Ending::CommandError, message};
}

int mexCallMATLAB(int nlhs, mxArray* plhs[], int nrhs, mxArray* prhs[], const char* name) {
  if (!host.inCommand) fatal("mexCallMATLAB outside a command");
  host.hostCalls += 1;
  // The interrupt poll runs before every 32nd call, and before the call
  // after one on large operands.
  if (host.poll && --host.pollCountdown < 0) {
    host.pollCountdown = 31;
    if (host.poll()) throw Abandon{subhost::Ending::Interrupted, "Interrupted."};
  }
  if (nlhs == 1 && nrhs == 2 && name[0] == '*' && name[1] == '\0' && prhs[0] && prhs[1]) {
    if (mxArray_tag* r = tinyProduct(prhs[0], prhs[1])) {
      plhs[0] = r;
      return 0;
    }
  }
  return generalCall(nlhs, plhs, nrhs, prhs, name);
}

}  // extern "C"

namespace subhost {

mxArray* makeDense(size_t m, size_t n, const std::vector<double>& values) {
  mxArray_tag* a = newArray(ClassId::Double, m, n, false, false, 0);
  if (!values.empty()) {
    if (values.size() != m * n) {
      release(a);
      throw std::invalid_argument("makeDense: value count does not match the shape");
    }
    memcpy(a->data, values.data(), values.size() * sizeof(double));
  }
  return a;
}

mxArray* makeNumeric(ClassId cls, size_t m, size_t n, bool complex) {
  return newArray(cls, m, n, false, complex, 0);
}

mxArray* makeSparse(size_t m, size_t n, const std::vector<mwIndex>& jc,
                    const std::vector<mwIndex>& ir, const std::vector<double>& pr, ClassId cls,
                    bool complex) {
  if (jc.size() != n + 1 || jc[n] < 0 || ir.size() != (size_t)jc[n] || pr.size() != ir.size())
    throw std::invalid_argument("makeSparse: inconsistent compressed-column arrays");
  mxArray_tag* a = newArray(cls, m, n, true, complex, ir.size());
  memcpy(a->jc, jc.data(), jc.size() * sizeof(mwIndex));
  if (!ir.empty()) memcpy(a->ir, ir.data(), ir.size() * sizeof(mwIndex));
  if (cls == ClassId::Double) {
    if (!pr.empty()) memcpy(a->data, pr.data(), pr.size() * sizeof(double));
  } else if (cls == ClassId::Logical) {
    for (size_t i = 0; i < pr.size(); ++i) ((unsigned char*)a->data)[i] = pr[i] != 0.0;
  }
  return a;
}

mxArray* borrowDense(ClassId cls, size_t m, size_t n, const void* values, bool complex) {
  size_t count;
  if (mulOverflow(m, n, &count)) throw std::invalid_argument("borrowDense: shape too large");
  return newBorrowed(cls, m, n, false, complex, values, nullptr, nullptr, count);
}

mxArray* borrowSparse(ClassId cls, size_t m, size_t n, const mwIndex* jc, const mwIndex* ir,
                      const void* values, bool complex) {
  if (!jc || jc[n] < 0) throw std::invalid_argument("borrowSparse: no column starts");
  return newBorrowed(cls, m, n, true, complex, values, ir, jc, (size_t)jc[n]);
}

void destroy(mxArray* a) { mxDestroyArray(a); }

ClassId classOf(const mxArray* a) { return a->cls; }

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

size_t valueCapacity(const mxArray* a) { return a->capacity * a->elemSize; }

MemoryStats memoryStats() {
  return MemoryStats{host.liveArrays, host.liveBytes, host.peakBytes, host.hostCalls};
}

void resetPeak() { host.peakBytes = host.liveBytes; }

void setMemoryLimit(int64_t bytes) { host.limit = bytes; }

void setCacheCap(size_t bytes) {
  host.cacheCap = bytes;
  if (!host.inCommand) cache.trim(bytes);
}

size_t cachedBytes() { return cache.cached(); }

void setInterruptPoll(InterruptPoll poll) { host.poll = poll; }

Command loadCommand(const std::string& dir, const std::string& name) {
  std::string path = dir + "/" + name + ".mexsub";
  void* handle = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (!handle) throw std::runtime_error("cannot load " + path + ": " + dlerror());
  void* entry = dlsym(handle, "mexFunction");
  if (!entry) throw std::runtime_error(path + " has no mexFunction");
  return Command{name, (EntryPoint)entry};
}

Command linkedCommand(const std::string& name, EntryPoint entry) { return Command{name, entry}; }

Outcome call(const Command& command, int nlhs, int nrhs, const mxArray* const* args) {
  if (host.inCommand) throw std::logic_error("commands do not nest in the substitute host");
  // The host always provides at least one output slot.
  const size_t slots = (size_t)(nlhs > 1 ? nlhs : 1);
  mxArray* few[8] = {};
  std::vector<mxArray*> many(slots > 8 ? slots : 0, nullptr);
  mxArray** plhs = slots > 8 ? many.data() : few;
  Outcome outcome{Ending::Returned, std::string(), nullptr};
  host.inCommand = true;
  try {
    command.entry(nlhs, plhs, nrhs, const_cast<const mxArray**>(nrhs > 0 ? args : nullptr));
  } catch (Abandon& a) {
    outcome.ending = a.ending;
    outcome.message = a.message;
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
  if (outcome.ending == Ending::Returned && plhs[0]) {
    detach(plhs[0]);
    outcome.result = plhs[0];
  }
  while (!temporaries.empty()) release(temporaries.head.next);
  cache.trim(host.cacheCap);
  return outcome;
}

}  // namespace subhost
