// The portable overflow test, which compilers without the builtin use,
// against exact products in 128 bits on the edges of each type.
#include "portable/overflow.h"

#include <gtest/gtest.h>
#include <stdint.h>

#include <limits>
#include <type_traits>
#include <vector>

namespace {

// Whether a * b, formed exactly in 128 bits, lies outside T.
template <typename T>
bool outside(T a, T b) {
  if constexpr (std::is_unsigned<T>::value) {
    const unsigned __int128 exact = (unsigned __int128)a * b;
    return exact > std::numeric_limits<T>::max();
  } else {
    const __int128 exact = (__int128)a * b;
    return exact > std::numeric_limits<T>::max() || exact < std::numeric_limits<T>::min();
  }
}

template <typename T>
void expectExact(const std::vector<T>& values) {
  for (T a : values)
    for (T b : values) {
      T product = 0, builtin = 0;
      const bool over = portableMulOverflow(a, b, &product);
      EXPECT_EQ(over, outside(a, b)) << a << " * " << b;
      EXPECT_EQ(mulOverflow(a, b, &builtin), over) << a << " * " << b;
      if (!over) {
        EXPECT_EQ(product / (a ? a : 1), a ? b : 0) << a << " * " << b;
        EXPECT_EQ(builtin, product);
      }
    }
}

TEST(MulOverflow, PortableTestAgreesWithExactProducts) {
  const int64_t big = INT64_MAX, small = INT64_MIN;
  expectExact<int64_t>({0, 1, -1, 2, -2, 3037000499, 3037000500, -3037000500, big, big / 2,
                        big / 2 + 1, small, small / 2, small / 2 - 1, small + 1});
  const size_t top = SIZE_MAX;
  expectExact<size_t>({0, 1, 2, 3, 4294967295u, 4294967296u, top, top / 2, top / 2 + 1, top / 3});
}

}  // namespace
