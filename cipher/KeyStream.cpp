#include "cipher/KeyStream.h"

#include <algorithm>
#include <new>

#include "cipher/DeltaRuns.h"
#include "platform/RunError.h"

namespace kestrix {

// The kept deltas are those of the weights kRestartWeight..kRestartWeight+S-1:
// in 0..254 they fit a byte and are the deltas themselves.
static_assert(kRestartWeight >= 0 && kRestartWeight <= kNonNegativeWeightLimit -
                                                           static_cast<int32_t>(kKeptKeyLimit) + 1,
              "a kept delta must lie in 0..254");
static_assert(kKeptKeyLimit <= kKeyChunkSize, "a kept key lies whole in the buffer");

namespace {

// Reads the next chunk of the key file from its current position.
void Refill(KeyStream &stream) {
  stream.fillCount =
      static_cast<uint32_t>(sys::BlockRead(stream.keyFile, stream.buffer.get(), kKeyChunkSize));
}

bool BufferUsedUp(const KeyStream &stream) {
  return static_cast<uint32_t>(stream.readIndex) == stream.fillCount;
}

void ForgetKept(KeyStream &stream) {
  stream.kept.reset();
  stream.keptLength = 0;
  stream.inKept = false;
  stream.keptIndex = 0;
}

// Whether the key file read last is still what the name shows: one look at
// the name, no open, no read. A stamp taken within a tick of the key file's
// last change cannot tell a later change, so such a key is read again.
bool StillTheKeyRead(const KeyStream &stream) {
  sys::FileStamp now;
  return sys::IsOpen(stream.keyFile) && stream.stamp.settled && sys::StampOf(stream.keyPath, now) &&
         now == stream.stamp;
}

// Opens the key file afresh and, when it is small enough, reads it whole.
void ReadKey(KeyStream &stream) {
  if (sys::IsOpen(stream.keyFile))
    sys::Close(stream.keyFile);
  ForgetKept(stream);
  stream.whole = false;
  stream.keyFile = sys::OpenExisting(stream.keyPath, 1, sys::Access::Read, stream.stamp);
  if (!stream.buffer)
    stream.buffer.reset(new uint8_t[kKeyChunkSize]);
  const uint64_t size = stream.stamp.bytes;
  if (size == 0 || size > kKeptKeyLimit)
    return;
  Refill(stream);
  // A key file that changed size under the read is read on every pass, from
  // its size at Start, as a large one is.
  stream.whole = stream.fillCount == size;
}

// At a whole key's first wrap: the deltas of the pass after a wrap. False,
// with nothing kept, when there is no memory for them: the key bytes serve.
bool MakeKept(KeyStream &stream) {
  if (stream.keptLength != 0)
    return true;
  const uint32_t length = stream.fillCount;
  stream.kept.reset(new (std::nothrow) uint8_t[size_t{length} + kKeptRepeat]);
  if (!stream.kept)
    return false;
  uint8_t *const kept = stream.kept.get();
  KeyRun(ChosenDeltaRuns(), DeltaUse::Store, stream.buffer.get(), kRestartWeight, nullptr, kept,
         length);
  for (size_t i = length; i < length + kKeptRepeat; ++i)
    kept[i] = kept[i - length];
  stream.keptLength = length;
  return true;
}

// After the buffer's last key byte: the next chunk, or at the end of the key
// file its first byte with kRestartWeight.
void Advance(KeyStream &stream) {
  if (stream.whole) {
    stream.weight = kRestartWeight;
    stream.readIndex = 0;
    if (MakeKept(stream)) {
      stream.inKept = true;
      stream.keptIndex = 0;
    }
    return;
  }
  Refill(stream);
  if (stream.fillCount == 0) {
    stream.weight = kRestartWeight;
    sys::Seek(stream.keyFile, 0);
    Refill(stream);
    // Only a key file emptied during the run delivers nothing here.
    if (stream.fillCount == 0)
      sys::RunError(sys::kErrorOther);
  }
  stream.readIndex = 0;
}

void ApplyToBytes(KeyStream &stream, DeltaUse use, const uint8_t *in, uint8_t *out, size_t n) {
  const DeltaRunCode &code = ChosenDeltaRuns();
  while (n > 0 && !stream.inKept) {
    const auto used = static_cast<size_t>(stream.readIndex);
    const size_t count = std::min(n, size_t{stream.fillCount} - used);
    KeyRun(code, use, stream.buffer.get() + used, stream.weight, in, out, count);
    stream.readIndex += static_cast<int32_t>(count);
    stream.weight =
        static_cast<int32_t>(static_cast<uint32_t>(stream.weight) + static_cast<uint32_t>(count));
    in += count;
    out += count;
    n -= count;
    if (BufferUsedUp(stream))
      Advance(stream);
  }
  if (n == 0)
    return;
  const size_t length = stream.keptLength;
  size_t index = stream.keptIndex;
  while (n > 0) {
    const size_t count = std::min(n, length + kKeptRepeat - index);
    code.tableRun(use, stream.kept.get() + index, in, out, count);
    index = (index + count) % length;
    in += count;
    out += count;
    n -= count;
  }
  stream.keptIndex = static_cast<uint32_t>(index);
  stream.weight = kRestartWeight + static_cast<int32_t>(index);
}

} // namespace

void Open(KeyStream &stream, const std::string &keyPath) {
  stream.keyPath = keyPath;
}

bool Start(KeyStream &stream) {
  if (!StillTheKeyRead(stream))
    ReadKey(stream);
  const uint64_t fileSize = stream.stamp.bytes;
  if (fileSize == 0)
    return false;
  // The size is taken as a 32-bit count; half of it always fits the signed weight.
  const uint32_t half = static_cast<uint32_t>(fileSize) / 2u;
  stream.weight = static_cast<int32_t>(half);
  stream.inKept = false;
  stream.keptIndex = 0;
  if (stream.whole) {
    stream.readIndex = static_cast<int32_t>(half);
    return true;
  }
  sys::Seek(stream.keyFile, half);
  Refill(stream);
  // A key file cut shorter since its size was taken would leave the buffer
  // empty, and NextDelta would read bytes that no read delivered.
  if (stream.fillCount == 0)
    sys::RunError(sys::kErrorOther);
  stream.readIndex = 0;
  return true;
}

int32_t NextDelta(KeyStream &stream) {
  if (stream.inKept) {
    const int32_t delta = stream.kept[stream.keptIndex];
    stream.keptIndex += 1;
    if (stream.keptIndex == stream.keptLength)
      stream.keptIndex = 0;
    stream.weight = kRestartWeight + static_cast<int32_t>(stream.keptIndex);
    return delta;
  }
  const uint8_t keyByte = stream.buffer[static_cast<size_t>(stream.readIndex)];
  stream.readIndex += 1;
  const int32_t delta = DeltaOf(keyByte, stream.weight);
  stream.weight = static_cast<int32_t>(static_cast<uint32_t>(stream.weight) + 1u);
  if (BufferUsedUp(stream))
    Advance(stream);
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
  stream.buffer.reset();
  stream.whole = false;
  if (sys::IsOpen(stream.keyFile))
    sys::Close(stream.keyFile);
}

int32_t DeltaOf(uint8_t keyByte, int32_t weight) {
  // The low 32 bits of the product, read as signed; % truncates, so the
  // remainder has the sign of the product.
  const uint32_t product = static_cast<uint32_t>(keyByte) * static_cast<uint32_t>(weight);
  return static_cast<int32_t>(product) % 255;
}

} // namespace kestrix
