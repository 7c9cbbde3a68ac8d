// The file system of the system the program runs on: opening, the kinds and
// identities of entries, the output's own file and its publication, and the
// byte transfers that the records of File.h are made of. Each system
// implements every function here, and only these (platform/README.md).
//
// The empty name means standard input (TryOpenExisting) or standard output
// (TryCreateOutput). The Try forms return the error number (0 for success);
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
// file's number on it.
struct FileId {
  uint64_t volume = 0;
  uint64_t index = 0;
  bool operator==(const FileId &) const = default;
};

// The identity of the file the name designates, through any spelling, path or
// link; false when there is none.
bool IdentityOf(const std::string &name, FileId &id);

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

// What an output expects to find under its name.
enum class Creation {
  New,     // no entry: the name is taken only if it is still free when published
  Replace, // a regular file, whose entry is replaced when published
};

// An output under way. A file is written into a file of the run's own in the
// directory of its name, which no other name reaches (or a hidden name of the
// run's own where the system gives no such file), and takes its name only
// when it is complete: until then the name holds what it held, and a failure
// or an ending leaves nothing behind. Standard output is written as it comes.
struct Output {
  File file;
  std::string name; // where it is published; empty: standard output
  Creation creation = Creation::New;
  // The hidden name of the unpublished file, where the system gives it one.
  std::string ownName;
  // Once published: the identity of the file under the name.
  FileId id;
};

// Makes the output's own file, to be written whole and then published under
// `name` (the empty name: standard output). A new output takes at most the
// permission bits of `like` (the umask still applies); a replaced one keeps
// the bits of the file it replaces that `like` has too. kErrorFileExists when
// the name no longer holds what `creation` expects: any entry for New; for
// Replace no entry, or one that is no regular file. Any other failure (the
// directory refuses new files, a read-only file to replace) is its error
// number. Until published or discarded, an ending removes the own file.
[[nodiscard]] int TryCreateOutput(const std::string &name, Creation creation, const File &like,
                                  Output &output);

// Gives the complete output the modification time of `like`, then its name in
// one step: a free name without ever replacing anything, a replaced name by
// replacing its entry only, so that no file under it is opened or changed.
// kErrorFileExists when the name no longer takes it (taken since it was free;
// a directory since it was a file): the own file is discarded and nothing
// under the name is touched. Closes the output either way; a published file
// leaves its identity in the output.
[[nodiscard]] int TryPublishOutput(Output &output, const File &like);

// Closes and removes the unpublished own file; the name is left as it is.
void DiscardOutput(Output &output);

// Whether the open file is a regular file, not a device, FIFO or directory.
bool IsRegularFile(const File &file);

// 0 when an output could be created and published under the name, otherwise
// the error number its creation would fail with. Neither creates nor empties
// anything that stays, even when an ending interrupts it. A free name is
// taken by a probe file that goes again at once; for an existing file, the
// run's own file is made beside it and removed, and the file itself is only
// asked whether this user may write it (POSIX) or opened for writing, never
// through a link, and closed again (Windows).
[[nodiscard]] int CreationTest(const std::string &name);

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
