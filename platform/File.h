// Files transferred in fixed-size records.
//
// Sizes, positions and counts are in records of the size the file was opened
// with. The empty name means standard input (OpenExisting) or standard output
// (TryCreate); closing those leaves them open.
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

// What a directory entry is, the last component of its name taken as it is: a
// link, even a dangling one, is Other. A name that cannot be looked up counts
// as Missing; creating a file under it tells why.
enum class EntryKind { Missing, RegularFile, Other };
EntryKind KindOfEntry(const std::string &name);

// What TryCreate expects to find under the name.
enum class Creation {
  New,     // no entry: the file is made, and only if no entry has appeared meanwhile
  Replace, // a regular file, which is emptied
};

// Opens an output for writing only, never through a link at the name's end.
// A new file gets at most the permission bits of `like` (the umask still
// applies); a replaced one first loses every permission bit that `like` lacks.
// kErrorFileExists when the name no longer holds what `creation` expects: any
// entry for New; for Replace no entry, or one that is no regular file.
int TryCreate(const std::string &name, uint32_t recordSize, Creation creation, const File &like,
              File &file);

// Whether the open file is a regular file, not a device, FIFO or directory.
bool IsRegularFile(const File &file);

// Gives the output the modification time of `from`. Standard output is left
// alone, and so is a file whose time the system does not let this user set.
void CopyModificationTime(const File &from, File &to);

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
// existing file is only opened for writing (never through a link) and closed
// again.
int CreationTest(const std::string &name);

// True when both names exist and designate the same file, through any spelling,
// path or link. The empty name is standard output, as TryCreate takes it.
bool SameFile(const std::string &first, const std::string &second);

bool StandardOutputIsTerminal();

} // namespace sys
