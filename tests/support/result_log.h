// The bits of the unit tests' results, for comparing two builds (the
// Windows cross build against the Linux build made the same way,
// scripts/windows.sh): with the environment variable CK_RESULT_LOG naming a
// file, every result logged is appended to it as one line, its name, then
// its shape and storage and the 64 bits of each value in hexadecimal (a
// sparse one's column starts and row indices first; nan for any NaN), or
// the error message of a call that failed. Without the variable nothing is
// written.
#ifndef CONEKERNELS_TESTS_RESULT_LOG_H
#define CONEKERNELS_TESTS_RESULT_LOG_H

#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <string>
#include <vector>

#include "subhost/subhost.h"

namespace result_log {

inline FILE* file() {
  static FILE* f = [] {
    const char* name = getenv("CK_RESULT_LOG");
    return name && *name ? fopen(name, "ab") : (FILE*)nullptr;
  }();
  return f;
}

// Any NaN is written as nan, as the bit tests count any NaN as matching any
// other: the sign and payload of a NaN that arithmetic makes are the
// processor's choice between its operands, which the compiler may order
// differently in two equal expressions.
inline void writeBits(FILE* f, const double* v, size_t count) {
  for (size_t i = 0; i < count; ++i) {
    if (v[i] != v[i]) {
      fprintf(f, " nan");
      continue;
    }
    uint64_t bits;
    memcpy(&bits, v + i, sizeof bits);
    fprintf(f, " %016llx", (unsigned long long)bits);
  }
}

inline void values(const std::string& name, const std::vector<double>& v) {
  FILE* f = file();
  if (!f) return;
  fprintf(f, "%s: %zu values", name.c_str(), v.size());
  writeBits(f, v.data(), v.size());
  fputc('\n', f);
  fflush(f);
}

// A call's outcome: the result array as stored, or the ending and message.
inline void outcome(const std::string& name, const subhost::Outcome& o) {
  FILE* f = file();
  if (!f) return;
  fprintf(f, "%s: ", name.c_str());
  const mxArray* r = o.result;
  if (o.ending != subhost::Ending::Returned || !r) {
    fprintf(f, "ending %d, %s\n", (int)o.ending, o.message.c_str());
  } else if (subhost::classOf(r) != subhost::ClassId::Double) {
    fprintf(f, "class %d\n", (int)subhost::classOf(r));
  } else {
    const size_t m = mxGetM(r), n = mxGetN(r);
    if (mxIsSparse(r)) {
      const mwIndex* jc = mxGetJc(r);
      const mwIndex* ir = mxGetIr(r);
      fprintf(f, "%zux%zu sparse, jc", m, n);
      for (size_t j = 0; j <= n; ++j) fprintf(f, " %lld", (long long)jc[j]);
      fprintf(f, ", ir");
      for (mwIndex q = 0; q < jc[n]; ++q) fprintf(f, " %lld", (long long)ir[q]);
      fprintf(f, ", pr");
      writeBits(f, mxGetPr(r), (size_t)jc[n]);
    } else {
      fprintf(f, "%zux%zu full", m, n);
      writeBits(f, mxGetPr(r), m * n);
    }
    fputc('\n', f);
  }
  fflush(f);
}

}  // namespace result_log

#endif
