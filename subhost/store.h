// The substitute host's array store, shared by its parts: the array
// header, the host's state, the lists of live arrays, the block cache and
// the header free lists, and the creation and release of arrays. Internal:
// not for plug-ins or callers.
#ifndef SUBHOST_STORE_H
#define SUBHOST_STORE_H

#define SUBHOST_BUILD 1
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#if defined(__GLIBC__)
#include <malloc.h>
#endif

#include <new>
#include <string>
#include <unordered_map>
#include <vector>

#include "portable/overflow.h"
#include "portable/portable.h"
#include "subhost/subhost.h"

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
  // m and n are apart: reshapes store them one at a time just before a host
  // call reads them, and a compiler that read both with one wide load would
  // make it wait for both stores (store forwarding fails on such a load).
  size_t m;
  size_t elemSize;
  size_t n;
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
  // A struct's values are its fields' arrays, nfields a struct element
  // (null where unset); fieldNames holds the names. A field's array is in
  // no list: parent is the struct that owns it, slot its place there.
  std::vector<std::string>* fieldNames;
  mxArray_tag* parent;
  size_t slot;
  size_t dims[2];  // the shape as mxGetDimensions gives it
  double inlineValues[kInlineValues];
};

namespace subhost_store {

using subhost::ClassId;

// Unwinds a command; caught only by subhost::call.
struct Abandon {
  subhost::Ending ending;
  std::string message;
  std::string identifier;
};

// liveArrays and liveBytes are apart, for the reason m and n are: every
// host result counts into both, and every release takes it out again.
struct HostState {
  int64_t liveArrays = 0;
  int64_t limit = 0;
  int64_t liveBytes = 0;
  int64_t peakBytes = 0;
  int64_t hostCalls = 0;
  bool inCommand = false;
  subhost::InterruptPoll poll = nullptr;
  subhost::PrintSink print = nullptr;
  // Host calls until the next checkpoint (the interrupt poll): zero outside
  // a command, so that a host call there is caught.
  int pollCountdown = 0;
  // mexInterruptRequested said true during this command.
  bool interrupted = false;
  size_t cacheCap = subhost::kDefaultCacheCap;
};

extern HostState host;

// The interrupt poll runs before every kPollEvery-th host call, and before
// the call after one on large operands.
constexpr int kPollEvery = 32;

// Every live array is in one of two circular lists: the temporaries of the
// current command, reclaimed when it ends, or the arrays callers own.
// Their heads are sentinel headers, so linking and unlinking never branch.
struct ArrayList {
  mxArray_tag head;
  ArrayList() { head.prev = head.next = &head; }
  bool empty() const { return head.next == &head; }
};
extern ArrayList temporaries;
extern ArrayList owned;

[[noreturn]] void fatal(const char* what);
[[noreturn]] void hostError(const std::string& message);
size_t elementSizeOf(ClassId cls);

// Freed blocks by exact size. Small sizes have a list each, linked through
// the blocks themselves (every block has room for the link); larger ones a
// map; blocks above kLargest and anything beyond kLimit in all go back to
// the C library.
class BlockCache {
 public:
  // Cached blocks go back to the C library when the program ends or the
  // module is unloaded, and from there to the system.
  ~BlockCache() {
    trim(0);
    returnToSystem(0);
  }

