// The input bytes and the values drawn from them.
#include <math.h>
#include <string.h>

#include "fuzz/fuzz.h"

namespace fuzz {

namespace {

const double kInf = INFINITY;

const double kSpecialValues[] = {0.0,      -0.0,     NAN,    kInf,         -kInf,         1.7e308,
                                 -1.7e308, 2.2e-308, 5e-324, 1e-300,       1e300,         -1e300,
                                 0.5,      -0.5,     1e16,   2147483648.0, -2147483649.0, 3e10};
// Taken from the array itself, so a value added to the table is drawn without a change here.
const size_t kSpecialCount = sizeof kSpecialValues / sizeof kSpecialValues[0];

}  // namespace

uint64_t Bytes::next() {
  uint64_t z = (state += 0x9e3779b97f4a7c15ull);
  z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ull;
  z = (z ^ (z >> 27)) * 0x94d049bb133111ebull;
  return z ^ (z >> 31);
}

// The remainder keeps every byte inside the table. The 24 bytes that bulkValue passes, 224 to 247,
// reach all 18 entries, six of them twice.
double specialValue(uint8_t b) { return kSpecialValues[b % kSpecialCount]; }

double bulkValue(Bytes& in) {
  uint8_t b = in.bulk();
  // Whole numbers from -10 to 10; a zero byte gives -10.
  if (b < 160) return (double)(b % 21) - 10.0;
  // Eighths from -4 (byte 160) to 3.875 (byte 223).
  if (b < 224) return ((double)b - 192.0) / 8.0;
  if (b < 248) return specialValue(b);
  uint64_t bits = 0;
  // The first byte drawn ends up as the most significant one, so the pattern does not depend on
  // the machine's byte order.
  for (int i = 0; i < 8; ++i) bits = bits << 8 | in.bulk();
  double d;
  memcpy(&d, &bits, sizeof d);
  return d;
}

double blockEntry(uint8_t b) {
  static const double odd[] = {NAN,           kInf, -kInf, 2147483647.0, -2147483648.0, 3e9,
                               -2147483649.0, -0.5, 0.99,  46341.,       65536.0,       1e5};
  if (b < 200) return 1.0 + (b + 2) % 5;  // 3 for a zero byte
  if (b < 212) return 6.0 + (b - 200) * 2.0;
  if (b < 220) return 0.0;
  if (b < 228) return -1.0 - b % 3;
  // For example, byte 228 gives 1.5, 229 gives 2.9 and 230 gives 3.25.
  if (b < 244) return 1.0 + b % 4 + (b % 3 == 0 ? 0.5 : b % 3 == 1 ? 0.9 : 0.25);
  // Bytes 244 to 255 index the table directly, so it must keep exactly twelve entries.
  return odd[b - 244];
}

}  // namespace fuzz
