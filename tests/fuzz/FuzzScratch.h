// What the fuzz targets share: a scratch directory of their own, the
// console out of the way, files written and read back whole, the descriptors
// an iteration leaves open, and the report of a broken invariant.
#pragma once

#include <cstddef>
#include <cstdint>
#include <set>
#include <string>
#include <vector>

using Bytes = std::vector<uint8_t>;

// Console output goes to file descriptor 1 while the console is not started:
// send it to /dev/null so that it does not flood the fuzzer's log.
void SilenceConsole();

// Makes a fresh directory for this process under $TMPDIR (else /dev/shm, else
// /tmp), removed with everything in it when the process ends normally.
// Returns its absolute path.
std::string MakeScratchDirectory(const char *purpose);

// Removes everything inside the directory, which stays.
void EmptyDirectory(const std::string &path);

// The names in a directory, "." and ".." left out, in byte order.
std::vector<std::string> DirectoryEntries(const std::string &path);

void WriteWholeFile(const std::string &path, const Bytes &bytes);
// False when the file cannot be opened.
bool ReadWholeFile(const std::string &path, Bytes &bytes);

// The open file descriptors of the process.
std::set<int> OpenDescriptors();
// Closes every descriptor that is open now and was not in before.
void CloseDescriptorsOpenedSince(const std::set<int> &before);

// The working directory, changed for one scope and put back after it.
class WorkingDirectory {
public:
  explicit WorkingDirectory(const std::string &path);
  ~WorkingDirectory();
  WorkingDirectory(const WorkingDirectory &) = delete;
  WorkingDirectory &operator=(const WorkingDirectory &) = delete;

private:
  int previous_;
};

// A broken invariant: the message on standard error, then abort(), which
// libFuzzer records as a crash with the input that caused it.
[[noreturn]] void Broken(const char *format, ...) __attribute__((format(printf, 1, 2)));

// Bytes shown for a message: printable ones as they are, others as \xNN.
std::string Shown(const std::string &bytes, size_t limit = 80);

// size bytes made by repeating source; zeros when the source is empty.
Bytes Repeated(const uint8_t *source, size_t sourceSize, size_t size);
