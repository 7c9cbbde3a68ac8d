// The keystream: deltas drawn from the key file's bytes and a running weight.
//
// The key bytes are used from the middle of the file to its end, then from its
// first byte to its last, again and again. The first delta uses weight S div 2
// (S the key file's size); the weight grows by one per delta and is set to
// kRestartWeight at every wrap. delta = (key byte * weight) rem 255, computed in
// 32-bit two's complement with the sign of the dividend.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "platform/File.h"
#include "platform/FileSystem.h"

namespace kestrix {

// The weight at every wrap to the key file's first byte. Changing it changes
// the file format: every enciphered file depends on it.
constexpr int32_t kRestartWeight = 1;

// The key file is read this many bytes at a time, from wherever the last read
// stopped: which key byte and weight each delta takes does not depend on it.
constexpr size_t kKeyChunkSize = size_t{1} << 20;
// A key file of at most this many bytes (a program file) is read whole, once,
// and kept: every Start looks at the key file's name only, and reads it again
// only when the name no longer shows the same unchanged file (FileStamp). Its
// passes after a wrap use the key bytes 0..S-1 at the weights
// kRestartWeight..kRestartWeight+S-1, the same deltas every time: they are made
// once, at the first wrap, and kept as well. A larger key file is read on
// every pass, a chunk at a time.
constexpr uint32_t kKeptKeyLimit = kKeyChunkSize;
// The kept deltas repeat after the pass for this many bytes, so that even a
// key of one byte gives long runs of deltas that lie in one piece.
constexpr size_t kKeptRepeat = 4096;

// One run's keystream: opened once, started afresh for every file.
struct KeyStream {
  std::string keyPath;
  sys::File keyFile;
  sys::FileStamp stamp;              // the key file as it was read
  std::unique_ptr<uint8_t[]> buffer; // kKeyChunkSize bytes: the whole key, or the chunk read last
  bool whole = false;                // buffer holds the whole key file
  uint32_t fillCount = 0;            // bytes of buffer in use
  int32_t readIndex = 0;             // offset in buffer of the next key byte
  int32_t weight = 0; // set by the stream; a caller may set it only before the first wrap
  // The deltas of the pass after a wrap, then kKeptRepeat more repeating them:
  // made at a whole key's first wrap, kept while the key is.
  std::unique_ptr<uint8_t[]> kept;
  uint32_t keptLength = 0; // the bytes of one pass, once made; otherwise 0
  bool inKept =
      false; // wrapped: the deltas come from kept, and weight is kRestartWeight + keptIndex
  uint32_t keptIndex = 0; // offset of the next key byte in the kept pass
};

// Takes the key file's name, opened relative to the current directory, for
// every Start of the run; nothing is read yet.
void Open(KeyStream &stream, const std::string &keyPath);
// Starts at the key file's middle, for one file. Reads the key file when it
// is not kept or has changed: a missing or unreadable key file ends the
// program with the run-time error report. Returns false for an empty key
// file, which gives no keystream. A key file that delivers no byte although
// its size is not 0 (cut shorter during the run) ends the program with the
// run-time error report, as a failed read does.
bool Start(KeyStream &stream);
// The delta for the next byte of a file's enciphered form. Reads the key file
// only when the buffer is used up and the key is not kept.
int32_t NextDelta(KeyStream &stream);
// At the end of the run: the key file and everything kept.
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

} // namespace kestrix
