// R = hquot(A, Evsum, blk): A ./ Evsum for block-diagonal A and Evsum whose
// diagonal blocks have the sizes in blk.
//
// Sparse inputs: R stores exactly the entries A stores, each divided by
// Evsum's entry at the same position. Full inputs (at most one block): A and
// Evsum are taken as symmetric, only their lower triangles are read, and R is
// the symmetric matrix whose lower triangle is the quotient.
#include <string.h>

#include "host/views.h"

namespace {

const char* const kCommand = "hquot";

// Sparse pass when aIr is given, dense pass otherwise. The sparse pass needs
// sound patterns and Evsum storing an entry wherever A stores one
// (divisorsStored); it walks Evsum's column up to the row of A's entry.
void elementwiseQuotient(double* outPr, mwIndex* outIr, mwIndex* outJc, const double* aPr,
                         const mwIndex* aIr, const mwIndex* aJc, const double* ePr,
                         const mwIndex* eIr, const mwIndex* eJc, int64_t n) {
  if (aIr) {
    int64_t stored = (int64_t)aJc[n];
    memcpy(outJc, aJc, (size_t)(n + 1) * sizeof(mwIndex));
    if (stored > 0) memcpy(outIr, aIr, (size_t)stored * sizeof(mwIndex));
    for (int64_t c = 0; c < n; ++c) {
      int64_t k = (int64_t)eJc[c];
      int64_t pEnd = (int64_t)aJc[c + 1];
      for (int64_t p = (int64_t)aJc[c]; p < pEnd; ++p) {
        mwIndex r = aIr[p];
        while (eIr[k] < r) ++k;
        outPr[p] = aPr[p] / ePr[k];
      }
    }
    return;
  }
  // Each quotient below the diagonal is stored at (i, j) and then at (j, i).
  for (int64_t j = 0; j < n; ++j) {
    const double* aCol = aPr + j * n;
    const double* eCol = ePr + j * n;
    double* outCol = outPr + j * n;
    outCol[j] = aCol[j] / eCol[j];
    for (int64_t i = j + 1; i < n; ++i) {
      double q = aCol[i] / eCol[i];
      outCol[i] = q;
      outPr[j + i * n] = q;
    }
  }
}

// True when Evsum stores an entry at every position where A stores one
// (both patterns sound).
bool divisorsStored(const mwIndex* aJc, const mwIndex* aIr, const mwIndex* eJc, const mwIndex* eIr,
                    int64_t n) {
  for (int64_t c = 0; c < n; ++c) {
    int64_t k = (int64_t)eJc[c], kEnd = (int64_t)eJc[c + 1];
    for (int64_t p = (int64_t)aJc[c], pEnd = (int64_t)aJc[c + 1]; p < pEnd; ++p) {
      mwIndex r = aIr[p];
      while (k < kEnd && eIr[k] < r) ++k;
      if (k == kEnd || eIr[k] != r) return false;
    }
  }
  return true;
}

// The argument tests after the counts, then the output and the quotient.
void hquot(mxArray* plhs[], const mxArray* a, const mxArray* e, const mxArray* blk) {
  int64_t aRows = (int64_t)mxGetM(a), aCols = (int64_t)mxGetN(a);
  if (aRows != aCols) return failWith(kCommand, "A must be square.");
  int64_t eRows = (int64_t)mxGetM(e), eCols = (int64_t)mxGetN(e);
  if (eRows != eCols) return failWith(kCommand, "Evsum must be square.");
  if (eCols != aRows) return failWith(kCommand, "A and Evsum must have same dimension.");
  int64_t n = eCols;
  if (n < largerDimension(blk)) return failWith(kCommand, "too many blocks.");
  bool aSparse = mxIsSparse(a), eSparse = mxIsSparse(e);
  if (largerDimension(blk) > 1 && !aSparse) return failWith(kCommand, "A should be sparse");
  if (aSparse != eSparse) return failWith(kCommand, "A and Evsum must be both full or both sparse");

  BlockStructure b;
  if (!blocksRead(kCommand, blk, b)) return;
  int64_t s = b.sumSquares;  // saturated, so never below the true sum
  const mwIndex* aJc = aSparse ? mxGetJc(a) : nullptr;
  const mwIndex* eJc = aSparse ? mxGetJc(e) : nullptr;
  if (aSparse && (int64_t)eJc[n] < s) return failWith(kCommand, "error! Evsum has a zero entry.");

  // Classes the passes cannot read, and patterns they cannot walk: more
  // entries than the blocks hold, malformed arrays, a missing divisor.
  if (!mxIsDouble(a)) return failWith(kCommand, "A must be double.");
  if (!mxIsDouble(e)) return failWith(kCommand, "Evsum must be double.");
  const mwIndex* aIr = nullptr;
  const mwIndex* eIr = nullptr;
  if (aSparse) {
    if ((int64_t)aJc[n] > s)
      return failWith(kCommand, "A stores more entries than its diagonal blocks hold.");
    aIr = mxGetIr(a);
    eIr = mxGetIr(e);
    if (!wellFormedPattern(sparseView(a)))
      return failWith(kCommand, "A has an invalid sparse pattern.");
    if (!wellFormedPattern(sparseView(e)))
      return failWith(kCommand, "Evsum has an invalid sparse pattern.");
    if (!divisorsStored(aJc, aIr, eJc, eIr, n))
      return failWith(kCommand, "error! Evsum has a zero entry.");
  }

  if (aSparse) {
    // S fits the index type here: it is at most Evsum's stored count.
    plhs[0] = mxCreateSparse((mwSize)n, (mwSize)n, (mwSize)s, mxREAL);
    elementwiseQuotient(mxGetPr(plhs[0]), mxGetIr(plhs[0]), mxGetJc(plhs[0]), mxGetPr(a), aIr, aJc,
                        mxGetPr(e), eIr, eJc, n);
  } else {
    plhs[0] = mxCreateDoubleMatrix((mwSize)n, (mwSize)n, mxREAL);
    if (n == 0) return;
    elementwiseQuotient(mxGetPr(plhs[0]), nullptr, nullptr, mxGetPr(a), nullptr, nullptr,
                        mxGetPr(e), nullptr, nullptr, n);
  }
}

}  // namespace

extern "C" void mexFunction(int nlhs, mxArray* plhs[], int nrhs, const mxArray* prhs[]) {
  if (countsAccepted(kCommand, nrhs, 3, "three input arguments.", nlhs, true))
    hquot(plhs, prhs[0], prhs[1], prhs[2]);
}
