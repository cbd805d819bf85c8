// Gateway shared by jprod and jquot: argument tests, block structure,
// output creation, then the walk over the blocks that calls the command's
// step once per block.
#ifndef CONEKERNELS_JORDAN_GATEWAY_H
#define CONEKERNELS_JORDAN_GATEWAY_H

#include <stddef.h>
#include <stdint.h>

#include "host/mexhost.h"

// The two scratch columns, created once per call for the largest block;
// a step reshapes them for its block before it hands them to the host.
struct JordanScratch {
  mxArray* x;
  mxArray* v;
  double* xs;  // data of x, valid through every reshape
  double* vs;
};

// One block of n entries: y = L(x) v or L(x) \ v. bytes is n times the
// element size, the unit of every block copy.
typedef void (*JordanBlockStep)(const char* command, JordanScratch& scratch, double* y,
                                const double* x, const double* v, int32_t n, size_t bytes);

// A call whose one block is all of x (n entries): the same values as the
// block step, with the output y and the inputs x and v themselves as the
// operands of the host products, so that the call makes no scratch. It
// returns false, having written nothing, when that cannot give the block
// step's values; the walk then takes the block step.
typedef bool (*JordanWholeStep)(const char* command, mxArray* y, const mxArray* x, const mxArray* v,
                                int32_t n, size_t bytes);

void jordanGateway(const char* command, JordanBlockStep step, JordanWholeStep whole, int nlhs,
                   mxArray* plhs[], int nrhs, const mxArray* prhs[]);

#endif
