// Z = congquot(A, Q, Evsum, blk): for every diagonal block k of the sparse
// block-diagonal matrices A, Q and Evsum,
//   Z_k = Q_k * ((Q_k' * A_k * Q_k) ./ E_k') * Q_k'.
// Z is sparse with the pattern of Evsum. Every product and transpose comes
// from the host; each host result is freed as soon as it has been used.
#include <string.h>

#include "host/views.h"

namespace {

const char* const kCommand = "congquot";

// What a walk over a sparse input's pattern found.
enum PatternFault {
  patternSound,
  patternCorrupt,        // column starts or row indices not a valid compressed-column array
  patternOutsideBlocks,  // an entry in a block's columns outside the block's rows
  patternNotFullBlocks,  // (Evsum only) not exactly every entry of every diagonal block
};

// One pass over the columns of s. Column starts must begin at 0, never
// decrease and stay within the stored count; within a column row indices
// must ascend strictly and lie inside the matrix. In the columns of block k
// every row must lie in block k; with fullBlocks, each such column must
// hold exactly the rows of its block and nothing may be stored past the
// last block. The sizes are nonnegative and add up to at most s.n.
PatternFault checkPattern(const SparseMatrixView& s, const double* blk, int64_t blockCount,
                          bool fullBlocks) {
  const int64_t stored = (int64_t)s.jc[s.n];
  if (s.jc[0] != 0 || stored < 0) return patternCorrupt;
  int64_t j = 0;
  for (int64_t k = 0; k < blockCount; ++k) {
    const int64_t size = blockSize(blk[k]);
    const int64_t d = j, e = j + size;
    for (; j < e; ++j) {
      const int64_t first = (int64_t)s.jc[j], last = (int64_t)s.jc[j + 1];
      if (last < first || last > stored) return patternCorrupt;
      int64_t previous = -1;
      for (int64_t p = first; p < last; ++p) {
        const int64_t r = (int64_t)s.ir[p];
        if (r <= previous || r >= s.m) return patternCorrupt;
        previous = r;
        if (r < d || r >= e) return fullBlocks ? patternNotFullBlocks : patternOutsideBlocks;
      }
      if (fullBlocks && last - first != size) return patternNotFullBlocks;
    }
  }
  for (; j < s.n; ++j) {
    const int64_t first = (int64_t)s.jc[j], last = (int64_t)s.jc[j + 1];
    if (last < first || last > stored) return patternCorrupt;
    if (fullBlocks && last != first) return patternNotFullBlocks;
  }
  return patternSound;
}

// Copies the diagonal block in columns d .. d+size-1 of s into the first
// size*size values of scratch (column-major) and advances the value cursor
// past the block's entries. A block stored in full is one straight copy.
void copyBlock(double* scratch, const SparseMatrixView& s, const double*& cursor, int64_t d,
               int32_t size, size_t elemBytes) {
  const int64_t count = (int64_t)size * size;
  const int64_t e = d + size;
  if ((int64_t)s.jc[e] - (int64_t)s.jc[d] == count) {
    memcpy(scratch, cursor, (size_t)count * elemBytes);
    cursor += count;
    return;
  }
  memset(scratch, 0, (size_t)count * elemBytes);
  for (int64_t j = d; j < e; ++j) {
    double* column = scratch + (j - d) * size;
    for (int64_t p = (int64_t)s.jc[j]; p < (int64_t)s.jc[j + 1]; ++p) {
      column[(int64_t)s.ir[p] - d] = *cursor;
      ++cursor;
    }
  }
}

// Fills the values of Z block by block. The patterns of A, Q and Evsum have
// been checked: block k's entries of A and Q lie in its rows, ascending, and
// Evsum stores every entry of every block.
void congruenceBlocks(double* z, const SparseMatrixView& a, const SparseMatrixView& q,
                      const double* evsum, int64_t blockCount, const double* blk, int32_t maxBlock,
                      size_t elemBytes) {
  mxArray* blockA = mxCreateDoubleMatrix((mwSize)maxBlock, (mwSize)maxBlock, mxREAL);
  mxArray* blockQ = mxCreateDoubleMatrix((mwSize)maxBlock, (mwSize)maxBlock, mxREAL);
  double* as = mxGetPr(blockA);
  double* qs = mxGetPr(blockQ);
  const double* aAt = a.pr;
  const double* qAt = q.pr;
  int64_t d = 0;
  for (int64_t k = 0; k < blockCount; ++k) {
    const int32_t size = blockSize(blk[k]);
    const int64_t count = (int64_t)size * size;
    mxSetM(blockA, (mwSize)size);
    mxSetN(blockA, (mwSize)size);
    mxSetM(blockQ, (mwSize)size);
    mxSetN(blockQ, (mwSize)size);
    copyBlock(as, a, aAt, d, size, elemBytes);
    copyBlock(qs, q, qAt, d, size, elemBytes);

    // T = (A_k Q_k)' Q_k, then T ./ E_k in place.
    mxArray* aq = hostProduct(kCommand, blockA, blockQ, (size_t)size, (size_t)size);
    mxArray* aqT = hostTranspose(kCommand, aq, (size_t)size, (size_t)size);
    mxDestroyArray(aq);
    mxArray* t = hostProduct(kCommand, aqT, blockQ, (size_t)size, (size_t)size);
    mxDestroyArray(aqT);
    double* tv = mxGetPr(t);
    for (int64_t i = 0; i < count; ++i) tv[i] = tv[i] / evsum[i];

    // Z_k = Q_k (Q_k T)'.
    mxArray* qt = hostProduct(kCommand, blockQ, t, (size_t)size, (size_t)size);
    mxDestroyArray(t);
    mxArray* qtT = hostTranspose(kCommand, qt, (size_t)size, (size_t)size);
    mxDestroyArray(qt);
    mxArray* r = hostProduct(kCommand, blockQ, qtT, (size_t)size, (size_t)size);
    mxDestroyArray(qtT);
    memcpy(z, mxGetPr(r), (size_t)count * elemBytes);
    mxDestroyArray(r);

    z += count;
    evsum += count;
    d += size;
  }
  mxDestroyArray(blockA);
  mxDestroyArray(blockQ);
}

// The argument tests after the counts, then the output and the blocks.
void congquot(mxArray* plhs[], const mxArray* A, const mxArray* Q, const mxArray* E,
              const mxArray* blk) {
  const int64_t n = (int64_t)mxGetM(A);
  if ((int64_t)mxGetN(A) != n) return failWith(kCommand, "A must be square.");
  if ((int64_t)mxGetN(Q) != (int64_t)mxGetM(Q)) return failWith(kCommand, "Q must be square.");
  if ((int64_t)mxGetN(Q) != n) return failWith(kCommand, "A and Q must have same dimension.");
  if ((int64_t)mxGetN(E) != (int64_t)mxGetM(E)) return failWith(kCommand, "Evsum must be square.");
  if ((int64_t)mxGetN(E) != n) return failWith(kCommand, "A and Evsum must have same dimension.");
  const int64_t blockCount = largerDimension(blk);
  if (blockCount <= 1) return failWith(kCommand, "multiple blocks required.");
  if (blockCount > n) return failWith(kCommand, "too many blocks.");
  if (!mxIsSparse(A) || !mxIsSparse(Q) || !mxIsSparse(E))
    return failWith(kCommand, "block diagonal matrices must be sparse.");

  const size_t elemBytes = mxGetElementSize(A);
  const SparseMatrixView a = sparseView(A);
  BlockStructure b;
  if (!blocksRead(kCommand, blk, b)) return;
  const SparseMatrixView q = sparseView(Q);
  const SparseMatrixView e = sparseView(E);
  if ((int64_t)e.jc[n] < b.sumSquares)
    return failWith(kCommand, "all blocks of Evsum must have nonzero entries.");

  // Sizes the walk cannot take, classes it cannot read, and patterns that
  // are malformed or not the block diagonal that blk describes.
  if (b.minSize < 0) return failWith(kCommand, "block sizes must be nonnegative.");
  if (b.sum > n) return failWith(kCommand, "block sizes add up to more than the dimension of A.");
  if (!mxIsDouble(A)) return failWith(kCommand, "A must be double.");
  if (!mxIsDouble(Q)) return failWith(kCommand, "Q must be double.");
  if (!mxIsDouble(E)) return failWith(kCommand, "Evsum must be double.");
  const struct {
    const SparseMatrixView* view;
    bool fullBlocks;
    const char* corrupt;
    const char* misplaced;
  } patterns[3] = {
      {&a, false, "A has an invalid sparse pattern.", "A must be block diagonal."},
      {&q, false, "Q has an invalid sparse pattern.", "Q must be block diagonal."},
      {&e, true, "Evsum has an invalid sparse pattern.",
       "Evsum must store exactly the entries of its diagonal blocks."},
  };
  for (const auto& p : patterns) {
    PatternFault fault = checkPattern(*p.view, b.data, blockCount, p.fullBlocks);
    if (fault == patternCorrupt) return failWith(kCommand, p.corrupt);
    if (fault != patternSound) return failWith(kCommand, p.misplaced);
  }

  const int64_t stored = b.sumSquares;
  plhs[0] = mxCreateSparse((mwSize)n, (mwSize)n, (mwSize)stored, mxREAL);
  memcpy(mxGetJc(plhs[0]), e.jc, (size_t)(n + 1) * sizeof(mwIndex));
  if (stored > 0) memcpy(mxGetIr(plhs[0]), e.ir, (size_t)stored * sizeof(mwIndex));
  congruenceBlocks(mxGetPr(plhs[0]), a, q, e.pr, blockCount, b.data, b.maxSize, elemBytes);
}

}  // namespace

extern "C" void mexFunction(int nlhs, mxArray* plhs[], int nrhs, const mxArray* prhs[]) {
  if (countsAccepted(kCommand, nrhs, 4, "four input arguments.", nlhs, true))
    congquot(plhs, prhs[0], prhs[1], prhs[2], prhs[3]);
}
