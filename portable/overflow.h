// Multiplication that reports overflow instead of wrapping, for the counts
// and byte sizes of arrays. Compilers with __builtin_mul_overflow use it;
// others, and every build with the plain branches of portable/portable.h,
// get the portable test below, which gives the same answers. It depends
// on nothing else, so that the plug-ins take it from here as well.
#ifndef CONEKERNELS_PORTABLE_OVERFLOW_H
#define CONEKERNELS_PORTABLE_OVERFLOW_H

#include <limits>
#include <type_traits>

#include "portable/portable.h"

// True when a * b does not fit T; otherwise *product holds it.
template <typename T>
inline bool portableMulOverflow(T a, T b, T* product) {
  static_assert(std::is_integral<T>::value, "integers only");
  const T most = std::numeric_limits<T>::max();
  if (std::is_unsigned<T>::value) {
    if (a != 0 && b > most / a) return true;
  } else {
    const T least = std::numeric_limits<T>::min();
    if (a > 0 ? (b > 0 ? a > most / b : b < least / a)
              : (b > 0 ? a < least / b : a != 0 && b < most / a))
      return true;
  }
  *product = a * b;
  return false;
}

template <typename T>
inline bool mulOverflow(T a, T b, T* product) {
#if defined(CK_HAVE_BUILTIN_MUL_OVERFLOW)
  return __builtin_mul_overflow(a, b, product);
#else
  return portableMulOverflow(a, b, product);
#endif
}

#endif
