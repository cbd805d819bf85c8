// The fill-reducing order (first version: the natural order).
#include <new>

#include "solver/sparse/ldl.h"

namespace conesolver {
namespace sparse {

void minimumDegreeOrder(const Upper& a, std::vector<int64_t>& perm) {
  try {
    perm.resize(a.n);
    for (int64_t k = 0; k < a.n; ++k) perm[k] = k;
  } catch (const std::bad_alloc&) {
    perm.clear();
  }
}

}  // namespace sparse
}  // namespace conesolver
