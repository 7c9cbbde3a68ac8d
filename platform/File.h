// Files transferred in fixed-size records.
//
// Sizes, positions and counts are in records of the size the file was opened
// with. The empty name means standard input (OpenExisting) or standard output
// (CreateFile); closing those leaves them open.
//
// A failure ends the program with the run-time error report, unless the caller
// asks for OnFailure::Pending: the failure is then kept as the pending error
// number, which TakePendingError returns and clears.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "platform/SourcePlace.h"

enum class Access { Read, ReadWrite };
enum class OnFailure { Stop, Pending };

struct File {
  long handle = -1; // the system's handle; meaningful only to the platform
  uint32_t recordSize = 1;
  bool standard = false; // standard input or output, which Close leaves open
};

bool IsOpen(const File &file);

File OpenExisting(const std::string &name, uint32_t recordSize, Access access,
                  OnFailure onFailure = OnFailure::Stop,
                  SourcePlace where = SourcePlace::Current());

// Makes the file, or empties an existing one, and opens it for reading and writing.
File CreateFile(const std::string &name, uint32_t recordSize, OnFailure onFailure = OnFailure::Stop,
                SourcePlace where = SourcePlace::Current());

void Close(File &file, OnFailure onFailure = OnFailure::Stop,
           SourcePlace where = SourcePlace::Current());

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

// The pending error number of the last failure asked to be kept, 0 if none; clears it.
int TakePendingError();

// 0 when a file could be created under the name, otherwise the error number
// its creation would fail with. Neither creates nor empties anything: an
// existing file is only opened for writing and closed again.
int CreationTest(const std::string &name);

// True when both names exist and designate the same file, through any spelling,
// path or link. The empty name is standard output, as CreateFile takes it.
bool SameFile(const std::string &first, const std::string &second);

bool StandardOutputIsTerminal();
