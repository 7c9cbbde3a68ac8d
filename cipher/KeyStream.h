// The keystream: deltas drawn from the key file's bytes and a running weight.
//
// The key bytes are used from the middle of the file to its end, then from its
// first byte to its last, again and again. The first delta uses weight S div 2
// (S the key file's size); the weight grows by one per delta and is set to
// RestartWeight at every wrap. delta = (key byte * weight) rem 255, computed in
// 32-bit two's complement with the sign of the dividend.
#pragma once

#include <cstdint>
#include <string>

#include "cipher/Blocks.h"
#include "platform/File.h"

// The weight at every wrap to the key file's first byte. Changing it changes
// the file format: every enciphered file depends on it.
constexpr int32_t RestartWeight = 1;

struct KeyStream {
  File keyFile;
  uint8_t buffer[BlockSize];
  uint16_t fillCount = 0;
  int32_t readIndex = 0; // 1-based position of the last key byte used; 0 after a read
  int32_t weight = 0;
};

// Opens the key file for reading, in records of one byte.
void Open(KeyStream &stream, const std::string &keyPath);
// Starts at the key file's middle. Returns false for an empty key file, which
// gives no keystream. A key file that delivers no byte although its size is
// not 0 (cut shorter during the run) ends the program with the run-time error
// report, as a failed read does.
bool Start(KeyStream &stream);
// The delta for the next byte of a file's enciphered form. Reads the key file
// only when the buffer is used up.
int32_t NextDelta(KeyStream &stream);
void Close(KeyStream &stream);

// The delta of one key byte at one weight.
int32_t DeltaOf(uint8_t keyByte, int32_t weight);

inline uint8_t Encipher(uint8_t plain, int32_t delta) {
  return static_cast<uint8_t>(static_cast<uint32_t>(plain) + static_cast<uint32_t>(delta));
}
inline uint8_t Decipher(uint8_t enciphered, int32_t delta) {
  return static_cast<uint8_t>(static_cast<uint32_t>(enciphered) - static_cast<uint32_t>(delta));
}