  // Frees cached blocks, largest first, until at most cap bytes are kept.
  void trim(size_t cap) {
    if (cached_ <= cap) return;
    for (auto& sized : large_) {
      while (!sized.second.empty() && cached_ > cap) {
        freeBlock(sized.second.back(), sized.first);
        sized.second.pop_back();
        cached_ -= sized.first;
      }
    }
    for (size_t k = kSmall; k > 0 && cached_ > cap; --k) {
      void*& head = small_[k];
      while (head && cached_ > cap) {
        void* p = head;
        head = *(void**)p;
        freeBlock(p, k * 8);
        cached_ -= k * 8;
      }
    }
    while (small_[0]) {
      void* p = small_[0];
      small_[0] = *(void**)p;
      freeBlock(p, 0);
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
    return ::operator new(bytes < sizeof(void*) ? sizeof(void*) : bytes, std::nothrow);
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
    freeBlock(p, bytes);
  }

  // Once more than least bytes have gone back to the C library since it
  // last did so, asks it to give its free memory back to the system (a
  // freed block below its mapping threshold stays in its heap otherwise,
  // resident, long after the call). Its own free memory goes back too.
  void returnToSystem(size_t least) {
    if (released_ <= least) return;
    released_ = 0;
#if defined(__GLIBC__)
    malloc_trim(0);
#endif
  }

 private:
  // Blocks come from operator new, so that a real host whose arrays free
  // their values with operator delete can take one over.
  void freeBlock(void* p, size_t bytes) {
    ::operator delete(p);
    released_ += bytes;
  }

  static constexpr size_t kSmall = 512;  // lists for 0 ... 4096 bytes
  static constexpr size_t kLargest = (size_t)64 << 20;
  static constexpr size_t kLimit = (size_t)256 << 20;

  static bool small(size_t bytes) { return bytes <= kSmall * 8 && bytes % 8 == 0; }

  void* small_[kSmall + 1] = {};
  std::unordered_map<size_t, std::vector<void*>> large_;
  size_t cached_ = 0;
  size_t released_ = 0;  // bytes freed to the C library since it last gave memory back
};

extern BlockCache cache;

// Array headers come from their own free lists, emptied at exit. Headers
// of small dense arrays (values in the header) have a list of their own:
// they go back into use with only their shape and size to set.
extern mxArray_tag* freeHeaders;
extern mxArray_tag* smallHeaders;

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

// Whether bytes more stay within the memory limit (none when it is 0).
inline bool withinLimit(int64_t bytes) {
  return host.limit <= 0 || host.liveBytes + bytes <= host.limit;
}

// count * size bytes, zero-filled when asked; a failing or over-limit
// request is the host's out-of-memory error.
void* allocate(size_t count, size_t size, int64_t& accounted, size_t& allocated, bool zero);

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

// The rest of release: an array's blocks go to the cache (the caller's own
// memory of a borrowed array stays), its header to the free list.
void releaseBlocks(mxArray_tag* a);

// Takes a field's array out of its struct (its slot there becomes unset).
void leaveParent(mxArray_tag* a);

// Frees an array (a struct with its fields). A small dense double header
// (values in the header) goes straight back to its own list; any other
// array takes releaseBlocks.
inline void release(mxArray_tag* a) {
  if (a->parent) leaveParent(a);
  unlink(a);
  host.liveArrays -= 1;
  host.liveBytes -= a->bytes;
  a->plain = false;  // poison for use after destruction
  if (a->inlineData && a->cls == ClassId::Double && !a->complex) {
    a->next = smallHeaders;
    smallHeaders = a;
    return;
  }
  releaseBlocks(a);
}

// Sets what every header states: class, storage, shape, element size and
// values, with no imaginary parts and no index arrays yet.
CK_ALWAYS_INLINE void describe(mxArray_tag* a, ClassId cls, bool sparse, bool complex, size_t m,
                               size_t n, size_t elem, void* data, size_t capacity) {
  a->cls = cls;
  a->plain = cls == ClassId::Double && !sparse && !complex;
  a->sparse = sparse;
  a->complex = complex;
  a->m = m;
  a->n = n;
  a->elemSize = elem;
  a->data = data;
  a->imag = nullptr;
  a->capacity = capacity;
  a->ir = nullptr;
  a->jc = nullptr;
  a->dataBytes = a->irBytes = a->jcBytes = 0;
  a->fieldNames = nullptr;
  a->parent = nullptr;
}

// The common case on its own short path: a dense real double array.
CK_ALWAYS_INLINE mxArray_tag* newDense(size_t m, size_t n, bool zero) {
  size_t count, bytes;
  if (((m | n) >> 28) == 0) {  // no overflow possible
    count = m * n;
    bytes = count * 8;
  } else if (mulOverflow(m, n, &count) || mulOverflow(count, (size_t)8, &bytes) ||
             bytes > (size_t)INT64_MAX / 2) {
    hostError("Out of memory.");
  }
  if (!withinLimit((int64_t)bytes)) hostError("Out of memory.");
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
  describe(a, ClassId::Double, false, false, m, n, 8, data, count);
  a->dataBytes = bytes;
  a->bytes = (int64_t)bytes;
  attach(a);
  return a;
}

// A new array; its values are zero-filled unless the caller overwrites
// them all at once (host results).
mxArray_tag* newArray(ClassId cls, size_t m, size_t n, bool sparse, bool complex, size_t nzmax,
                      bool zero = true);

// A struct of m x n elements with the given fields, all unset.
mxArray_tag* newStruct(size_t m, size_t n, const std::vector<std::string>& names);
// Makes value the field's array at slot (element * nfields + field) of
// struct s; the array there before goes back to the current list.
void adopt(mxArray_tag* s, size_t slot, mxArray_tag* value);

// mxMalloc's blocks: a header before the caller's bytes (16 bytes aligned,
// as malloc's). Those made during a command are in one circular list,
// headed by memoryBlocks, and freed when it ends; the others link to
// themselves.
struct alignas(16) MemoryBlock {
  MemoryBlock* prev = this;
  MemoryBlock* next = this;
  size_t bytes = 0;
  uint32_t mark = 0;
  bool temporary = false;
};
constexpr uint32_t kMemoryMark = 0x6d784d41;
extern MemoryBlock memoryBlocks;
void* newMemory(size_t bytes, bool zero);
void freeMemory(void* p);
void freeTemporaryMemory();

// A header over a caller's memory.
mxArray_tag* newBorrowed(ClassId cls, size_t m, size_t n, bool sparse, bool complex,
                         const void* data, const mwIndex* ir, const mwIndex* jc, size_t capacity);

}  // namespace subhost_store

#endif
