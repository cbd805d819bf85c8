// What every command takes from here: the view of a host array's storage,
// the block-structure reader, the two ways of failing and the host calls.
// Everything here is inline so that each plug-in stays one module.
#ifndef CONEKERNELS_HOST_VIEWS_H
#define CONEKERNELS_HOST_VIEWS_H

#include <stdint.h>
#include <stdio.h>
#include <string.h>

#include "host/mexhost.h"

// Compressed-column storage at the host's own index width.
struct SparseMatrixView {
  int64_t m;
  int64_t n;
  const mwIndex* jc;  // n + 1 column starts; jc[n] is the stored count
  const mwIndex* ir;  // row index of each stored entry
  const double* pr;   // stored values, in the order of ir
};

// Block sizes read from a block structure vector blk: count entries of its
// data, each truncated toward zero to a 32-bit integer.
struct BlockStructure {
  int64_t count;            // larger dimension of blk
  const double* data;       // the raw doubles of blk (null when not readable)
  int64_t sum;              // sum of the sizes
  int64_t sumSquares;       // sum of their squares, saturated at INT64_MAX
  int32_t maxSize;          // running maximum, starting at 0
  int32_t minSize;          // smallest size; INT32_MAX when there is none
  const char* readProblem;  // why the sizes could not be read, or null
};

inline SparseMatrixView sparseView(const mxArray* a) {
  SparseMatrixView v;
  v.m = (int64_t)mxGetM(a);
  v.n = (int64_t)mxGetN(a);
  v.jc = mxGetJc(a);
  v.ir = mxGetIr(a);
  v.pr = mxGetPr(a);
  return v;
}

// Storage view that tells dense from sparse by null index arrays.
inline SparseMatrixView storageView(const mxArray* a) {
  if (mxIsSparse(a)) return sparseView(a);
  SparseMatrixView v;
  v.m = (int64_t)mxGetM(a);
  v.n = (int64_t)mxGetN(a);
  v.jc = nullptr;
  v.ir = nullptr;
  v.pr = mxGetPr(a);
  return v;
}

inline int64_t largerDimension(const mxArray* a) {
  size_t m = mxGetM(a), n = mxGetN(a);
  return (int64_t)(m > n ? m : n);
}

// True when a sparse matrix's compressed-column arrays are well formed:
// column starts begin at 0 and never decrease, and within every column the
// row indices ascend strictly and lie below s.m. Real hosts only hand over
// such arrays; commands that index by them check arrays from elsewhere.
// All column starts are checked before any row index is read, so nothing
// past the stored count s.jc[s.n] is touched.
inline bool wellFormedPattern(const SparseMatrixView& s) {
  if (s.jc[0] != 0) return false;
  for (int64_t c = 0; c < s.n; ++c)
    if (s.jc[c + 1] < s.jc[c]) return false;
  for (int64_t c = 0; c < s.n; ++c) {
    int64_t previous = -1;
    for (int64_t q = (int64_t)s.jc[c], end = (int64_t)s.jc[c + 1]; q < end; ++q) {
      int64_t row = (int64_t)s.ir[q];
      if (row <= previous || row >= s.m) return false;
      previous = row;
    }
  }
  return true;
}

// True when d truncates toward zero to a 32-bit integer (NaN is not).
inline bool fitsBlockSize(double d) { return d > -2147483649.0 && d < 2147483648.0; }

// The size of one block; only for entries that passed readBlockStructure.
inline int32_t blockSize(double d) { return (int32_t)d; }

