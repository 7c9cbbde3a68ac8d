// Files transferred in fixed-size records, over the system's byte transfers
// (platform/FileSystem.h).
//
// Sizes, positions and counts are in records of the size the file was opened
// with. The empty name means standard input (OpenExisting); closing standard
// input or output leaves it open.
//
// A failure ends the program with the run-time error report, naming the place
// of the call.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "platform/FileSystem.h"
#include "platform/SourcePlace.h"

namespace sys {

bool IsOpen(const File &file);

File OpenExisting(const std::string &name, uint32_t recordSize, Access access,
                  SourcePlace where = SourcePlace::Current());
// The same, with what the open file is, from the look the open takes anyway.
File OpenExisting(const std::string &name, uint32_t recordSize, Access access, FileStamp &stamp,
                  SourcePlace where = SourcePlace::Current());

void Close(File &file, SourcePlace where = SourcePlace::Current());

// Whole records; a partial last record is dropped.
uint64_t FileSize(const File &file, SourcePlace where = SourcePlace::Current());

// Past the end is allowed.
void Seek(File &file, uint64_t record, SourcePlace where = SourcePlace::Current());

// Move up to count records; return the whole records moved. A short transfer
// (end of file, full disk) is no failure: the count tells.
size_t BlockRead(File &file, void *buffer, size_t count,
                 SourcePlace where = SourcePlace::Current());
// The same, returning the failure's number (0 for none) for the caller to
// judge: the records read before it are in `moved`.
[[nodiscard]] int TryBlockRead(File &file, void *buffer, size_t count, size_t &moved);
size_t BlockWrite(File &file, const void *buffer, size_t count,
                  SourcePlace where = SourcePlace::Current());

} // namespace sys
