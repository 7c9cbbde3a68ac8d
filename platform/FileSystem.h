// The file system of the system the program runs on: opening, the kinds and
// identities of entries, and the byte transfers that the records of File.h
// and the outputs of Output.h are made of. Each system
// implements every function here, and only these (platform/README.md).
//
// The empty name means standard input (TryOpenExisting) or standard output
// (StandardOutputFile, OwnFile.h). The Try forms return the error number (0 for success);
// nothing here ends the program.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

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

// What a directory entry is, the last component of its name taken as it is: a
// link, even a dangling one, is Other. A name that cannot be looked up counts
// as Missing; creating a file under it tells why.
enum class EntryKind { Missing, RegularFile, Other };
EntryKind KindOfEntry(const std::string &name);

// Whether the system takes the name, as a user types it, for a device rather
// than a file: on Windows "CON", "NUL", "COM1", "con.txt", "CONOUT$" and the
// "\\.\" and "\\?\" forms. Linux has no such names: its devices are
// entries of their own, which KindOfEntry tells.
bool NamesDevice(const std::string &name);

// What makes a file itself, whatever its names: the device or volume and the
// file's number on it, and what tells it from a file that had that number
// before it (a file system reuses the numbers of removed files): on Linux its
// birth time and generation where the file system keeps them; on Windows its
// creation time (NTFS's index carries a sequence number too, wine's does
// not). 0 where unknown, which then matches any.
struct FileId {
  uint64_t volume = 0;
  uint64_t index = 0;
  uint64_t birth = 0;
  uint64_t generation = 0;
};

inline bool operator==(const FileId &a, const FileId &b) {
  auto agree = [](uint64_t x, uint64_t y) { return x == 0 || y == 0 || x == y; };
  return a.volume == b.volume && a.index == b.index && agree(a.birth, b.birth) &&
         agree(a.generation, b.generation);
}

// The identity of an open file.
bool IdentityOfFile(const File &file, FileId &id);

// What a file is at one look: which file, its size and the times of its last
// changes. File systems keep those times in coarse ticks, so a change within
// the tick of an earlier look may leave them as they were: only a settled
// stamp, whose changes lie well before the look, tells an unchanged file by
// comparison.
struct FileStamp {
  FileId id;
  uint64_t bytes = 0;
  int64_t modified = 0; // in the system's own units
  int64_t changed = 0;  // the last change of contents or status, where the system keeps one
  bool regular = false; // a regular file, not a device, FIFO or directory
  bool settled = false;
  bool operator==(const FileStamp &) const = default;
};

// The stamp of the file the name designates, through links; false when there
// is none.
bool StampOf(const std::string &name, FileStamp &stamp);

// Opens an existing file, never a directory (kErrorAccessDenied), and never
// takes a terminal as the controlling one; on a FIFO without a writer it
// does not block. With a stamp, fills it from the same look at the open file.
[[nodiscard]] int TryOpenExisting(const std::string &name, uint32_t recordSize, Access access,
                                  File &file, FileStamp *stamp = nullptr);

// Whether the open file is a regular file, not a device, FIFO or directory.
bool IsRegularFile(const File &file);

// True when both names exist and designate the same file, through any spelling,
// path or link. The empty name is standard output, as TryCreateOutput takes it;
// as the first name, a standard output that is a file and cannot be told
// apart from the second (its identity unknown) counts as the same file.
bool SameFile(const std::string &first, const std::string &second);

// The transfers under BlockRead, BlockWrite, Seek, FileSize and Close, in
// bytes. Each returns 0 or the error number and is retried by the system
// where a signal cut it short. ReadSome delivers 1..wanted bytes, or 0 at the
// end (a pipe whose writer has gone has ended too). WriteSome takes
// 1..wanted bytes, or 0 when the disk is full or a size limit is reached: a
// short transfer, no failure. Neither allocates: they run in the block loop.
[[nodiscard]] int ReadSome(const File &file, void *buffer, size_t wanted, size_t &got);
[[nodiscard]] int WriteSome(const File &file, const void *buffer, size_t wanted, size_t &put);
[[nodiscard]] int SeekToByte(const File &file, uint64_t byte);
[[nodiscard]] int SizeInBytes(const File &file, uint64_t &bytes);
// Closes the handle; standard input and output are never passed here.
[[nodiscard]] int CloseNative(NativeHandle handle);

} // namespace sys
