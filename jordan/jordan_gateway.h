// Gateway shared by jprod and jquot: argument tests, block structure,
// output creation, then one call of the command's computing routine.
#ifndef CONEKERNELS_JORDAN_GATEWAY_H
#define CONEKERNELS_JORDAN_GATEWAY_H

#include <stdint.h>

#include "host/mexhost.h"

// The computing routine of a Jordan command: fills y block by block.
typedef void (*JordanBlocksRoutine)(double* y, const double* x, const double* v, const double* blk,
                                    int32_t blockCount, int32_t maxBlock, int32_t elemBytes);

void jordanGateway(const char* command, JordanBlocksRoutine blocks, int nlhs, mxArray* plhs[],
                   int nrhs, const mxArray* prhs[]);

#endif
