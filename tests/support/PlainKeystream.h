// The keystream and the enciphered file format, worked out from the key bytes
// alone, in 64-bit arithmetic and independent of the programs' cipher code:
// what the unit tests, the end-to-end tests, the fuzz targets and the
// benchmark hold the programs against.
//
// The key bytes are taken from offset S div 2 (S the key size) to the end,
// then from offset 0 to the end again and again. The first delta uses weight
// S div 2, every later one a weight one greater, except the first delta of
// every pass after a wrap, which uses weight 1. A delta is the product of key
// byte and weight, reduced to 32 bits two's complement, remainder by 255 with
// the sign of the product. An enciphered file is the name's length byte, the
// name and the data, each byte with the next delta added modulo 256.
//
// Header-only and free of the test framework, so that the fuzz targets can
// use it too.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace plain {

using KeyBytes = std::span<const uint8_t>;

constexpr int64_t kWeightAfterWrap = 1;

// The bytes of a text, as key bytes.
inline KeyBytes BytesOf(std::string_view text) {
  return {reinterpret_cast<const uint8_t *>(text.data()), text.size()};
}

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

inline uint8_t Enciphered(uint8_t plainByte, int64_t delta) {
  return static_cast<uint8_t>(((int64_t{plainByte} + delta) % 256 + 256) % 256);
}

inline uint8_t Deciphered(uint8_t cipherByte, int64_t delta) {
  return static_cast<uint8_t>(((int64_t{cipherByte} - delta) % 256 + 256) % 256);
}

// A key's deltas one at a time, with the place each comes from: the bytes of
// the first pass at weights counting up from the first weight, then the bytes
// of every later pass at weights counting up from kWeightAfterWrap. It refers
// to the bytes it is given, which must outlive it; copies are cheap.
struct Walk {
  KeyBytes firstPass;
  KeyBytes laterPasses; // empty: a key file emptied during the run
  size_t firstOffset;   // the key offset of firstPass[0]
  int64_t weight;       // of the next delta
  bool inFirstPass = true;
  size_t index = 0; // of the next key byte in the pass being walked
  size_t count = 0; // deltas given so far
};

inline Walk WalkOf(KeyBytes firstPass, size_t firstOffset, int64_t firstWeight,
                   KeyBytes laterPasses) {
  Walk walk{firstPass, laterPasses, firstOffset, firstWeight};
  if (firstPass.empty()) {
    walk.inFirstPass = false;
    walk.weight = kWeightAfterWrap;
  }
  return walk;
}

// The walk of a key that does not change; the first delta at startWeight.
inline Walk WalkOf(KeyBytes key, int64_t startWeight) {
  return WalkOf(key.subspan(key.size() / 2), key.size() / 2, startWeight, key);
}

inline Walk WalkOf(KeyBytes key) {
  return WalkOf(key, static_cast<int64_t>(key.size() / 2));
}

inline KeyBytes PassOf(const Walk &walk) {
  return walk.inFirstPass ? walk.firstPass : walk.laterPasses;
}

// No delta is left: the first pass is over and no key bytes follow it.
inline bool Ended(const Walk &walk) {
  return walk.index >= PassOf(walk).size();
}

// The key offset and key byte of the next delta.
inline size_t Offset(const Walk &walk) {
  return walk.inFirstPass ? walk.firstOffset + walk.index : walk.index;
}
inline uint8_t KeyByte(const Walk &walk) {
  return PassOf(walk)[walk.index];
}

// The next delta; the walk must not have ended.
inline int64_t Next(Walk &walk) {
  const int64_t delta = Delta(KeyByte(walk), walk.weight);
  walk.weight = As32Bits(walk.weight + 1);
  ++walk.count;
  if (++walk.index == PassOf(walk).size()) {
    walk.inFirstPass = false;
    walk.index = 0;
    walk.weight = kWeightAfterWrap;
  }
  return delta;
}

// The first pass of a key: its bytes from offset S div 2 to the end.
inline std::vector<uint8_t> FirstPass(KeyBytes key) {
  const KeyBytes pass = key.subspan(key.size() / 2);
  return {pass.begin(), pass.end()};
}

// Up to count deltas of a walk; fewer when it ends first.
inline std::vector<int64_t> Deltas(Walk walk, size_t count) {
  std::vector<int64_t> deltas;
  deltas.reserve(count);
  while (deltas.size() < count && !Ended(walk))
    deltas.push_back(Next(walk));
  return deltas;
}

// Up to count deltas: the bytes of the first pass at weights startWeight,
// startWeight + 1, ..., then the bytes of every later pass at weights 1, 2,
// .... Fewer when there are no later passes.
inline std::vector<int64_t> Deltas(KeyBytes firstPass, int64_t startWeight, KeyBytes laterPasses,
                                   size_t count) {
  return Deltas(WalkOf(firstPass, 0, startWeight, laterPasses), count);
}

// count deltas of a key that does not change, which is not empty; the first
// at startWeight (S div 2 unless given).
inline std::vector<int64_t> Deltas(KeyBytes key, size_t count, int64_t startWeight) {
  return Deltas(WalkOf(key, startWeight), count);
}
inline std::vector<int64_t> Deltas(KeyBytes key, size_t count) {
  return Deltas(WalkOf(key), count);
}

// The enciphered file of a plain file under the key file's bytes, which are
// not empty. The name is stored whole, whatever it holds; its length byte is
// the low 8 bits of its length.
inline std::string EncipheredForm(std::string_view key, std::string_view storedName,
                                  std::string_view data) {
  std::string form = static_cast<char>(static_cast<uint8_t>(storedName.size())) +
                     std::string(storedName) + std::string(data);
  Walk walk = WalkOf(BytesOf(key));
  for (char &byte : form)
    byte = static_cast<char>(Enciphered(static_cast<uint8_t>(byte), Next(walk)));
  return form;
}

} // namespace plain
