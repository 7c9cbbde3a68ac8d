// Files transferred in fixed-size records.
//
// Sizes, positions and counts are in records of the size the file was opened
// with. The empty name means standard input (OpenExisting) or standard output
// (Create); closing those leaves them open.
//
// A failure ends the program with the run-time error report. The Try forms
// return the error number instead (0 for success), for the callers that test
// a failure themselves.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "platform/SourcePlace.h"

namespace sys {

// The system's own handle type, and the value of a file that is not open.
#if defined(_WIN32)
using NativeHandle = void *; // a HANDLE; failed opens are kept as nullptr
inline constexpr NativeHandle kNoHandle = nullptr;
#else
using NativeHandle = int; // a file descriptor
inline constexpr NativeHandle kNoHandle = -1;
#endif

enum class Access { Read, ReadWrite };

struct File {
  NativeHandle handle = kNoHandle; // meaningful only to the platform
  uint32_t recordSize = 1;
  bool standard = false; // standard input or output, which Close leaves open
};

bool IsOpen(const File &file);

File OpenExisting(const std::string &name, uint32_t recordSize, Access access,
                  SourcePlace where = SourcePlace::Current());
int TryOpenExisting(const std::string &name, uint32_t recordSize, Access access, File &file);

// Makes the file, or empties an existing one, and opens it for reading and writing.
File Create(const std::string &name, uint32_t recordSize,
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
size_t BlockWrite(File &file, const void *buffer, size_t count,
                  SourcePlace where = SourcePlace::Current());

// 0 when a file could be created under the name, otherwise the error number
// its creation would fail with. Neither creates nor empties anything: an
// existing file is only opened for writing and closed again.
int CreationTest(const std::string &name);

// True when both names exist and designate the same file, through any spelling,
// path or link. The empty name is standard output, as Create takes it.
bool SameFile(const std::string &first, const std::string &second);

bool StandardOutputIsTerminal();

} // namespace sys
