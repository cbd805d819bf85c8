#include "jordan/jordan_gateway.h"

#include "host/views.h"

void jordanGateway(const char* command, JordanBlocksRoutine blocks, int nlhs, mxArray* plhs[],
                   int nrhs, const mxArray* prhs[]) {
  if (nrhs != 3) return failCount(command, "three input arguments.");
  if (nlhs != 1) return failCount(command, "one output argument.");
  const mxArray* x = prhs[0];
  const mxArray* v = prhs[1];
  const mxArray* blk = prhs[2];

  int64_t xRows = (int64_t)mxGetM(x), xCols = (int64_t)mxGetN(x);
  if (xCols != 1) return failWith(command, "x must be a column vector.");
  if (xRows <= 1) return failWith(command, "x must have length at least two.");
  if (mxIsSparse(x)) return failWith(command, "x must be full.");
  int64_t vRows = (int64_t)mxGetM(v), vCols = (int64_t)mxGetN(v);
  if (vCols != 1) return failWith(command, "v must be a column vector.");
  if (vRows != xRows) return failWith(command, "x and v have incompatible lengths.");
  if (mxIsSparse(v)) return failWith(command, "v must be full.");
  if (largerDimension(blk) < 1) return failWith(command, "block structure vector is empty.");

  BlockStructure b = readBlockStructure(blk);
  if (b.readProblem) return failWith(command, b.readProblem);
  if (b.sum != xRows) return failWith(command, "block structure is incompatible with length of x.");
  // Past the fixed tests: what the computation itself needs.
  if (b.minSize < 1) return failWith(command, "block sizes must be at least one.");
  if (b.count > INT32_MAX) return failWith(command, "too many blocks.");
  if (!mxIsDouble(x)) return failWith(command, "x must be double.");
  if (!mxIsDouble(v)) return failWith(command, "v must be double.");

  int32_t elemBytes = (int32_t)mxGetElementSize(x);
  const double* xData = mxGetPr(x);
  const double* vData = mxGetPr(v);
  plhs[0] = mxCreateDoubleMatrix((mwSize)xRows, 1, mxREAL);
  blocks(mxGetPr(plhs[0]), xData, vData, b.data, (int32_t)b.count, b.maxSize, elemBytes);
}
