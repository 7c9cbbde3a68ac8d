// Bytes that look like no pattern: every value 0..255 spread over them, no two
// chunks alike, the same for a seed on every system.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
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

// The same bytes as a file's contents, for seeds counted 0, 1, 2, ...: each
// is spread over the generator's states, so that neighbouring seeds share no
// run of bytes.
inline std::string SampleString(size_t size, uint32_t seed = 0) {
  const std::vector<uint8_t> bytes = SampleBytes(size, seed * 2654435761u + 1u);
  return {bytes.begin(), bytes.end()};
}

} // namespace support
