#include "platform/File.h"

#include "platform/RunError.h"

namespace sys {

namespace {

// Every operation on a file that is not open is the same failure, on any
// system, before the system is asked.
void RequireOpen(const File &file, SourcePlace where) {
  if (!IsOpen(file))
    RunError(kErrorFileNotOpen, where);
}

void Require(int number, SourcePlace where) {
  if (number != 0)
    RunError(number, where);
}

} // namespace

bool IsOpen(const File &file) {
  return file.handle != kNoHandle;
}

File OpenExisting(const std::string &name, uint32_t recordSize, Access access, SourcePlace where) {
  File file;
  Require(TryOpenExisting(name, recordSize, access, file), where);
  return file;
}

File OpenExisting(const std::string &name, uint32_t recordSize, Access access, FileStamp &stamp,
                  SourcePlace where) {
  File file;
  Require(TryOpenExisting(name, recordSize, access, file, &stamp), where);
  return file;
}

void Close(File &file, SourcePlace where) {
  RequireOpen(file, where);
  const NativeHandle handle = file.handle;
  const bool standard = file.standard;
  // Cleared before the system's close, so the file counts as closed even if that fails. A standard
  // stream is only let go, not closed.
  file = File{};
  if (!standard)
    Require(CloseNative(handle), where);
}

uint64_t FileSize(const File &file, SourcePlace where) {
  RequireOpen(file, where);
  uint64_t bytes = 0;
  Require(SizeInBytes(file, bytes), where);
  // A trailing part of a record is not counted: 1000 bytes in records of 256 give 3. The record
  // size must not be zero.
  return bytes / file.recordSize;
}

void Seek(File &file, uint64_t record, SourcePlace where) {
  RequireOpen(file, where);
  Require(SeekToByte(file, record * file.recordSize), where);
}

int TryBlockRead(File &file, void *buffer, size_t count, size_t &moved) {
  moved = 0;
  if (!IsOpen(file))
    return kErrorFileNotOpen;
  const size_t wanted = count * file.recordSize;
  size_t total = 0;
  auto *bytes = static_cast<char *>(buffer);
  int number = 0;
  while (total < wanted && number == 0) {
    size_t got = 0;
    number = ReadSome(file, bytes + total, wanted - total, got);
    if (number == 0 && got == 0)
      break;
    total += got;
  }
  moved = total / file.recordSize;
  return number;
}

size_t BlockRead(File &file, void *buffer, size_t count, SourcePlace where) {
  size_t moved = 0;
  Require(TryBlockRead(file, buffer, count, moved), where);
  return moved;
}

size_t BlockWrite(File &file, const void *buffer, size_t count, SourcePlace where) {
  RequireOpen(file, where);
  const size_t wanted = count * file.recordSize;
  size_t total = 0;
  const auto *bytes = static_cast<const char *>(buffer);
  while (total < wanted) {
    size_t put = 0;
    Require(WriteSome(file, bytes + total, wanted - total, put), where);
    // A write that stores nothing ends the loop without an error; the caller must compare the
    // result with count to notice it.
    if (put == 0)
      break;
    total += put;
  }
  return total / file.recordSize;
}

} // namespace sys
