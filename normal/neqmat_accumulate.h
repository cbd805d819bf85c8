// The computing routine of neqmat: adds every block's contribution
// A_k*inv(L(z_k))*L(x_k)*A_k' into the m x m output.
#ifndef CONEKERNELS_NORMAL_NEQMAT_ACCUMULATE_H
#define CONEKERNELS_NORMAL_NEQMAT_ACCUMULATE_H

#include <stddef.h>
#include <stdint.h>

#include "host/views.h"
#include "normal/neqmat_local.h"

// The command's name, in its messages.
const char* const kNeqmatCommand = "neqmat";

// How the output is cut and shared: tiles of tileRows x tileCols entries,
// column strips of tileCols columns handed to threads. threads 0 picks the
// count from the work (at least minWorkPerThread entry updates a thread,
// at most the processors the process may run on); a positive count is used
// as given, capped by the number of strips. vectors picks the version of
// the tile loops (normal/neqmat_tiles.h).
struct NormalTiling {
  int64_t tileRows;
  int64_t tileCols;
  int64_t threads;
  int64_t minWorkPerThread;
  int64_t vectors;
};

// Thread count named by the text of CONEKERNELS_THREADS: a decimal number
// from 1 to kMaxThreads (256), nothing else; 0 (the default) for null or
// anything else.
CK_NORMAL_LOCAL int64_t threadsFromText(const char* text);

// Tiles of 2048 x 16 entries (whole columns up to m = 2048, which keeps the
// reads of AAT in long runs), threads from CONEKERNELS_THREADS, the widest
// tile loops the processor runs.
CK_NORMAL_LOCAL NormalTiling defaultNormalTiling();

// The threads for s strips: tiling.threads when positive, else one per
// minWorkPerThread entry updates (full blocks of all eight terms on every
// entry, compactWork the active entries of the compact ones), at most the
// usable processors; never more than kMaxThreads or the strips.
CK_NORMAL_LOCAL int64_t threadCount(const NormalTiling& tiling, const SparseMatrixView& AAT,
                                    int64_t m, int64_t p, int64_t full, double compactWork,
                                    int64_t strips);

// The m x m sum of the contributions of the p blocks in the order of blk,
// as a new host array. A and AAT are sparse exactly when their index arrays
// are present; e is the byte size of one value. Host products for w_z,
// w_x, z1'z1 and z1'x1 of blocks of two or more entries, the rest formed
// here; scratch in host arrays. The output is created once the products
// are made and their scratch is given back (it may take the same memory),
// without zeros: each strip of tiles sets its columns to +0 before adding
// to them.
CK_NORMAL_LOCAL mxArray* accumulateNormalMatrix(const SparseMatrixView& A,
                                                const SparseMatrixView& AAT, const double* x,
                                                const double* z, int64_t m, const double* blk,
                                                int64_t p, size_t e, const NormalTiling& tiling);

#endif
