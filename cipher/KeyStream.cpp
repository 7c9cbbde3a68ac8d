#include "cipher/KeyStream.h"

#include <algorithm>
#include <new>

#include "cipher/DeltaRuns.h"
#include "platform/RunError.h"

// The kept deltas are those of the weights RestartWeight..RestartWeight+S-1:
// in 0..254 they fit a byte and are the deltas themselves.
static_assert(RestartWeight >= 0 &&
                  RestartWeight <= NonNegativeWeightLimit - static_cast<int32_t>(KeptKeyLimit) + 1,
              "a kept delta must lie in 0..254");

namespace {

// Reads the next chunk of the key file from its current position.
void Refill(KeyStream &stream) {
  stream.fillCount =
      static_cast<uint32_t>(sys::BlockRead(stream.keyFile, stream.buffer, KeyChunkSize));
}

bool BufferUsedUp(const KeyStream &stream) {
  return static_cast<uint32_t>(stream.readIndex) == stream.fillCount;
}

void ForgetKept(KeyStream &stream) {
  stream.kept.reset();
  stream.keptRoom = 0;
  stream.keptLength = 0;
  stream.keptIndex = 0;
}

// At the first wrap: reads the whole key file, from its first byte, into the
// room for the kept pass and turns it into the pass's deltas. False, with
// nothing kept, when the key file has grown past the room since Start.
bool KeepPass(KeyStream &stream) {
  sys::Seek(stream.keyFile, 0);
  uint8_t *const kept = stream.kept.get();
  size_t length = 0;
  for (size_t got = 1; got != 0 && length < stream.keptRoom; length += got) {
    got = sys::BlockRead(stream.keyFile, kept + length,
                         std::min(KeyChunkSize, stream.keptRoom - length));
  }
  if (length == stream.keptRoom && sys::BlockRead(stream.keyFile, stream.buffer, 1) != 0) {
    ForgetKept(stream);
    return false;
  }
  // Only a key file emptied during the run delivers nothing here.
  if (length == 0) {
    sys::RunError(sys::kErrorOther);
  }
  KeyRun(ChosenDeltaRuns(), DeltaUse::Store, kept, RestartWeight, nullptr, kept, length);
  for (size_t i = length; i < length + KeptRepeat; ++i) {
    kept[i] = kept[i - length];
  }
  stream.keptLength = static_cast<uint32_t>(length);
  stream.keptIndex = 0;
  return true;
}

// After the buffer's last key byte: the next chunk, or at the end of the key
// file its first byte with RestartWeight.
void Advance(KeyStream &stream) {
  Refill(stream);
  if (stream.fillCount == 0) {
    stream.weight = RestartWeight;
    if (stream.keptRoom == 0 || !KeepPass(stream)) {
      sys::Seek(stream.keyFile, 0);
      Refill(stream);
      // Only a key file emptied during the run delivers nothing here.
      if (stream.fillCount == 0) {
        sys::RunError(sys::kErrorOther);
      }
    }
  }
  stream.readIndex = 0;
}

void ApplyToBytes(KeyStream &stream, DeltaUse use, const uint8_t *in, uint8_t *out, size_t n) {
  const DeltaRunCode &code = ChosenDeltaRuns();
  while (n > 0 && stream.keptLength == 0) {
    const auto used = static_cast<size_t>(stream.readIndex);
    const size_t count = std::min(n, size_t{stream.fillCount} - used);
    KeyRun(code, use, stream.buffer + used, stream.weight, in, out, count);
    stream.readIndex += static_cast<int32_t>(count);
    stream.weight =
        static_cast<int32_t>(static_cast<uint32_t>(stream.weight) + static_cast<uint32_t>(count));
    in += count;
    out += count;
    n -= count;
    if (BufferUsedUp(stream)) {
      Advance(stream);
    }
  }
  if (n == 0) {
    return;
  }
  const size_t length = stream.keptLength;
  size_t index = stream.keptIndex;
  while (n > 0) {
    const size_t count = std::min(n, length + KeptRepeat - index);
    code.tableRun(use, stream.kept.get() + index, in, out, count);
    index = (index + count) % length;
    in += count;
    out += count;
    n -= count;
  }
  stream.keptIndex = static_cast<uint32_t>(index);
  stream.weight = RestartWeight + static_cast<int32_t>(index);
}

} // namespace

void Open(KeyStream &stream, const std::string &keyPath) {
  stream.keyFile = sys::OpenExisting(keyPath, 1, sys::Access::Read);
}

bool Start(KeyStream &stream) {
  ForgetKept(stream);
  const uint64_t fileSize = sys::FileSize(stream.keyFile);
  if (fileSize == 0) {
    return false;
  }
  // The size is taken as a 32-bit count; half of it always fits the signed weight.
  const uint32_t half = static_cast<uint32_t>(fileSize) / 2u;
  stream.weight = static_cast<int32_t>(half);
  sys::Seek(stream.keyFile, half);
  Refill(stream);
  // A key file cut shorter since its size was taken would leave the buffer
  // empty, and NextDelta would read bytes that no read delivered.
  if (stream.fillCount == 0) {
    sys::RunError(sys::kErrorOther);
  }
  stream.readIndex = 0;
  if (fileSize <= KeptKeyLimit) {
    // Memory that the first wrap fills; without it the key file is read on
    // every pass, which gives the same bytes.
    stream.kept.reset(new (std::nothrow) uint8_t[fileSize + KeptRepeat]);
    stream.keptRoom = stream.kept ? static_cast<uint32_t>(fileSize) : 0;
  }
  return true;
}

int32_t NextDelta(KeyStream &stream) {
  if (stream.keptLength != 0) {
    const int32_t delta = stream.kept[stream.keptIndex];
    stream.keptIndex += 1;
    if (stream.keptIndex == stream.keptLength) {
      stream.keptIndex = 0;
    }
    stream.weight = RestartWeight + static_cast<int32_t>(stream.keptIndex);
    return delta;
  }
  stream.readIndex += 1;
  const uint8_t keyByte = stream.buffer[static_cast<size_t>(stream.readIndex - 1)];
  const int32_t delta = DeltaOf(keyByte, stream.weight);
  stream.weight = static_cast<int32_t>(static_cast<uint32_t>(stream.weight) + 1u);
  if (BufferUsedUp(stream)) {
    Advance(stream);
  }
  return delta;
}

void EncipherBytes(KeyStream &stream, const uint8_t *in, uint8_t *out, size_t n) {
  ApplyToBytes(stream, DeltaUse::Add, in, out, n);
}

void DecipherBytes(KeyStream &stream, const uint8_t *in, uint8_t *out, size_t n) {
  ApplyToBytes(stream, DeltaUse::Subtract, in, out, n);
}

void Close(KeyStream &stream) {
  ForgetKept(stream);
  sys::Close(stream.keyFile);
}

int32_t DeltaOf(uint8_t keyByte, int32_t weight) {
  // The low 32 bits of the product, read as signed; % truncates, so the
  // remainder has the sign of the product.
  const uint32_t product = static_cast<uint32_t>(keyByte) * static_cast<uint32_t>(weight);
  return static_cast<int32_t>(product) % 255;
}
