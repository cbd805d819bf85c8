// Gateway shared by jprod and jquot: argument tests, block structure,
// output creation, then the walk over the blocks in chunks, calling the
// command's step once per chunk.
#ifndef CONEKERNELS_JORDAN_GATEWAY_H
#define CONEKERNELS_JORDAN_GATEWAY_H

#include <stddef.h>
#include <stdint.h>

#include "host/mexhost.h"

// The two scratch columns, created once per call for the largest block:
// the row and column operands of the host products (hostSegmentProducts).
struct JordanScratch {
  mxArray* row;
  mxArray* column;
};

// Blocks a chunk step takes at most.
const int32_t kJordanChunk = 256;

// count consecutive blocks, of sizes[k] entries each, starting at y, x and
// v: y = L(x) v or L(x) \ v on each. Every entry of y is written.
typedef void (*JordanChunkStep)(const char* command, JordanScratch& scratch, double* y,
                                const double* x, const double* v, const int32_t* sizes,
                                int32_t count);

// A call whose one block is all of x (n entries): the same values as the
// chunk step, with the output y and the inputs x and v themselves as the
// operands of the host products, so that the call makes no scratch. It
// returns false, having written nothing, when that cannot give the chunk
// step's values; the walk then takes the chunk step.
typedef bool (*JordanWholeStep)(const char* command, mxArray* y, const mxArray* x, const mxArray* v,
                                int32_t n, size_t bytes);

void jordanGateway(const char* command, JordanChunkStep step, JordanWholeStep whole, int nlhs,
                   mxArray* plhs[], int nrhs, const mxArray* prhs[]);

#endif
