// The tiles of neqmat's output and the threads that share them: the block
// table the accumulation fills (normal/neqmat_accumulate.cpp) and the loops
// that add every block's terms to a tile (normal/neqmat_tiles.cpp).
#ifndef CONEKERNELS_NORMAL_NEQMAT_TILES_H
#define CONEKERNELS_NORMAL_NEQMAT_TILES_H

#include <stddef.h>
#include <stdint.h>

#include <atomic>

#include "host/mexhost.h"
#include "normal/neqmat_local.h"

const int64_t kMaxThreads = 256;

// The versions of the tile loops: generic (four lanes where the compiler
// has vectors), AVX2 (four lanes) and AVX-512 (eight lanes), the last two
// where the processor's version is chosen at run time (CK_TARGETS); any
// other number, or one the processor does not run, means the widest it
// runs.
const int64_t kTilesWidest = 0, kTilesGeneric = 1, kTilesAvx2 = 2, kTilesAvx512 = 3;

// Whether the processor runs that version.
CK_NORMAL_LOCAL bool tileVersionRuns(int64_t version);

// One block as the tiles take it. A block whose terms 2 to 8 are no-ops
// outside few rows (normal/neqmat_accumulate.cpp) is kept compact: rows
// holds those rows in ascending order, and a0, wx and wz hold their entries
// only.
struct TileBlock {
  double c[8];       // coefficients of terms 1 to 8
  const double* a0;  // m entries each when allTerms, active when compact
  const double* wx;
  const double* wz;
  const double* aat;    // dense AAT_k; null for sparse AAT
  const int64_t* rows;  // compact: the active rows; null otherwise
  int64_t active;       // compact: their count
  int64_t aatColumn;    // first column of AAT_k in AAT
  int64_t allTerms;     // 1: the block takes terms 2 to 8 too
};
const size_t kBlockDoubles = sizeof(TileBlock) / sizeof(double);
static_assert(sizeof(TileBlock) % sizeof(double) == 0, "block table rows are whole doubles");

// What every tile needs: the output, the blocks and a sparse AAT's arrays
// (null for dense AAT, whose blocks carry their own pointers).
struct TileWork {
  double* out;
  int64_t m;
  const TileBlock* blocks;
  int64_t p;
  const mwIndex* jc;
  const mwIndex* ir;
  const double* pr;
  // Sparse AAT: per block, bit g set when the block may change an entry of
  // the strips of group g (stripGroup); null when every block may change
  // every strip.
  const uint64_t* acts;
};

// The group of a strip: one of 64 runs of consecutive strips.
inline int64_t stripGroup(int64_t strip, int64_t strips) { return strip * 64 / strips; }

// The strips of tiles, taken by the threads one after another.
struct SharedStrips {
  TileWork work;
  int64_t tileRows;
  int64_t tileCols;
  int64_t strips;
  mwIndex* cursors;  // p*tileCols per thread, or null
  int64_t version;   // of the tile loops
  std::atomic<int64_t> next;
  // Set when the host asked the command to stop: no thread takes another
  // strip.
  std::atomic<bool> stopped;
};

// Runs the strips on threads threads, the calling one among them. A thread
// that cannot be started leaves its share to the others. The calling thread
// asks the host before each strip it takes whether to stop (Ctrl-C); once
// asked to, every thread stops before its next strip, and the output is left
// unfinished (the host then keeps nothing of the call).
CK_NORMAL_LOCAL void runStrips(SharedStrips& s, int64_t threads);

#endif
