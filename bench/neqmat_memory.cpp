// Peak memory of one neqmat call in the substitute host, for a growing number
// of blocks at m = 1500. The host counts the bytes of every live array; the
// figure is the highest count during the call less what lived before it (the
// inputs). The last column is 3*m*p doubles, the vectors of the blocks, beside
// which the call holds a copy of the widest block of A (m*5 doubles) and
// small scratch.
//
//   build/<dir>/bench/neqmat_memory
#include <stdio.h>

#include <random>
#include <vector>

#include "subhost/subhost.h"
#include "tests/support/compressed.h"

namespace {

const int kRows = 1500;
const int kBlockSize = 5;

double mib(int64_t bytes) { return (double)bytes / (1024.0 * 1024.0); }

// One call with p blocks; A has the given density of nonzeros, AAT holds the
// blocks' A_k*A_k'. Returns false when the call failed.
bool measure(const subhost::Command& neqmat, int p, bool sparse, double density) {
  const size_t m = kRows, nk = kBlockSize, n = nk * (size_t)p;
  std::mt19937 rng(1);
  std::uniform_real_distribution<double> u(0.0, 1.0);
  std::vector<double> a(m * n, 0.0);
  for (double& v : a)
    if (u(rng) < density) v = u(rng) - 0.5;
  std::vector<double> aat(m * m * (size_t)p, 0.0);
  for (size_t k = 0; k < (size_t)p; ++k)
    for (size_t c = k * nk; c < (k + 1) * nk; ++c)
      for (size_t j = 0; j < m; ++j) {
        double ajc = a[j + c * m];
        if (ajc == 0.0) continue;
        double* col = &aat[k * m * m + j * m];
        for (size_t i = 0; i < m; ++i) col[i] += a[i + c * m] * ajc;
      }
  std::vector<double> x(n), z(n), blk((size_t)p, (double)nk);
  for (size_t i = 0; i < n; ++i) {
    bool first = i % nk == 0;
    x[i] = first ? 3.0 : 0.5;
    z[i] = first ? 2.5 : 0.25 * u(rng);
  }
  mxArray* A = compressed::stored(m, n, a, sparse);
  mxArray* AAT = compressed::stored(m, m * (size_t)p, aat, sparse);
  aat.clear();
  aat.shrink_to_fit();
  mxArray* xa = subhost::makeDense(n, 1, x);
  mxArray* za = subhost::makeDense(n, 1, z);
  mxArray* ba = subhost::makeDense(1, (size_t)p, blk);

  subhost::resetPeak();
  subhost::MemoryStats before = subhost::memoryStats();
  subhost::Outcome out = subhost::call(neqmat, 1, {A, AAT, xa, za, ba});
  subhost::MemoryStats after = subhost::memoryStats();
  bool ok = out.ending == subhost::Ending::Returned;
  if (ok) {
    int64_t output = (int64_t)m * m * 8;
    int64_t peak = after.peakBytes - before.liveBytes;
    int64_t vectors = 3 * (int64_t)m * p * 8;
    printf("%-14s %4d %16.1f %12.1f %12.1f %24.1f\n", sparse ? "sparse, sparse" : "dense, dense", p,
           mib(peak), mib(output), mib(peak - output), mib(vectors));
    subhost::destroy(out.result);
  } else {
    printf("%-14s %4d  call failed: %s\n", sparse ? "sparse, sparse" : "dense, dense", p,
           out.message.c_str());
  }
  for (mxArray* arr : {A, AAT, xa, za, ba}) subhost::destroy(arr);
  return ok;
}

}  // namespace

int main() {
  subhost::Command neqmat = subhost::loadCommand(CK_PLUGIN_DIR, "neqmat");
  printf("neqmat, one call, m = %d, blocks of %d columns (substitute host, MiB)\n", kRows,
         kBlockSize);
  printf("%-14s %4s %16s %12s %12s %24s\n", "A, AAT", "p", "peak in call", "output", "beyond it",
         "3*m*p doubles");
  bool ok = true;
  for (bool sparse : {false, true})
    for (int p : {1, 10, 40}) ok = measure(neqmat, p, sparse, sparse ? 0.01 : 1.0) && ok;
  return ok ? 0 : 1;
}
