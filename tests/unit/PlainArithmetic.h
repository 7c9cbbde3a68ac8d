// The keystream's arithmetic restated in 64-bit integers, independent of the
// program's own code, for the tests to check it against.
#pragma once

#include <cstdint>

// The 32-bit signed value of the low 32 bits of value.
inline int64_t AsInt32(int64_t value) {
  const int64_t low = ((value % 4294967296) + 4294967296) % 4294967296;
  return low >= 2147483648 ? low - 4294967296 : low;
}

// The remainder by 255 with the sign of the dividend.
inline int64_t TruncatingRem255(int64_t value) {
  const int64_t magnitude = (value < 0 ? -value : value) % 255;
  return value < 0 ? -magnitude : magnitude;
}
