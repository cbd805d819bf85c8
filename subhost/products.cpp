// The substitute host's host calls: the matrix product and the transpose
// that mexCallMATLAB knows, with short paths for small operands.
//
// Each product is made as Octave makes it (liboctave's xgemm, Octave 7): a
// 1x1 operand scales the other entry by entry; an empty inner dimension
// gives zeros; otherwise a row times a column is the BLAS's ddot (summed
// here in order on at most 15 terms, which gives ddot's bits), a matrix
// times a column its dgemv ("N"), a row times a matrix dgemv ("T") on the
// matrix, and every other shape (outer products included) dgemm, each
// into a zero-filled result with alpha 1 and beta 0. Embedded in a real
// host the BLAS is the host's own, so every product has the bits of the
// host's own product of the same operands. mexSegmentProducts makes many
// products of a row and a column in one call, each by the same routine.
#include <new>
#include <stdexcept>

#include "subhost/blas.h"
#include "subhost/store.h"

namespace subhost_store {

[[noreturn]] CK_NOINLINE CK_COLD void operandError(const char* name) {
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
typedef CkDouble2 Pair;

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

// The short path's inner product (below): at most kTinyInner terms summed
// from +0 in order, which is what the reference BLAS's ddot and
// OpenBLAS's do on fewer than 16 terms (tests/unit/subhost_products_test.cpp
// checks it against the BLAS linked in, tests/octave/check_builds_agree.m
// against Octave's own products).
constexpr size_t kTinyInner = 15;

// x0 and y0 stand for x[0] and y[0], which are not read.
inline double sumInOrder(double x0, double y0, const double* x, const double* y, size_t k) {
  double s = 0.0;
  s += x0 * y0;
  for (size_t p = 1; p < k; ++p) s += x[p] * y[p];
  return s;
}

// The product of a 1 x k row and a k x 1 column, k >= 2, on either path.
inline double rowTimesColumn(const double* x, const double* y, size_t k) {
  if (k <= kTinyInner) return sumInOrder(x[0], y[0], x, y, k);
  const BlasInt bk = (BlasInt)k, inc = 1;
  return SUBHOST_DDOT(&bk, x, &inc, y, &inc);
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
  const size_t m = a->m, k = a->n, n = b->n;
  if (m == 0 || n == 0 || k == 0) return newDense(m, n, true);
  if (m > kBlasMax || n > kBlasMax || k > kBlasMax) hostError("Out of memory.");
  // Zero-filled before the BLAS writes it, as Octave's result is.
  mxArray_tag* r = newDense(m, n, true);
  double* z = (double*)r->data;
  noteWork(r->capacity > k ? r->capacity : k);
  const BlasInt bm = (BlasInt)m, bn = (BlasInt)n, bk = (BlasInt)k, inc = 1;
  const double one = 1.0, zero = 0.0;
  if (m == 1 && n == 1)
    z[0] = rowTimesColumn(x, y, k);
  else if (n == 1)
    SUBHOST_DGEMV("N", &bm, &bk, &one, x, &bm, y, &inc, &zero, z, &inc, 1);
  else if (m == 1)
    SUBHOST_DGEMV("T", &bk, &bn, &one, y, &bk, x, &inc, &zero, z, &inc, 1);
  else
    SUBHOST_DGEMM("N", "N", &bm, &bn, &bk, &one, x, &bm, y, &bk, &zero, z, &bm, 1, 1);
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

// The product of small operands on a short path of its own: both dense
// real doubles within their allocations, a result of at most
// kInlineValues values (kept in the header), a scalar factor or an inner
// product of at most kTinyInner terms, with a header at hand. Null when any
// of that does not hold; the general path then takes the call. A scalar
// factor is the general path's own loop, the inner product its sumInOrder.
static_assert(kInlineValues == 4, "scaleFew writes at most four values");

// z[i] = s * y[i] and z[i] = x[i] * s for count <= 4, unrolled: a loop of
// unknown length costs more than the products on these sizes.
inline void scaleFew(double* z, double s, const double* y, size_t count) {
  switch (count) {
    case 4:
      z[3] = s * y[3];
      [[fallthrough]];
    case 3:
      z[2] = s * y[2];
      [[fallthrough]];
    case 2:
      z[1] = s * y[1];
      [[fallthrough]];
    case 1:
      z[0] = s * y[0];
  }
}

inline void scaleFewRight(double* z, const double* x, double s, size_t count) {
  switch (count) {
    case 4:
      z[3] = x[3] * s;
      [[fallthrough]];
    case 3:
      z[2] = x[2] * s;
      [[fallthrough]];
    case 2:
      z[1] = x[1] * s;
      [[fallthrough]];
    case 1:
      z[0] = x[0] * s;
  }
}

// Takes the small header r (the head of its list, values written) into use
// as an m x n result. Class, storage and the value pointer are set already.
inline mxArray_tag* tinyResult(mxArray_tag* r, size_t m, size_t n) {
  const size_t count = m * n;
  const int64_t bytes = (int64_t)(count * 8);
  smallHeaders = r->next;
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

inline mxArray_tag* tinyProduct(const mxArray_tag* a, const mxArray_tag* b) {
  mxArray_tag* r = smallHeaders;
  if (!kReuseBlocks || !r || !a || !b || !(a->plain & b->plain)) return nullptr;
  const size_t am = a->m, an = a->n, bm = b->m, bn = b->n;
  if (((am | an | bm | bn) >> 8) != 0 || am * an > a->capacity || bm * bn > b->capacity)
    return nullptr;
  const double* x = (const double*)a->data;
  const double* y = (const double*)b->data;
  double* z = r->inlineValues;
  if (am == 1 && an == 1) {  // x0 * y
    const size_t count = bm * bn;
    if (count > kInlineValues || !withinLimit((int64_t)(count * 8))) return nullptr;
    scaleFew(z, x[0], y, count);
    return tinyResult(r, bm, bn);
  }
  if (bm == 1 && bn == 1) {  // x * y0
    const size_t count = am * an;
    if (count > kInlineValues || !withinLimit((int64_t)(count * 8))) return nullptr;
    scaleFewRight(z, x, y[0], count);
    return tinyResult(r, am, an);
  }
  if (am == 1 && bn == 1 && an == bm && an > 0 && an <= kTinyInner) {  // row times column
    if (!withinLimit(8)) return nullptr;
    z[0] = sumInOrder(x[0], y[0], x, y, an);
    return tinyResult(r, 1, 1);
  }
  return nullptr;
}

// The transpose of at most kInlineValues values on the same short path.
inline mxArray_tag* tinyTranspose(const mxArray_tag* a) {
  mxArray_tag* r = smallHeaders;
  if (!kReuseBlocks || !r || !a || !a->plain) return nullptr;
  const size_t m = a->m, n = a->n;
  if (((m | n) >> 8) != 0 || m * n > kInlineValues || m * n > a->capacity ||
      !withinLimit((int64_t)(m * n * 8)))
    return nullptr;
  const double* x = (const double*)a->data;
  double* z = r->inlineValues;
  for (size_t j = 0; j < n; ++j)
    for (size_t i = 0; i < m; ++i) z[j + i * n] = x[i + j * m];
  return tinyResult(r, n, m);
}

// Every other host call, checked in full.
CK_NOINLINE int generalCall(int nlhs, mxArray* plhs[], int nrhs, mxArray* prhs[],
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

}  // namespace subhost_store

using namespace subhost_store;

// The check before a host call that the countdown calls for: that the call
// comes from inside a command (outside one the countdown stays at zero),
// and the interrupt poll.
CK_NOINLINE CK_COLD void checkpoint() {
  if (!host.inCommand) fatal("mexCallMATLAB outside a command");
  host.pollCountdown = kPollEvery - 1;
  if (host.poll && host.poll())
    throw Abandon{subhost::Ending::Interrupted, "Interrupted.", std::string()};
}

extern "C" int mexCallMATLAB(int nlhs, mxArray* plhs[], int nrhs, mxArray* prhs[],
                             const char* name) {
  host.hostCalls += 1;
  if (--host.pollCountdown < 0) checkpoint();
  if (nlhs == 1 && nrhs == 2 && name[0] == '*' && name[1] == '\0') {
    if (mxArray_tag* r = tinyProduct(prhs[0], prhs[1])) {
      plhs[0] = r;
      return 0;
    }
  }
  if (nlhs == 1 && nrhs == 1 && name[0] == '\'' && name[1] == '\0') {
    if (mxArray_tag* r = tinyTranspose(prhs[0])) {
      plhs[0] = r;
      return 0;
    }
  }
  return generalCall(nlhs, plhs, nrhs, prhs, name);
}

// Each segment's product as product() makes that of a 1 x k row and a k x 1
// column: zero terms give +0, one term is a scalar factor, more go to
// rowTimesColumn. A changed first value is read as +0 where the terms are
// summed here, and made +0 in a copy where the BLAS reads them.
extern "C" void mexSegmentProducts(size_t count, const int32_t* lengths, const double* a,
                                   const double* b, int zeroFirst, double* r, double* scratchA,
                                   double* scratchB) {
  host.hostCalls += 1;
  host.pollCountdown -= count > (size_t)kPollEvery ? kPollEvery : (int)count;
  if (host.pollCountdown < 0) checkpoint();
  const bool zeroA = (zeroFirst & SUBHOST_A_FIRST_ZERO) != 0;
  const bool zeroB = (zeroFirst & SUBHOST_B_FIRST_ZERO) != 0;
  size_t terms = 0;
  for (size_t j = 0; j < count; ++j) {
    const size_t k = (size_t)lengths[j];
    terms += k;
    if (k == 0) {
      r[j] = 0.0;
      continue;
    }
    const double a0 = zeroA ? 0.0 : a[0], b0 = zeroB ? 0.0 : b[0];
    if (k == 1) {
      r[j] = a0 * b0;
    } else if (k <= kTinyInner) {
      r[j] = sumInOrder(a0, b0, a, b, k);
    } else {
      if (k > kBlasMax) hostError("Out of memory.");
      const double* x = a;
      const double* y = b;
      if (zeroA) {
        memcpy(scratchA, a, k * sizeof(double));
        scratchA[0] = 0.0;
        x = scratchA;
      }
      if (zeroB && b == a && zeroA) {
        y = scratchA;
      } else if (zeroB) {
        memcpy(scratchB, b, k * sizeof(double));
        scratchB[0] = 0.0;
        y = scratchB;
      }
      r[j] = rowTimesColumn(x, y, k);
    }
    a += k;
    b += k;
  }
  noteWork(terms);
}
