// The keystream on arbitrary key sizes and bytes, against the delta sequence
// worked out from the key bytes alone.
//
//   - DeltaOf, Encipher and Decipher on arbitrary key bytes and weights,
//     negative products included.
//   - A KeyStream opened on a key file, started, and drawn with NextDelta for
//     the first pass, two more passes and up to 4095 deltas beyond (so every
//     key of up to 64 KiB wraps at least twice; DeltaCount for longer ones),
//     every delta against the restatement.
//   - When cipher/KeyStream.h offers the bulk functions
//     EncipherBytes/DecipherBytes(stream, in, out, n): a second stream over
//     the same length in calls of arbitrary kinds and sizes (0 included):
//     NextDelta byte by byte, EncipherBytes, DecipherBytes, or either of them
//     in place; each call must give the bytes that NextDelta's deltas give and
//     write nothing past its n bytes.
//   - When cipher/DeltaRuns.h exists: KeyRun and the table runs, in every
//     code the processor runs, for every use, in place and not, on a run of
//     arbitrary key bytes at an arbitrary first weight.
//   - Optionally the key file changes right after Start (grown, shrunk,
//     emptied, or rewritten at its size): for a key whose first pass Start
//     has read whole (at most 30000 bytes) the deltas are those of the bytes
//     read, then of the key file as it now is, and an emptied key file ends
//     the program with run-time error 100 at the wrap.
//
// Input layout (missing bytes count as 0):
//   byte 0     low 6 bits pick a key size (KeySize below); bit 6 set: the
//              streams start from the weight in bytes 4 to 7 instead of
//              S div 2, as a key file of many millions of bytes would; bit 7
//              set: the key file changes right after Start (ChangedSize)
//   byte 1     key size parameter p
//   bytes 2-3  deltas beyond two passes: the low 12 bits; the high 4 bits
//              pick how the key file changes
//   bytes 4-7  the start weight for bit 6 (little-endian, two's complement)
//   then       the key seed, min(key size, 1024) bytes, repeated to the key size
//   then       the tail: groups of 5 bytes (key byte, weight) for DeltaOf;
//              pairs of bytes (kind, size / 61) for the calls of the bulk
//              check; the key bytes of the delta runs
#include <algorithm>
#include <cstdint>
#include <string>

#include "FuzzScratch.h"
#include "cipher/DeltaRuns.h"
#include "cipher/KeyStream.h"
#include "platform/Ending.h"
#include "tests/support/PlainKeystream.h"

using namespace kestrix;

// The largest key file whose pass the stream keeps.
constexpr size_t kKeptLimit = kKeptKeyLimit;