// Reads blk in one pass. A sparse, non-double or entry-less blk is not read
// at all, and a NaN, infinite or out-of-range entry stops the reading; either
// way readProblem names the fault and the figures are not to be used.
inline BlockStructure readBlockStructure(const mxArray* blk) {
  BlockStructure b;
  b.count = largerDimension(blk);
  b.data = nullptr;
  b.sum = 0;
  b.sumSquares = 0;
  b.maxSize = 0;
  b.minSize = INT32_MAX;
  b.readProblem = nullptr;
  if (mxIsSparse(blk)) {
    b.readProblem = "block structure vector must be full.";
    return b;
  }
  if (!mxIsDouble(blk)) {
    b.readProblem = "block structure vector must be double.";
    return b;
  }
  if ((int64_t)mxGetNumberOfElements(blk) < b.count) {
    b.readProblem = "block structure vector is empty.";
    return b;
  }
  const double* d = mxGetPr(blk);
  for (int64_t k = 0; k < b.count; ++k) {
    if (!fitsBlockSize(d[k])) {
      b.readProblem = "block size is NaN, infinite or out of range.";
      return b;
    }
    int32_t s = blockSize(d[k]);
    int64_t square = (int64_t)s * s;
    b.sum += s;
    if (b.sumSquares > INT64_MAX - square)
      b.sumSquares = INT64_MAX;
    else
      b.sumSquares += square;
    if (s > b.maxSize) b.maxSize = s;
    if (s < b.minSize) b.minSize = s;
  }
  b.data = d;
  return b;
}

// Reports "command requires <requirement>", the messages about the number
// of arguments; does not return.
inline void failCount(const char* command, const char* requirement) {
  char text[256];
  snprintf(text, sizeof text, "%s requires %s", command, requirement);
  mexErrMsgTxt(text);
}

// The first two tests of every command: the number of inputs must be
// inputs ("command requires <inputWords>"), then the number of outputs
// exactly one, or at most one when outputOptional. False when a test failed.
inline bool countsAccepted(const char* command, int nrhs, int inputs, const char* inputWords,
                           int nlhs, bool outputOptional) {
  if (nrhs != inputs) {
    failCount(command, inputWords);
    return false;
  }
  if (outputOptional ? nlhs > 1 : nlhs != 1) {
    failCount(command, "one output argument.");
    return false;
  }
  return true;
}

// Reports "command: complaint" as the command's error; does not return.
inline void failWith(const char* command, const char* complaint) {
  char text[256];
  snprintf(text, sizeof text, "%s: %s", command, complaint);
  mexErrMsgTxt(text);
}

// Reads blk into b (readBlockStructure) and reports why it could not be
// read as the command's error. False when it was reported.
inline bool blocksRead(const char* command, const mxArray* blk, BlockStructure& b) {
  b = readBlockStructure(blk);
  if (!b.readProblem) return true;
  failWith(command, b.readProblem);
  return false;
}

// The tests of blocks that cut x of the given length into cones (jprod,
// jquot, neqmat): the sizes add up to it, then each is at least one. False
// when one failed and was reported.
inline bool blocksCutX(const char* command, const BlockStructure& b, int64_t length) {
  if (b.sum != length) {
    failWith(command, "block structure is incompatible with length of x.");
    return false;
  }
  if (b.minSize < 1) {
    failWith(command, "block sizes must be at least one.");
    return false;
  }
  return true;
}

// Whether the host asks the running command to stop (Ctrl-C), for loops
// that make no host call; asked from the thread that runs the command. A
// command that sees true returns as soon as it can: the host then ends the
// call as interrupted and keeps nothing it made. The real hosts' MEX API has
// no such call (there a MEX file is interrupted only when it returns), so
// there it is always false; the substitute host answers for the real host
// that embeds it.
inline bool interruptRequested() {
#if defined(CONEKERNELS_REAL_HOST)
  return false;
#else
  return mexInterruptRequested();
#endif
}

// One host call with one result: the host product of first and second
// (name CK_HOST_PRODUCT) or the host transpose of first (CK_HOST_TRANSPOSE,
// second null), a rows x cols array. A real host calls whatever function of
// that name the user's path holds, which may return anything, so there the
// result must be a real full double rows x cols array, and anything else is
// the command's error; the substitute host computes these itself. The
// caller destroys the result.
inline mxArray* checkedHostCall(const char* command, const char* name, mxArray* first,
                                mxArray* second, size_t rows, size_t cols) {
  mxArray* operands[2] = {first, second};
  mxArray* result = nullptr;
  mexCallMATLAB(1, &result, second ? 2 : 1, operands, name);
#if defined(CONEKERNELS_REAL_HOST)
  if (!result || !mxIsDouble(result) || mxIsSparse(result) || mxIsComplex(result) ||
      mxGetM(result) != rows || mxGetN(result) != cols ||
      (rows != 0 && cols != 0 && !mxGetPr(result))) {
    if (result) mxDestroyArray(result);
    failWith(command, second ? "host product returned a result of the wrong kind."
                             : "host transpose returned a result of the wrong kind.");
  }
#else
  (void)command;
  (void)rows;
  (void)cols;
#endif
  return result;
}

