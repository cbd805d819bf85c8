// The substitute host's array store: its state, the block cache and the
// creation and release of arrays.
#include "subhost/store.h"

#include <stdexcept>

namespace subhost_store {

// Arrays are made in the same order throughout: blocks first, then a header, then describe, and
// attach last, so an error along the way leaves no half-built array behind. An array stands either
// in a list (temporaries or owned) or in a slot of a parent struct, and adopt and leaveParent move
// it between these states. Blocks go back to the cache, headers to their own lists.
HostState host;
ArrayList temporaries;
ArrayList owned;
BlockCache cache;
mxArray_tag* freeHeaders = nullptr;
mxArray_tag* smallHeaders = nullptr;

// Frees the headers still waiting in the two lists when static objects are destroyed. The next
// pointer is read before the free because it lies inside the header being freed.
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

[[noreturn]] void fatal(const char* what) {
  fprintf(stderr, "substitute host: %s\n", what);
  abort();
}

// Leaves by exception in both cases, so a caller must give back what it holds before the call or
// catch and rethrow, as newArray and newStruct do.
[[noreturn]] void hostError(const std::string& message) {
  if (!host.inCommand) throw std::runtime_error(message);
  throw Abandon{subhost::Ending::HostError, message, std::string()};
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
    case ClassId::Function:
      return sizeof(void*);
  }
  return 8;
}

// accounted is the running total for one array, so the limit is checked against the sum of its
// blocks: a 2x3 complex Double asks with 48 bytes, then with 96. It and allocated change only on
// success.
void* allocate(size_t count, size_t size, int64_t& accounted, size_t& allocated, bool zero) {
  size_t bytes;
  if (mulOverflow(count, size, &bytes) || bytes > (size_t)INT64_MAX / 2)
    hostError("Out of memory.");
  if (!withinLimit(accounted + (int64_t)bytes)) hostError("Out of memory.");
  void* p = cache.take(bytes);
  if (!p) hostError("Out of memory.");
  if (zero) memset(p, 0, bytes);
  accounted += (int64_t)bytes;
  allocated = bytes;
  return p;
}

// The array must have a parent. Clearing the slot keeps the struct from releasing the array a
// second time; the array is then in no list.
void leaveParent(mxArray_tag* a) {
  ((mxArray_tag**)a->parent->data)[a->slot] = nullptr;
  a->parent = nullptr;
}

// Struct fields go first, since their pointers lie in the data block given back below. Borrowed
// arrays give back only the header, as their blocks belong to someone else, and inline data is
// part of the header itself.
void releaseBlocks(mxArray_tag* a) {
  if (a->fieldNames) {
    mxArray_tag** fields = (mxArray_tag**)a->data;
    for (size_t k = 0; k < a->capacity; ++k)
      if (fields[k]) release(fields[k]);
    delete a->fieldNames;
    a->fieldNames = nullptr;
  }
  if (!a->borrowed) {
    if (!a->inlineData) cache.give(a->data, a->dataBytes);
    // The imaginary block was allocated with the same count and element size as the real one, so
    // dataBytes fits both.
    if (a->imag) cache.give(a->imag, a->dataBytes);
    if (a->sparse) {
      cache.give(a->ir, a->irBytes);
      cache.give(a->jc, a->jcBytes);
    }
  }
  a->cls = ClassId::Struct;  // poison for use after destruction
  giveHeader(a);
}

mxArray_tag* newArray(ClassId cls, size_t m, size_t n, bool sparse, bool complex, size_t nzmax,
                      bool zero) {
  if (cls == ClassId::Double && !sparse && !complex) return newDense(m, n, zero);
  int64_t accounted = 0;
  size_t elem = elementSizeOf(cls);
  size_t count;
  if (sparse) {
    count = nzmax;
  } else if (mulOverflow(m, n, &count)) {
    hostError("Out of memory.");
  }
  // n + 1 column starts are allocated below, which would wrap to 0 here.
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
    // Blocks not reached yet are still null with size 0.
    cache.give(data, dataBytes);
    cache.give(imag, imagBytes);
    cache.give(ir, irBytes);
    cache.give(jc, jcBytes);
    throw;
  }
  describe(a, cls, sparse, complex, m, n, elem, data, count);
  a->imag = imag;
  a->ir = ir;
  a->jc = jc;
  a->dataBytes = dataBytes;
  a->irBytes = irBytes;
  a->jcBytes = jcBytes;
  a->bytes = accounted;
  attach(a);
  return a;
}