namespace {

constexpr size_t kMaxKeySeed = 1024;
constexpr size_t kChunkScale = 61;
constexpr size_t kMaxChunkCalls = 4096;
constexpr int kDiskReadError = 100;
// Start reads one chunk from the key file's middle: a first pass of at most
// this many bytes is read whole before the key file can change.
constexpr size_t kWholeFirstPassKey = 2 * kKeyChunkSize;
// A step of sizes that is no power of two, unlike the key chunk.
constexpr size_t kOddStep = 15000;

std::string gKeyPath;

size_t KeySize(uint8_t shape, uint8_t p) {
  // One line per case: read as a table.
  // clang-format off
  switch (shape & 0x3F) {
  case 0: case 1: return 1;
  case 2: return 2;
  case 3: return 3;
  case 4: case 5: case 6: case 7: return 1 + size_t{p};
  case 8: case 9: return 1 + size_t{p} * 59;
  case 10: return 14999;
  case 11: return 15000;
  case 12: return 15001;
  case 13: return 29999;
  case 14: return 30000;
  case 15: return 30001;
  case 16: return 44999;
  case 17: return 45000;
  case 18: return 45001;
  case 19: case 20: return 15000 + size_t{p} - 128;
  case 21: case 22: return 30000 + size_t{p} - 128;
  case 23: return 4095;
  case 24: return 4096;
  case 25: return 4097;
  case 26: case 27: return 3968 + size_t{p};
  case 28: return kKeptLimit;
  case 29: return kKeptLimit + 1;
  case 30: return kKeyChunkSize - 1;
  case 31: return kKeyChunkSize;
  case 32: return kKeyChunkSize + 1;
  case 33: return 2 * kKeyChunkSize - 1;
  case 34: return 2 * kKeyChunkSize;
  case 35: return 2 * kKeyChunkSize + 1;
  default: return 1 + p % 16;
  }
  // clang-format on
}

size_t ChangedSize(size_t keySize, uint8_t kind, uint8_t p) {
  // One line per case: read as a table.
  // clang-format off
  switch (kind & 0x0F) {
  case 0: return 0;
  case 1: return 1;
  case 2: return keySize / 2;
  case 3: return keySize > 1 ? keySize - 1 : 1;
  case 4: return keySize;
  case 5: return keySize + 1;
  case 6: return keySize + 1 + p;
  case 7: return keySize + kOddStep;
  case 8: return keySize + kOddStep + 1;
  default: return keySize + size_t{p} * 59;
  }
  // clang-format on
}

// Keys of up to 64 KiB: their first pass and two passes more. Longer ones
// their first pass and one more when kept, just beyond the wrap otherwise.
size_t DeltaCount(size_t firstPass, size_t passSize, size_t extra) {
  if (passSize <= 65536)
    return firstPass + 2 * passSize + extra;
  if (passSize <= kKeptLimit)
    return firstPass + passSize + 1 + extra;
  return firstPass + 2 * kOddStep + extra;
}

int32_t Int32At(const uint8_t *bytes) {
  uint32_t value = 0;
  for (int i = 3; i >= 0; --i)
    value = value << 8 | bytes[i];
  return static_cast<int32_t>(value);
}

void CheckDeltaOf(uint8_t keyByte, int32_t weight) {
  const int64_t expected = plain::Delta(keyByte, weight);
  const int32_t delta = DeltaOf(keyByte, weight);
  if (delta != expected)
    Broken("DeltaOf(%u, %d) is %d, expected %lld", unsigned{keyByte}, weight, delta,
           static_cast<long long>(expected));
  // The key byte serves as a plain byte too.
  const uint8_t enciphered = Encipher(keyByte, delta);
  if (enciphered != plain::Enciphered(keyByte, expected))
    Broken("Encipher(%u, %d) is %u", unsigned{keyByte}, delta, unsigned{enciphered});
  if (Decipher(keyByte, delta) != plain::Deciphered(keyByte, expected))
    Broken("Decipher(%u, %d) is wrong", unsigned{keyByte}, delta);
  if (Decipher(enciphered, delta) != keyByte)
    Broken("Decipher does not undo Encipher for %u, %d", unsigned{keyByte}, delta);
}

// What a stream is started on: the key file at Start, and what it becomes
// right after (when it changes).
struct KeyFiles {
  Bytes atStart;
  bool changes = false;
  Bytes afterStart;
};

struct Started {
  KeyStream stream;
  Started(const KeyFiles &files, bool setWeight, int32_t weight) {
    WriteWholeFile(gKeyPath, files.atStart);
    Open(stream, gKeyPath);
    if (!Start(stream))
      Broken("Start refused a key file that is not empty");
    if (setWeight)
      stream.weight = weight;
    if (files.changes)
      WriteWholeFile(gKeyPath, files.afterStart); // the same file, emptied and written again
  }
  ~Started() { Close(stream); }
  Started(const Started &) = delete;
  Started &operator=(const Started &) = delete;
};

// The second stream over as many bytes as NextDelta gave deltas, in calls
// whose kinds and sizes the tail gives. Returns the status of a
// sys::ProgramEnded, or -1.
int CheckBulk(KeyStream &stream, const std::vector<int32_t> &deltas, size_t count,
              const Bytes &tail) {
  const Bytes in = tail.empty() ? Bytes(count, 0xA5) : Repeated(tail.data(), tail.size(), count);
  Bytes out(count + 1, 0);
  size_t position = 0;
  try {
    for (size_t call = 0; position < count; ++call) {
      size_t length = count - position;
      unsigned kind = 1;
      if (call < kMaxChunkCalls && tail.size() >= 2) {
        kind = tail[2 * call % tail.size()] % 5u;
        length = std::min(length, size_t{tail[(2 * call + 1) % tail.size()]} * kChunkScale);
      }
      // 0 NextDelta, 1 EncipherBytes, 2 DecipherBytes, 3 and 4 the same in place.
      const bool enciphering = kind == 0 || kind == 1 || kind == 3;
      uint8_t *const target = out.data() + position;
      const uint8_t canary = static_cast<uint8_t>(0x5C ^ call);
      out[position + length] = canary;
      if (kind >= 3)
        std::copy(in.begin() + static_cast<std::ptrdiff_t>(position),
                  in.begin() + static_cast<std::ptrdiff_t>(position + length), target);
      const uint8_t *const source = kind >= 3 ? target : in.data() + position;
      if (kind == 0)
        for (size_t i = 0; i < length; ++i)
          target[i] = Encipher(source[i], NextDelta(stream));
      if (kind == 1 || kind == 3)
        EncipherBytes(stream, source, target, length);
      if (kind == 2 || kind == 4)
        DecipherBytes(stream, source, target, length);
      for (size_t i = position; i < position + length; ++i) {
        if (i >= deltas.size())
          Broken("call %zu (kind %u) gave byte %zu, past the end of an emptied key file", call,
                 kind, i);
        const uint8_t expected =
            enciphering ? Encipher(in[i], deltas[i]) : Decipher(in[i], deltas[i]);
        if (out[i] != expected)
          Broken("call %zu (kind %u, %zu bytes from byte %zu of a stream of %zu): byte %zu is %u, "
                 "expected %u",
                 call, kind, length, position, count, i, unsigned{out[i]}, unsigned{expected});
      }
      if (out[position + length] != canary)
        Broken("call %zu (kind %u, %zu bytes from byte %zu) wrote past them", call, kind, length,
               position);
      position += length;
    }
  } catch (const sys::ProgramEnded &ended) {
    return ended.status;
  }
  return -1;
}

uint8_t Applied(DeltaUse use, uint8_t in, int64_t delta) {
  switch (use) {
  case DeltaUse::Add:
    return plain::Enciphered(in, delta);
  case DeltaUse::Subtract:
    return plain::Deciphered(in, delta);
  case DeltaUse::Store:
    return plain::Enciphered(0, delta);
  }
  return 0;
}

// KeyRun and the table run of one code, for every use, in place and not,
// against the restated deltas. The tail gives the key bytes and the bytes
// they apply to (the tail turned around).
void CheckDeltaRuns(const DeltaRunCode &code, const Bytes &keyBytes, int32_t weight) {
  const size_t n = keyBytes.size();
  const Bytes in(keyBytes.rbegin(), keyBytes.rend());
  std::vector<int64_t> deltas(n);
  for (size_t i = 0; i < n; ++i)
    deltas[i] =
        plain::Delta(keyBytes[i], plain::As32Bits(int64_t{weight} + static_cast<int64_t>(i)));
  for (DeltaUse use : {DeltaUse::Add, DeltaUse::Subtract, DeltaUse::Store}) {
    for (bool inPlace : {false, true}) {
      if (use == DeltaUse::Store && inPlace)
        continue; // Store reads no input: in is nullptr below
      Bytes out(n + 1, 0);
      const uint8_t canary = 0xC3;
      out[n] = canary;
      if (inPlace)
        std::copy(in.begin(), in.end(), out.begin());
      const uint8_t *source = use == DeltaUse::Store ? nullptr : inPlace ? out.data() : in.data();
      KeyRun(code, use, keyBytes.data(), weight, source, out.data(), n);
      for (size_t i = 0; i < n; ++i)
        if (out[i] != Applied(use, in[i], deltas[i]))
          Broken("KeyRun(%s, use %d%s) of %zu bytes from weight %d: byte %zu (key byte %u, "
                 "weight %lld) is %u, expected %u",
                 code.name, static_cast<int>(use), inPlace ? ", in place" : "", n, weight, i,
                 unsigned{keyBytes[i]},
                 static_cast<long long>(plain::As32Bits(int64_t{weight} + static_cast<int64_t>(i))),
                 unsigned{out[i]}, unsigned{Applied(use, in[i], deltas[i])});
      if (out[n] != canary)
        Broken("KeyRun(%s) wrote past its %zu bytes", code.name, n);

      // The key bytes as ready deltas for the table run.
      std::fill(out.begin(), out.end() - 1, 0);
      if (inPlace)
        std::copy(in.begin(), in.end(), out.begin());
      source = use == DeltaUse::Store ? nullptr : inPlace ? out.data() : in.data();
      code.tableRun(use, keyBytes.data(), source, out.data(), n);
      for (size_t i = 0; i < n; ++i)
        if (out[i] != Applied(use, in[i], keyBytes[i]))
          Broken("tableRun(%s, use %d%s) of %zu bytes: byte %zu is %u, expected %u", code.name,
                 static_cast<int>(use), inPlace ? ", in place" : "", n, i, unsigned{out[i]},
                 unsigned{Applied(use, in[i], keyBytes[i])});
      if (out[n] != canary)
        Broken("tableRun(%s) wrote past its %zu bytes", code.name, n);
    }
  }
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***) {
  SilenceConsole(); // the run-time error report of an emptied key file
  gKeyPath = MakeScratchDirectory("keystream") + "/kestrix.exe";
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  uint8_t head[8] = {};
  const size_t headSize = std::min(size, sizeof head);
  std::copy(data, data + headSize, head);
  const uint8_t *rest = data + headSize;
  const size_t restSize = size - headSize;

  const size_t keySize = KeySize(head[0], head[1]);
  const size_t seed = std::min({keySize, kMaxKeySeed, restSize});
  const Bytes tail(rest + seed, rest + restSize);
  const bool setWeight = (head[0] & 0x40) != 0;
  const int32_t weight = setWeight ? Int32At(head + 4) : static_cast<int32_t>(keySize / 2);

  CheckDeltaOf(head[1], weight);
  for (size_t i = 0; i + 5 <= tail.size(); i += 5)
    CheckDeltaOf(tail[i], Int32At(&tail[i + 1]));
  CheckDeltaRuns(PortableDeltaRuns(), tail, weight);
  if (const DeltaRunCode *avx2 = Avx2DeltaRuns())
    CheckDeltaRuns(*avx2, tail, weight);

  KeyFiles files;
  files.atStart = Repeated(rest, seed, keySize);
  // The bytes that the first pass takes, and those of every later pass.
  Bytes firstPass = plain::FirstPass(files.atStart);
  const Bytes *laterPasses = &files.atStart;
  files.changes = (head[0] & 0x80) != 0 && keySize <= kWholeFirstPassKey;
  if (files.changes) {
    const size_t changedSize = ChangedSize(keySize, static_cast<uint8_t>(head[3] >> 4), head[1]);
    files.afterStart = Repeated(rest, seed, changedSize);
    for (auto &byte : files.afterStart)
      byte = static_cast<uint8_t>(byte ^ 0x5A);
    // A kept key was read whole at Start, and the stream goes on with it.
    // Otherwise reading goes on where Start stopped: at the end of the key
    // file as it was, now in the new contents.
    if (keySize > kKeptLimit) {
      for (size_t offset = keySize; offset < changedSize; ++offset)
        firstPass.push_back(files.afterStart[offset]);
      laterPasses = &files.afterStart;
    }
  }
  const size_t extra = (size_t{head[2]} | size_t{head[3]} << 8) & 0x0FFF;
  const size_t wanted =
      DeltaCount(firstPass.size(), std::max<size_t>(laterPasses->size(), 1), extra);
  const std::vector<int64_t> expected = plain::Deltas(firstPass, weight, *laterPasses, wanted);
  // An emptied key file ends the program at the wrap: in the NextDelta call
  // that gives the last delta of the first pass.
  const bool endsAtWrap = expected.size() < wanted;
  const size_t count = endsAtWrap ? expected.size() - 1 : expected.size();

  std::vector<int32_t> deltas(count);
  {
    Started started(files, setWeight, weight);
    int status = -1;
    size_t i = 0;
    try {
      for (; i < count; ++i) {
        deltas[i] = NextDelta(started.stream);
        if (deltas[i] != expected[i]) {
          Broken("delta #%zu of a %zu-byte key (%zu-byte first pass, %zu-byte passes after it) "
                 "is %d, expected %lld",
                 i, keySize, firstPass.size(), laterPasses->size(), deltas[i],
                 static_cast<long long>(expected[i]));
        }
      }
      if (endsAtWrap)
        NextDelta(started.stream);
    } catch (const sys::ProgramEnded &ended) {
      status = ended.status;
    }
    if (endsAtWrap ? status != kDiskReadError || i != count : status != -1)
      Broken("NextDelta ended the program with %d at delta #%zu of %zu (key emptied: %d)", status,
             i, count, endsAtWrap);
  }
  Started started(files, setWeight, weight);
  const int status = CheckBulk(started.stream, deltas, endsAtWrap ? count + 1 : count, tail);
  if (status != (endsAtWrap ? kDiskReadError : -1))
    Broken("the bulk calls ended the program with %d (key emptied: %d)", status, endsAtWrap);
  return 0;
}
