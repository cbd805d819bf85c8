// Full arrays of any numeric class from double values, for the argument
// builders of the case tables and the fuzzers.
#ifndef CONEKERNELS_TESTS_ARRAYS_H
#define CONEKERNELS_TESTS_ARRAYS_H

#include <math.h>
#include <stdint.h>
#include <string.h>

#include <vector>

#include "subhost/subhost.h"

namespace arrays {

// The truncation toward zero to 32 bits, or 0 where there is none.
inline int64_t truncated32(double d) {
  if (!(d > -2147483649.0 && d < 2147483648.0)) return 0;
  return (int64_t)d;
}

// An m x n array of class cls holding values (column-major) as far as the
// class can: singles saturate to 0 beyond their range, integers and
// characters truncate, logicals are v != 0; cells and structs hold none.
// The caller destroys it.
inline mxArray* makeFull(subhost::ClassId cls, size_t m, size_t n, bool complex,
                         const std::vector<double>& values) {
  using subhost::ClassId;
  if (cls == ClassId::Double && !complex) return subhost::makeDense(m, n, values);
  mxArray* x = subhost::makeNumeric(cls, m, n, complex);
  void* data = mxGetPr(x);
  if (!data) return x;
  for (size_t i = 0; i < values.size(); ++i) {
    const double v = values[i];
    switch (cls) {
      case ClassId::Double:
        ((double*)data)[i] = v;
        break;
      case ClassId::Single:
        ((float*)data)[i] = (float)(fabs(v) < 3e38 || !isfinite(v) ? v : 0.0);
        break;
      case ClassId::Int32:
        ((int32_t*)data)[i] = (int32_t)truncated32(v);
        break;
      case ClassId::Logical:
        ((uint8_t*)data)[i] = v != 0.0;
        break;
      case ClassId::Char:
        ((uint16_t*)data)[i] = (uint16_t)(truncated32(v) & 0xffff);
        break;
      default:
        break;
    }
  }
  return x;
}

}  // namespace arrays

#endif
