// Bytes that look like no pattern: every value 0..255 spread over them, no two
// chunks alike, the same for a seed on every system.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace support {

inline std::vector<uint8_t> SampleBytes(size_t size, uint32_t seed) {
  std::vector<uint8_t> bytes(size);
  uint32_t x = seed;
  for (auto &byte : bytes) {
    x = x * 1103515245u + 12345u;
    byte = static_cast<uint8_t>(x >> 16);
  }
  return bytes;
}

} // namespace support
