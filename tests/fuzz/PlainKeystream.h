// The delta sequence of a key, worked out from the key bytes alone, in 64-bit
// arithmetic: the fuzz targets hold the programs' keystream against it.
//
// The key bytes are taken from offset S div 2 (S the key size) to the end,
// then from offset 0 to the end again and again. The first delta uses weight
// S div 2, every later one a weight one greater, except the first delta of
// every pass after a wrap, which uses weight 1. A delta is the product of key
// byte and weight, reduced to 32 bits two's complement, remainder by 255 with
// the sign of the product.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace plain {

constexpr int64_t kWeightAfterWrap = 1;

// The 32-bit signed value of the low 32 bits.
inline int64_t As32Bits(int64_t value) {
  int64_t low = value % 4294967296;
  if (low < 0)
    low += 4294967296;
  return low >= 2147483648 ? low - 4294967296 : low;
}

inline int64_t Delta(uint8_t keyByte, int64_t weight) {
  const int64_t product = As32Bits(int64_t{keyByte} * weight);
  const int64_t magnitude = (product < 0 ? -product : product) % 255;
  return product < 0 ? -magnitude : magnitude;
}

// Up to count deltas: the bytes of the first pass at weights startWeight,
// startWeight + 1, ..., then the bytes of every later pass at weights 1, 2,
// .... Fewer when there are no later passes (a key file emptied during the
// run).
inline std::vector<int64_t> Deltas(const std::vector<uint8_t> &firstPass, int64_t startWeight,
                                   const std::vector<uint8_t> &laterPasses, size_t count) {
  std::vector<int64_t> deltas;
  deltas.reserve(count);
  int64_t weight = startWeight;
  for (size_t i = 0; i < firstPass.size() && deltas.size() < count; ++i) {
    deltas.push_back(Delta(firstPass[i], weight));
    weight = As32Bits(weight + 1);
  }
  while (!laterPasses.empty() && deltas.size() < count) {
    weight = kWeightAfterWrap;
    for (size_t i = 0; i < laterPasses.size() && deltas.size() < count; ++i) {
      deltas.push_back(Delta(laterPasses[i], weight));
      weight = As32Bits(weight + 1);
    }
  }
  return deltas;
}

// The first pass of a key: its bytes from offset S div 2 to the end.
inline std::vector<uint8_t> FirstPass(const std::vector<uint8_t> &key) {
  return std::vector<uint8_t>(key.begin() + static_cast<std::ptrdiff_t>(key.size() / 2), key.end());
}

// count deltas of a key that does not change, which is not empty; the first
// at startWeight.
inline std::vector<int64_t> Deltas(const std::vector<uint8_t> &key, size_t count,
                                   int64_t startWeight) {
  return Deltas(FirstPass(key), startWeight, key, count);
}

inline std::vector<int64_t> Deltas(const std::vector<uint8_t> &key, size_t count) {
  return Deltas(key, count, static_cast<int64_t>(key.size() / 2));
}

inline uint8_t Enciphered(uint8_t plainByte, int64_t delta) {
  return static_cast<uint8_t>(((int64_t{plainByte} + delta) % 256 + 256) % 256);
}

inline uint8_t Deciphered(uint8_t cipherByte, int64_t delta) {
  return static_cast<uint8_t>(((int64_t{cipherByte} - delta) % 256 + 256) % 256);
}

} // namespace plain
