// Helpers for the end-to-end fault and round-trip tests, beside those of
// RunSupport.h: what the progress line must show for any size, files that must
// be as they were, a hold on the running program while a test changes the
// files under it, and a reader that counts what a program writes to its
// standard output.
#pragma once

#include "RunSupport.h"

#include <sys/types.h>

#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

namespace e2e::fault {

// The block unit of both programs, and the block count below which a loop ends.
inline constexpr uint64_t kBlockSize = 15000;
inline constexpr uint64_t kShortBlockLimit = 5000;

// A key file of a size that wraps within a few blocks; its bytes are not all zero.
std::string StandardKey();

// The progress line of the encryptor for a plain file of this size whose found
// name has nameLength bytes: "\r" and "N% done!" once per pass.
std::string EncryptorProgress(uint64_t plainSize, size_t nameLength);
// The same for the decryptor, whose size base is the enciphered file.
std::string DecryptorProgress(uint64_t encipheredSize);

// Succeeds when a progress text ("\rN% done!" repeated) equals the expected
// one; else names the first pass that differs, without dumping every pass.
testing::AssertionResult SameProgress(std::string_view actual, std::string_view expected);

// The default output name of the encryptor: the name up to its first "." and ".cpt".
std::string DefaultOutputName(const std::string &foundName);

// Succeeds when the program ran its script and was ended by the signal, the
// terminal settings afterwards equal those before, and the screen showed
// exactly this text (written with "\n" line ends).
testing::AssertionResult KilledWithTerminalRestored(const RunResult &result, int signal,
                                                    std::string_view screen);

// Succeeds when the terminal settings were read before and after and are equal.
testing::AssertionResult TerminalRestored(const RunResult &result);

// Succeeds when the directory of the sandbox holds exactly these names.
testing::AssertionResult HoldsExactly(const Sandbox &sandbox, std::vector<std::string> names,
                                      const std::string &directory = "");

// Succeeds when the file exists and holds exactly the bytes; on a difference
// names the file and the first differing offset.
testing::AssertionResult FileHolds(const Sandbox &sandbox, const std::string &name,
                                   std::string_view expected);

// The files a case placed, written through here and checked afterwards to be
// byte for byte as they were.
class PlacedFiles {
public:
  explicit PlacedFiles(const Sandbox &sandbox) : sandbox_(sandbox) {}

  const std::string &Write(const std::string &name, std::string bytes);
  // Forgets a file the case itself changes or removes.
  void Forget(const std::string &name) { files_.erase(name); }
  std::vector<std::string> Names() const;

  testing::AssertionResult Unchanged() const;

private:
  const Sandbox &sandbox_;
  std::map<std::string, std::string> files_;
};

// Makes the file this size, creating it when it is missing; what is added
// takes no room on disk and reads as zero bytes.
void SetFileSize(const Sandbox &sandbox, const std::string &name, uint64_t size);
void MakeFifo(const Sandbox &sandbox, const std::string &name);
// A character device node like /dev/null; false when this system forbids it.
bool MakeNullDevice(const Sandbox &sandbox, const std::string &name);
void EmptyFile(const Sandbox &sandbox, const std::string &name);

// The name of the sandbox directory as the program reads it with getcwd.
std::string StartDirectory(const Sandbox &sandbox, const std::string &directory = "");

// Changes the files while the program stands still. The script stops the
// program with SendSignal(SIGSTOP) where the change must fall (for instance
// while the output-name prompt waits) and goes on sending keys, which wait in
// the terminal; beside the harness, this watcher finds the stopped program,
// makes the change, and lets the program go on with SIGCONT. So the change
// lands between two steps of the program, with no reliance on timing.
class WhileStopped {
public:
  WhileStopped(const Sandbox &sandbox, std::function<void()> change, std::string directory = "");
  ~WhileStopped();
  WhileStopped(const WhileStopped &) = delete;
  WhileStopped &operator=(const WhileStopped &) = delete;

  // Whether the change was made; call after the run.
  bool Changed();

private:
  void Watch();
  void Finish();

  std::string directory_;
  std::function<void()> change_;
  std::atomic<bool> stop_{false};
  std::atomic<bool> changed_{false};
  std::thread watcher_;
};

// A FIFO in the sandbox whose every byte is counted by a reader beside the
// harness: RunOptions::StdoutTo(its name) then sends a program's standard
// output through it without storing it.
class CountingReader {
public:
  CountingReader(const Sandbox &sandbox, const std::string &name, size_t keepHead);
  ~CountingReader();
  CountingReader(const CountingReader &) = delete;
  CountingReader &operator=(const CountingReader &) = delete;

  // After the run: waits for the end of the stream.
  uint64_t Count();
  // The first keepHead bytes read.
  const std::string &Head();

private:
  void Read();
  void Finish();

  std::string path_;
  size_t keepHead_;
  uint64_t count_ = 0;
  std::string head_;
  std::atomic<bool> done_{false};
  std::thread reader_;
};

} // namespace e2e::fault