// The host product a * b, a rows x cols array; the caller destroys it.
inline mxArray* hostProduct(const char* command, mxArray* a, mxArray* b, size_t rows, size_t cols) {
  return checkedHostCall(command, CK_HOST_PRODUCT, a, b, rows, cols);
}

// The host transpose of a, a rows x cols array; the caller destroys it.
inline mxArray* hostTranspose(const char* command, mxArray* a, size_t rows, size_t cols) {
  return checkedHostCall(command, CK_HOST_TRANSPOSE, a, nullptr, rows, cols);
}

// The host product of a row and a column of equal length, read and freed.
inline double hostScalarProduct(const char* command, mxArray* row, mxArray* column) {
  mxArray* result = hostProduct(command, row, column, 1, 1);
  const double value = mxGetPr(result)[0];
  mxDestroyArray(result);
  return value;
}

// Flags of hostSegmentProducts: the first value of every segment of a (of
// b) is taken as +0.
#if defined(CONEKERNELS_REAL_HOST)
#define CK_A_FIRST_ZERO 1
#define CK_B_FIRST_ZERO 2
#else
#define CK_A_FIRST_ZERO SUBHOST_A_FIRST_ZERO
#define CK_B_FIRST_ZERO SUBHOST_B_FIRST_ZERO
#endif

// The host products r[k] = a_k * b_k for k < count, where a_k is the next
// lengths[k] values of a as a 1 x n row and b_k those of b as an n x 1
// column (a_0 and b_0 start at a[0] and b[0]), with first values taken as
// +0 where zeroFirst says. rowScratch and columnScratch are real double
// arrays with room for the longest segment. Against a real host each
// segment of two or more values is one host product of the scratch arrays,
// reshaped to 1 x n and n x 1 and given the segment's values; a segment of
// one value is a product with a 1x1 operand, formed here as the host forms
// it. The substitute host makes them all in one call, with the bits the
// products one by one would have, and the scratch's values as room for the
// copies it needs.
inline void hostSegmentProducts(const char* command, int32_t count, const int32_t* lengths,
                                const double* a, const double* b, int zeroFirst, double* r,
                                mxArray* rowScratch, mxArray* columnScratch) {
#if defined(CONEKERNELS_REAL_HOST)
  double* row = mxGetPr(rowScratch);
  double* column = mxGetPr(columnScratch);
  for (int32_t k = 0; k < count; ++k) {
    const int32_t n = lengths[k];
    const size_t bytes = (size_t)n * sizeof(double);
    if (n <= 1) {
      r[k] = n == 0 ? 0.0
                    : ((zeroFirst & CK_A_FIRST_ZERO) ? 0.0 : a[0]) *
                          ((zeroFirst & CK_B_FIRST_ZERO) ? 0.0 : b[0]);
    } else {
      memcpy(row, a, bytes);
      memcpy(column, b, bytes);
      if (zeroFirst & CK_A_FIRST_ZERO) row[0] = 0.0;
      if (zeroFirst & CK_B_FIRST_ZERO) column[0] = 0.0;
      mxSetM(rowScratch, 1);
      mxSetN(rowScratch, (mwSize)n);
      mxSetM(columnScratch, (mwSize)n);
      mxSetN(columnScratch, 1);
      r[k] = hostScalarProduct(command, rowScratch, columnScratch);
    }
    a += n;
    b += n;
  }
#else
  (void)command;
  mexSegmentProducts((size_t)count, lengths, a, b, zeroFirst, r, mxGetPr(rowScratch),
                     mxGetPr(columnScratch));
#endif
}

#endif
