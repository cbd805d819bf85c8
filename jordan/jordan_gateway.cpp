#include "jordan/jordan_gateway.h"

#include "host/views.h"

namespace {

// Walks the blocks in the order of blk, each of them one step; a call of
// one block takes the whole step when it can.
void jordanBlocks(const char* command, JordanBlockStep step, JordanWholeStep whole, mxArray* out,
                  const mxArray* xArray, const mxArray* vArray, const double* blk,
                  int32_t blockCount, int32_t maxBlock, int32_t elemBytes) {
  double* y = mxGetPr(out);
  const double* x = mxGetPr(xArray);
  const double* v = mxGetPr(vArray);
  // The inputs can be operands only when they are real: a host product of
  // a complex one would take its imaginary parts too.
  if (blockCount == 1 && !mxIsComplex(xArray) && !mxIsComplex(vArray) &&
      whole(command, out, xArray, vArray, maxBlock, (size_t)maxBlock * (size_t)elemBytes))
    return;
  JordanScratch scratch;
  scratch.x = mxCreateDoubleMatrix((mwSize)maxBlock, 1, mxREAL);
  scratch.v = mxCreateDoubleMatrix((mwSize)maxBlock, 1, mxREAL);
  scratch.xs = mxGetPr(scratch.x);
  scratch.vs = mxGetPr(scratch.v);
  for (int32_t k = 0; k < blockCount; ++k) {
    const int32_t n = blockSize(blk[k]);
    step(command, scratch, y, x, v, n, (size_t)n * (size_t)elemBytes);
    x += n;
    v += n;
    y += n;
  }
  mxDestroyArray(scratch.x);
  mxDestroyArray(scratch.v);
}

}  // namespace

void jordanGateway(const char* command, JordanBlockStep step, JordanWholeStep whole, int nlhs,
                   mxArray* plhs[], int nrhs, const mxArray* prhs[]) {
  if (!countsAccepted(command, nrhs, 3, "three input arguments.", nlhs, false)) return;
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

  BlockStructure b;
  if (!blocksRead(command, blk, b) || !blocksCutX(command, b, xRows)) return;
  // Counts the walk cannot take and classes it cannot read.
  if (b.count > INT32_MAX) return failWith(command, "too many blocks.");
  if (!mxIsDouble(x)) return failWith(command, "x must be double.");
  if (!mxIsDouble(v)) return failWith(command, "v must be double.");

  int32_t elemBytes = (int32_t)mxGetElementSize(x);
  plhs[0] = mxCreateDoubleMatrix((mwSize)xRows, 1, mxREAL);
  jordanBlocks(command, step, whole, plhs[0], x, v, b.data, (int32_t)b.count, b.maxSize, elemBytes);
}
