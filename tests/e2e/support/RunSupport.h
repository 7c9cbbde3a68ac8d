// What the run tests share, with the sandbox, the runner and the assertions
// it includes: the texts the runs show (the progress line for any size
// included), the files a test makes, a hold on the running program while a
// test changes the files under it, and a reader that counts what a program
// writes to its standard output. The enciphered form of a file, worked out on its own from
// the format's definition, is plain::EncipheredForm.
#pragma once

#include <sys/types.h>
#include <unistd.h>

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <functional>
#include <initializer_list>
#include <iterator>
#include <map>
#include <regex>
#include <string>
#include <string_view>
#include <system_error>
#include <thread>
#include <vector>

#include "Assertions.h"
#include "PtyRun.h"
#include "Sandbox.h"
#include "tests/support/PlainKeystream.h"
#include "tests/support/SampleBytes.h"

namespace e2e {

#ifdef KESTRIX_ENCRYPTOR
// The built programs, as the test executable that links this library names
// them; the library itself runs whatever program it is given.
inline constexpr const char *kEncryptor = KESTRIX_ENCRYPTOR;
inline constexpr const char *kDecryptor = KESTRIX_DECRYPTOR;
#endif

// Deterministic bytes, different for each seed, with every byte value.
using support::SampleString;

inline const std::string kKeyName = "kestrix.exe";

using plain::EncipheredForm;

// The console texts of a run.
inline std::string Encrypting(const std::string &foundName) {
  return "\nEncrypting " + foundName + "\n";
}
inline std::string Decrypting(const std::string &foundName) {
  return "\nDecrypting " + foundName + "\n";
}
// Built by appending: GCC 12 misreads "\r" + a string here in a Release
// build (-Wrestrict).
inline std::string Progress(std::initializer_list<int> percentages) {
  std::string line;
  for (int percentage : percentages)
    line.append("\r").append(std::to_string(percentage)).append("% done!");
  return line;
}
// The prompt for another output name when the default one is taken.
inline std::string PromptFor(const std::string &defaultOutputName) {
  return "\n" + defaultOutputName + " already exists.  Enter a new output file name.\n";
}
inline const std::string kTryAgain = "\nTry again.\n";

// Every "%D" in the text replaced by the sandbox's real path, as the programs
// see their current directory.
inline std::string InSandbox(const Sandbox &sandbox, std::string text) {
  const std::string directory = std::filesystem::canonical(sandbox.Path()).string();
  for (size_t at = text.find("%D"); at != std::string::npos; at = text.find("%D", at)) {
    text.replace(at, 2, directory);
    at += directory.size();
  }
  return text;
}

// A second name for a file: the same device and inode.
inline void MakeHardLink(const Sandbox &sandbox, const std::string &target,
                         const std::string &name) {
  if (link(sandbox.PathOf(target).c_str(), sandbox.PathOf(name).c_str()) != 0)
    ADD_FAILURE() << "cannot link " << name << " to " << target;
}

// A whole file outside the sandbox: a built program, a fixture.
inline std::string ReadOutside(const std::string &path) {
  std::ifstream file(path, std::ios::binary);
  if (!file) {
    ADD_FAILURE() << "cannot read " << path;
    return {};
  }
  return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
}

inline void Remove(const Sandbox &sandbox, const std::string &name) {
  std::error_code error;
  if (!std::filesystem::remove(sandbox.PathOf(name), error))
    ADD_FAILURE() << "cannot remove " << sandbox.PathOf(name) << ": " << error.message();
}

// The block unit of both programs, and the block count below which a loop ends.
inline constexpr uint64_t kBlockSize = 15000;
inline constexpr uint64_t kShortBlockLimit = 5000;
// The blocks that move in one read of the input and one write of the output.
inline constexpr uint64_t kTransferBlocks = 64;
inline constexpr uint64_t kTransferSize = kTransferBlocks * kBlockSize;

// A key file of a size that wraps within a few blocks; its bytes are not all zero.
std::string StandardKey();

// The progress line of the encryptor for a plain file of this size whose found
// name has nameLength bytes: "\r" and "N% done!" once per pass.
std::string EncryptorProgress(uint64_t plainSize, size_t nameLength);
// The same for the decryptor, whose size base is the enciphered file.
std::string DecryptorProgress(uint64_t encipheredSize);

// The default output name of the encryptor: the name up to its first "." and ".cpt".
std::string DefaultOutputName(const std::string &foundName);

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
  Tree files_;
};

// Makes the file this size, creating it when it is missing; what is added
// takes no room on disk and reads as zero bytes.
void SetFileSize(const Sandbox &sandbox, const std::string &name, uint64_t size);
void MakeFifo(const Sandbox &sandbox, const std::string &name);
// A character device node like /dev/null; false when this system forbids it.
bool MakeNullDevice(const Sandbox &sandbox, const std::string &name);
void EmptyFile(const Sandbox &sandbox, const std::string &name);

// The encryptor's prompt, set up: the key (10,001 bytes), REPORT.TXT of this
// size, and an old REPORT.cpt under its default output name.
struct ReportWithOutputTaken {
  std::string key;
  std::string plain;
  std::string prompt; // PromptFor("REPORT.cpt")
};
ReportWithOutputTaken PlaceReportWithOutputTaken(const Sandbox &sandbox, size_t plainSize);

// The name of the sandbox directory as the program reads it with getcwd.
std::string StartDirectory(const Sandbox &sandbox, const std::string &directory = "");

// The program under strace, which places a fault at a call of the program's
// own: holds back each call that could give an output its name (a change the
// script makes once the last block is on its way lands before the output is
// published), or makes such a call fail, with no reliance on timing.
inline const char *const kStrace = "/usr/bin/strace";
inline const std::string kNamingCalls = "linkat,rename,renameat,renameat2";
// Why strace cannot run a program here; empty when it can.
std::string StraceUnavailable();

// A sanitized build's leak check cannot run in a traced program (it stops
// with an error of its own at the exit), so it is off there; every untraced
// run keeps it.
inline const std::string kNoLeakCheck = "ASAN_OPTIONS=detect_leaks=0:abort_on_error=0";

// strace's arguments that run the program on the argument with the injection
// ("inject=" + kNamingCalls + ":...") into its naming calls.
std::vector<std::string> Traced(const char *program, const std::string &argument,
                                const std::string &injection);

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

} // namespace e2e
