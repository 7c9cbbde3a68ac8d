// The keystream: deltas drawn from the key file's bytes and a running weight.
//
// The key bytes are used from the middle of the file to its end, then from its
// first byte to its last, again and again. The first delta uses weight S div 2
// (S the key file's size); the weight grows by one per delta and is set to
// RestartWeight at every wrap. delta = (key byte * weight) rem 255, computed in
// 32-bit two's complement with the sign of the dividend.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "platform/File.h"

// The weight at every wrap to the key file's first byte. Changing it changes
// the file format: every enciphered file depends on it.
constexpr int32_t RestartWeight = 1;

// Every pass after a wrap uses the key bytes 0..S-1 at the weights
// RestartWeight..RestartWeight+S-1: the same deltas every time. For a key file
// of at most KeptKeyLimit bytes the stream reads it once more in full at the
// first wrap, keeps the deltas of that pass, and never reads the key file
// again. The bytes are the same as reading it on every pass, for a key file
// that does not change during the run (neither program writes it). 512 KiB
// holds a program file of a few hundred kilobytes and keeps the whole program
// near 3 MiB resident.
constexpr uint32_t KeptKeyLimit = uint32_t{1} << 19;
// The kept deltas repeat after the pass for this many bytes, so that even a
// key of one byte gives long runs of deltas that lie in one piece.
constexpr size_t KeptRepeat = 4096;
// The key file is read this many bytes at a time, from wherever the last read
// stopped: which key byte and weight each delta takes does not depend on it.
// Fewer, larger reads pay where the key file is read on every pass.
constexpr size_t KeyChunkSize = 64 * 1024;

struct KeyStream {
  sys::File keyFile;
  uint8_t buffer[KeyChunkSize];
  uint32_t fillCount = 0; // bytes that the last read delivered
  int32_t readIndex = 0;  // 1-based position of the last key byte used; 0 after a read
  int32_t weight = 0;     // set by the stream; a caller may set it only before the first wrap
  // The kept pass, once keptLength is not 0: the deltas of key bytes 0..S-1,
  // then KeptRepeat more repeating them. buffer, fillCount and readIndex are
  // not used then, and weight is RestartWeight + keptIndex.
  std::unique_ptr<uint8_t[]> kept; // room for keptRoom + KeptRepeat bytes, or none
  uint32_t keptRoom = 0;           // the key file's size at Start when kept, otherwise 0
  uint32_t keptLength = 0;         // the bytes in one pass once it is kept, otherwise 0
  uint32_t keptIndex = 0;          // offset of the next key byte in the kept pass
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

// out[i] := Encipher(in[i], NextDelta(stream)) for i in 0..n-1, and
// DecipherBytes the same with Decipher: the same bytes, and the stream left
// in the same state, as n calls of NextDelta, so that both mix freely with
// NextDelta. The deltas are applied a whole run at a time, up to the next
// refill of the key buffer. in and out may be the same buffer, or may not
// overlap at all; buffers that overlap in part are not supported.
void EncipherBytes(KeyStream &stream, const uint8_t *in, uint8_t *out, size_t n);
void DecipherBytes(KeyStream &stream, const uint8_t *in, uint8_t *out, size_t n);

// The delta of one key byte at one weight.
int32_t DeltaOf(uint8_t keyByte, int32_t weight);

inline uint8_t Encipher(uint8_t plain, int32_t delta) {
  return static_cast<uint8_t>(static_cast<uint32_t>(plain) + static_cast<uint32_t>(delta));
}
inline uint8_t Decipher(uint8_t enciphered, int32_t delta) {
  return static_cast<uint8_t>(static_cast<uint32_t>(enciphered) - static_cast<uint32_t>(delta));
}