// Data holds one pointer for each element and field: a 2x3 struct with 2 names has 12 slots. The
// names are checked before anything is allocated, so those errors have nothing to undo.
mxArray_tag* newStruct(size_t m, size_t n, const std::vector<std::string>& names) {
  size_t count, slots;
  if (mulOverflow(m, n, &count) || mulOverflow(count, names.size(), &slots))
    hostError("Out of memory.");
  for (size_t k = 0; k < names.size(); ++k) {
    if (names[k].empty()) hostError("mxCreateStructMatrix: a field has no name.");
    for (size_t j = 0; j < k; ++j)
      if (names[j] == names[k])
        hostError("mxCreateStructMatrix: the field " + names[k] + " twice.");
  }
  std::vector<std::string>* kept = nullptr;
  try {
    kept = new std::vector<std::string>(names);
  } catch (const std::bad_alloc&) {
    hostError("Out of memory.");
  }
  int64_t accounted = 0;
  size_t bytes = 0;
  void* data = nullptr;
  mxArray_tag* a = nullptr;
  try {
    // Zero-filled because releaseBlocks and adopt take a null slot for an unset field.
    data = allocate(slots, sizeof(mxArray_tag*), accounted, bytes, true);
    a = takeHeader();
  } catch (...) {
    cache.give(data, bytes);
    delete kept;
    throw;
  }
  describe(a, ClassId::Struct, false, false, m, n, sizeof(mxArray_tag*), data, slots);
  a->fieldNames = kept;
  a->dataBytes = bytes;
  a->bytes = accounted;
  a->inlineData = false;
  a->borrowed = false;
  attach(a);
  return a;
}

// Every check comes before the first change, so a refused value leaves the struct as it was. A
// null value just empties the slot. The replaced array is not released but goes back into a list.
void adopt(mxArray_tag* s, size_t slot, mxArray_tag* value) {
  mxArray_tag** fields = (mxArray_tag**)s->data;
  mxArray_tag* old = fields[slot];
  if (value == old) return;
  if (value) {
    if (value->parent) hostError("mxSetField: the array is a field of a struct already.");
    if (host.inCommand && !value->temporary)
      hostError("mxSetField: the array is not one the command made.");
    // Walks from s up to the outermost struct; meeting value there would close a cycle, which a
    // recursive release could not end.
    for (mxArray_tag* up = s; up; up = up->parent)
      if (up == value) hostError("mxSetField: a struct cannot hold itself.");
  }
  if (old) {
    old->parent = nullptr;
    old->temporary = host.inCommand;
    link(old, host.inCommand ? &temporaries : &owned);
  }
  fields[slot] = value;
  if (!value) return;
  unlink(value);
  value->prev = value->next = value;  // in no list: unlinking it changes nothing
  value->temporary = false;
  value->parent = s;
  value->slot = slot;
}

// Head of a circular list that holds no memory of its own; the list is empty when next points back
// to it.
MemoryBlock memoryBlocks;

// The bookkeeping block sits just before the bytes handed out, and only the requested bytes count
// towards liveBytes. Memory taken outside a command joins no list, so freeTemporaryMemory does not
// reach it.
void* newMemory(size_t bytes, bool zero) {
  size_t total = bytes + sizeof(MemoryBlock);
  if (total < bytes || bytes > (size_t)INT64_MAX / 2 || !withinLimit((int64_t)bytes))
    hostError("Out of memory.");
  void* raw = zero ? calloc(1, total) : malloc(total);
  if (!raw) hostError("Out of memory.");
  MemoryBlock* b = new (raw) MemoryBlock;
  b->bytes = bytes;
  b->mark = kMemoryMark;
  b->temporary = host.inCommand;
  if (b->temporary) {
    b->prev = &memoryBlocks;
    b->next = memoryBlocks.next;
    memoryBlocks.next->prev = b;
    memoryBlocks.next = b;
  } else {
    // Linked to itself, so the unlinking in freeMemory works without a special case.
    b->prev = b->next = b;
  }
  host.liveBytes += (int64_t)bytes;
  if (host.liveBytes > host.peakBytes) host.peakBytes = host.liveBytes;
  return b + 1;
}

void freeMemory(void* p) {
  MemoryBlock* b = (MemoryBlock*)p - 1;
  if (b->mark != kMemoryMark) fatal("mxFree of memory that is not from mxMalloc or mxCalloc");
  b->mark = 0;
  b->prev->next = b->next;
  b->next->prev = b->prev;
  host.liveBytes -= (int64_t)b->bytes;
  free(b);
}

void freeTemporaryMemory() {
  while (memoryBlocks.next != &memoryBlocks) freeMemory(memoryBlocks.next + 1);
}

// The pointers are kept, not copied, so the caller's memory must outlive the array. It counts as 0
// bytes, and the borrowed flag keeps releaseBlocks from giving that memory to the cache.
mxArray_tag* newBorrowed(ClassId cls, size_t m, size_t n, bool sparse, bool complex,
                         const void* data, const mwIndex* ir, const mwIndex* jc, size_t capacity) {
  mxArray_tag* a = takeHeader();
  if (cls == ClassId::Cell || cls == ClassId::Struct || cls == ClassId::Function) data = nullptr;
  describe(a, cls, sparse, complex, m, n, elementSizeOf(cls), const_cast<void*>(data), capacity);
  a->ir = const_cast<mwIndex*>(ir);
  a->jc = const_cast<mwIndex*>(jc);
  a->bytes = 0;
  a->inlineData = false;
  a->borrowed = true;
  attach(a);
  return a;
}

}  // namespace subhost_store
