// M = neqmat(A, AAT, x, z, blk): M = sum_k A_k * inv(L(z_k)) * L(x_k) * A_k',
// A_k the k-th column block of A, AAT_k = A_k * A_k' supplied by the caller
// as the k-th m x m block of AAT. The gateway: argument checks, views of
// the inputs and one call of the accumulation, which makes the output
// (normal/neqmat_accumulate.cpp).
#include "host/views.h"
#include "normal/neqmat_accumulate.h"
#include "portable/overflow.h"

namespace {

const char* const kCommand = kNeqmatCommand;

// The argument tests after the counts, then the output and the accumulation.
void neqmat(mxArray* plhs[], const mxArray* A, const mxArray* AAT, const mxArray* x,
            const mxArray* z, const mxArray* blk) {
  const int64_t m = (int64_t)mxGetM(A), n = (int64_t)mxGetN(A);
  if (m == 0 || n == 0) return failWith(kCommand, "A is empty.");
  if (n < 2) return failWith(kCommand, "vectors must have length at least two.");
  if ((int64_t)mxGetN(x) != 1) return failWith(kCommand, "x must a column vector.");
  if ((int64_t)mxGetM(x) != n)
    return failWith(kCommand, "dimension of x is incompatible with size of A.");
  if (mxIsSparse(x)) return failWith(kCommand, "x must be full.");
  if ((int64_t)mxGetN(z) != 1) return failWith(kCommand, "z must a column vector.");
  if ((int64_t)mxGetM(z) != n)
    return failWith(kCommand, "dimension of z is incompatible with size of A.");
  if (mxIsSparse(z)) return failWith(kCommand, "z must be full.");
  const int64_t p = largerDimension(blk);
  if (p < 1) return failWith(kCommand, "block structure vector is empty.");
  int64_t aatColumns;
  if (mulOverflow(m, p, &aatColumns) || (int64_t)mxGetN(AAT) != aatColumns ||
      (int64_t)mxGetM(AAT) != m)
    return failWith(kCommand, "AAT has wrong dimensions.");
  BlockStructure b;
  if (!blocksRead(kCommand, blk, b) || !blocksCutX(kCommand, b, n)) return;
  // Classes the accumulation cannot read and patterns it cannot walk.
  if (!mxIsDouble(A)) return failWith(kCommand, "A must be double.");
  if (!mxIsDouble(AAT)) return failWith(kCommand, "AAT must be double.");
  if (!mxIsDouble(x)) return failWith(kCommand, "x must be double.");
  if (!mxIsDouble(z)) return failWith(kCommand, "z must be double.");
  const SparseMatrixView aView = storageView(A);
  const SparseMatrixView aatView = storageView(AAT);
  if (aView.ir && !wellFormedPattern(aView))
    return failWith(kCommand, "A has an invalid sparse pattern.");
  if (aatView.ir && !wellFormedPattern(aatView))
    return failWith(kCommand, "AAT has an invalid sparse pattern.");

  const size_t e = mxGetElementSize(x);
  plhs[0] = accumulateNormalMatrix(aView, aatView, mxGetPr(x), mxGetPr(z), m, b.data, p, e,
                                   defaultNormalTiling());
}

}  // namespace

extern "C" void mexFunction(int nlhs, mxArray* plhs[], int nrhs, const mxArray* prhs[]) {
  if (countsAccepted(kCommand, nrhs, 5, "five input arguments.", nlhs, false))
    neqmat(plhs, prhs[0], prhs[1], prhs[2], prhs[3], prhs[4]);
}
