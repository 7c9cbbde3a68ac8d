#include "cipher/KeyStream.h"

#include "platform/RunError.h"

namespace {

// Reads the next chunk of the key file from its current position.
void Refill(KeyStream &stream) {
  stream.fillCount = static_cast<uint16_t>(BlockRead(stream.keyFile, stream.buffer, BlockSize));
}

} // namespace

void Open(KeyStream &stream, const std::string &keyPath) {
  stream.keyFile = OpenExisting(keyPath, 1, Access::Read);
}

bool Start(KeyStream &stream) {
  const uint64_t fileSize = FileSize(stream.keyFile);
  if (fileSize == 0) {
    return false;
  }
  // The size is taken as a 32-bit count; half of it always fits the signed weight.
  const uint32_t half = static_cast<uint32_t>(fileSize) / 2u;
  stream.weight = static_cast<int32_t>(half);
  Seek(stream.keyFile, half);
  Refill(stream);
  // A key file cut shorter since its size was taken would leave the buffer
  // empty, and NextDelta would read bytes that no read delivered.
  if (stream.fillCount == 0) {
    RunError(kErrorDiskRead);
  }
  stream.readIndex = 0;
  return true;
}

int32_t NextDelta(KeyStream &stream) {
  stream.readIndex += 1;
  const uint8_t keyByte = stream.buffer[static_cast<size_t>(stream.readIndex - 1)];
  const int32_t delta = DeltaOf(keyByte, stream.weight);
  stream.weight = static_cast<int32_t>(static_cast<uint32_t>(stream.weight) + 1u);
  if (stream.readIndex == stream.fillCount) {
    Refill(stream);
    if (stream.fillCount == 0) {
      // The end of the key file: its first byte comes next.
      stream.weight = RestartWeight;
      Seek(stream.keyFile, 0);
      Refill(stream);
      // Only a key file emptied during the run delivers nothing here.
      if (stream.fillCount == 0) {
        RunError(kErrorDiskRead);
      }
    }
    stream.readIndex = 0;
  }
  return delta;
}

void Close(KeyStream &stream) {
  Close(stream.keyFile);
}

int32_t DeltaOf(uint8_t keyByte, int32_t weight) {
  // The low 32 bits of the product, read as signed; % truncates, so the
  // remainder has the sign of the product.
  const uint32_t product = static_cast<uint32_t>(keyByte) * static_cast<uint32_t>(weight);
  return static_cast<int32_t>(product) % 255;
}
