#include "jordan/jordan_gateway.h"

#include "host/views.h"

namespace {

// Walks the blocks in the order of blk, a chunk of them at a time; a call of
// one block takes the whole step when it can.
void jordanBlocks(const char* command, JordanChunkStep step, JordanWholeStep whole, mxArray* out,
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
  scratch.row = mxCreateDoubleMatrix((mwSize)maxBlock, 1, mxREAL);
  scratch.column = mxCreateDoubleMatrix((mwSize)maxBlock, 1, mxREAL);
  int32_t sizes[kJordanChunk];
  for (int32_t k0 = 0; k0 < blockCount; k0 += kJordanChunk) {
    const int32_t count = blockCount - k0 < kJordanChunk ? blockCount - k0 : kJordanChunk;
    int64_t entries = 0;
    for (int32_t k = 0; k < count; ++k) {
      sizes[k] = blockSize(blk[k0 + k]);
      entries += sizes[k];
    }
    step(command, scratch, y, x, v, sizes, count);
    x += entries;
    v += entries;
    y += entries;
  }
  mxDestroyArray(scratch.row);
  mxDestroyArray(scratch.column);
}

}  // namespace

void jordanGateway(const char* command, JordanChunkStep step, JordanWholeStep whole, int nlhs,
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
  // Every entry is written by the steps.
  plhs[0] = mxCreateUninitNumericMatrix((size_t)xRows, 1, mxDOUBLE_CLASS, mxREAL);
  jordanBlocks(command, step, whole, plhs[0], x, v, b.data, (int32_t)b.count, b.maxSize, elemBytes);
}
