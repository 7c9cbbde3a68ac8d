/*
 * Predicts the console text of a run, prepares and checks the files it works on, and acts beside
 * the running program from a second thread. The progress texts come from replaying the block loop
 * on sizes alone, without touching a file. WhileStopped and CountingReader each start their thread
 * in the constructor and join it in Finish, which their accessors and destructors call, so a
 * result is read only once its thread has ended. Both must therefore exist before the run starts
 * and be asked after it.
 */
#include "RunSupport.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace e2e {
namespace {

// The percentage after one more pass over a file of this size, as the
// progress line keeps it: one block's share added, at most 100.
double NextPercentage(double percentage, uint64_t size) {
  // An empty file still gets one pass, and this keeps that pass from dividing by zero.
  if (size == 0)
    return 100.0;
  // For 40000 bytes each pass adds 37.5, so the values run 37.5, 75, then 112.5 cut to 100.
  percentage = percentage + (static_cast<double>(kBlockSize) / static_cast<double>(size)) * 100.0;
  return percentage > 100.0 ? 100.0 : percentage;
}

// Rounds halves up, so 37.5 shows as 38; the unrounded value is what the caller carries into the
// next pass.
void AppendPass(std::string &text, double percentage) {
  text += '\r';
  text += std::to_string(static_cast<long long>(std::floor(percentage + 0.5)));
  text += "% done!";
}

// Reads errno, so call it before a close or anything else that may overwrite the error.
void Fail(const std::string &what) {
  ADD_FAILURE() << what << ": " << std::strerror(errno);
}

} // namespace

std::string StandardKey() {
  return SampleString(20011, 7);
}

// The header of 1 + nameLength bytes counts towards the first block's length but not towards the
// percentage. It can decide the number of passes: 4990 bytes with a 10-byte name make 5001, not
// below 5000, so a second, empty pass follows and 100% appears twice.
std::string EncryptorProgress(uint64_t plainSize, size_t nameLength) {
  std::string text;
  double percentage = 0;
  uint64_t left = plainSize;
  uint64_t header = 1 + nameLength;
  for (;;) {
    uint64_t read = std::min(left, kBlockSize);
    left -= read;
    uint64_t count = read + header;
    header = 0;
    percentage = NextPercentage(percentage, plainSize);
    AppendPass(text, percentage);
    if (count < kShortBlockLimit)
      return text;
  }
}

// No header here: the bytes read alone end the loop. For 20000 bytes the reads are 15000, 5000 and
// 0, since 5000 is not below the limit, and the line shows 75, 100, 100.
std::string DecryptorProgress(uint64_t encipheredSize) {
  std::string text;
  double percentage = 0;
  uint64_t left = encipheredSize;
  for (;;) {
    uint64_t read = std::min(left, kBlockSize);
    left -= read;
    percentage = NextPercentage(percentage, encipheredSize);
    AppendPass(text, percentage);
    if (read < kShortBlockLimit)
      return text;
  }
}

// Without a dot, find gives npos and substr keeps the whole name; "a.b.c" becomes "a.cpt".
std::string DefaultOutputName(const std::string &foundName) {
  return foundName.substr(0, foundName.find('.')) + ".cpt";
}

// The returned reference is to the stored copy, so it ends when Forget drops the name.
const std::string &PlacedFiles::Write(const std::string &name, std::string bytes) {
  sandbox_.WriteFile(name, bytes);
  return files_[name] = std::move(bytes);
}

std::vector<std::string> PlacedFiles::Names() const {
  std::vector<std::string> names;
  for (const auto &[name, bytes] : files_)
    names.push_back(name);
  return names;
}

testing::AssertionResult PlacedFiles::Unchanged() const {
  testing::AssertionResult same = DirectoryHoldsFiles(sandbox_, files_);
  return same ? same : testing::AssertionFailure() << "a placed file changed: " << same.message();
}

void SetFileSize(const Sandbox &sandbox, const std::string &name, uint64_t size) {
  std::string path = sandbox.PathOf(name);
  // No O_TRUNC: an existing file keeps its bytes up to the new size.
  int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
  if (fd < 0) {
    Fail("open " + path);
    return;
  }
  if (ftruncate(fd, static_cast<off_t>(size)) != 0)
    Fail("ftruncate " + path);
  close(fd);
}

void MakeFifo(const Sandbox &sandbox, const std::string &name) {
  if (mkfifo(sandbox.PathOf(name).c_str(), 0644) != 0)
    Fail("mkfifo " + sandbox.PathOf(name));
}

// Returns the outcome instead of failing the test, because making a device node usually needs
// privileges.
bool MakeNullDevice(const Sandbox &sandbox, const std::string &name) {
  return mknod(sandbox.PathOf(name).c_str(), S_IFCHR | 0666, makedev(1, 3)) == 0;
}

// truncate does not create a file, so a missing one is reported as a failure.
void EmptyFile(const Sandbox &sandbox, const std::string &name) {
  if (truncate(sandbox.PathOf(name).c_str(), 0) != 0)
    Fail("truncate " + sandbox.PathOf(name));
}

ReportWithOutputTaken PlaceReportWithOutputTaken(const Sandbox &sandbox, size_t plainSize) {
  ReportWithOutputTaken report;
  report.key = sandbox.WriteFileOfSize(kKeyName, 10001, 7);
  report.plain = sandbox.WriteFileOfSize("REPORT.TXT", plainSize, 1);
  sandbox.WriteFileOfSize("REPORT.cpt", 300, 2);
  report.prompt = PromptFor("REPORT.cpt");
  return report;
}

// Symbolic links are resolved because the result is compared with /proc/<pid>/cwd, which is
// resolved too. canonical throws if the directory does not exist yet.
std::string StartDirectory(const Sandbox &sandbox, const std::string &directory) {
  return std::filesystem::canonical(sandbox.PathOf(directory)).string();
}

// watcher_ is declared last, so the other members are initialized before the thread starts using
// them.
WhileStopped::WhileStopped(const Sandbox &sandbox, std::function<void()> change,
                           std::string directory)
    : directory_(StartDirectory(sandbox, directory)), change_(std::move(change)),
      watcher_([this] { Watch(); }) {}

WhileStopped::~WhileStopped() {
  Finish();
}

// Ends the watch first: asked too early, it would prevent a change not yet begun.
bool WhileStopped::Changed() {
  Finish();
  return changed_;
}

void WhileStopped::Finish() {
  stop_ = true;
  if (watcher_.joinable())
    watcher_.join();
}

namespace {

// The first bytes of a file of /proc, or nothing once the process is gone. A
// process that ends between the open and the read makes the read fail (ESRCH),
// which an ifstream turns into an exception that would end the test program.
std::string ReadProcFile(const std::string &path) {
  int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0)
    return {};
  char buffer[1024];
  ssize_t got = read(fd, buffer, sizeof buffer);
  close(fd);
  return got > 0 ? std::string(buffer, static_cast<size_t>(got)) : std::string();
}

// Whether the process is stopped, a child of this one, and works in the directory.
bool StoppedChildIn(const std::string &pid, const std::string &directory) {
  const std::string stat = ReadProcFile("/proc/" + pid + "/stat");
  // In "42 (a) b) T 17" the last parenthesis leaves "T 17": state T, parent 17.
  size_t paren = stat.rfind(')'); // after the command name, which may hold anything
  if (paren == std::string::npos)
    return false;
  std::istringstream fields(stat.substr(paren + 1));
  char state = 0;
  long parent = 0;
  fields >> state >> parent;
  if (state != 'T' || parent != getpid())
    return false;
  // With the error code, a process that has vanished gives an empty path, which matches no
  // directory, instead of an exception.
  std::error_code error;
  return std::filesystem::read_symlink("/proc/" + pid + "/cwd", error).string() == directory;
}

} // namespace

void WhileStopped::Watch() {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  while (!stop_ && std::chrono::steady_clock::now() < deadline) {
    DIR *processes = opendir("/proc");
    pid_t found = 0;
    while (const dirent *entry = processes != nullptr ? readdir(processes) : nullptr) {
      std::string pid = entry->d_name;
      // Only all-digit names are processes, which also keeps stol from throwing below.
      if (pid.find_first_not_of("0123456789") == std::string::npos &&
          StoppedChildIn(pid, directory_)) {
        found = static_cast<pid_t>(std::stol(pid));
        break;
      }
    }
    if (processes != nullptr)
      closedir(processes);
    if (found != 0) {
      // Runs on the watcher's thread, and before SIGCONT, so the program cannot take a step until
      // the change is complete.
      change_();
      changed_ = true;
      kill(found, SIGCONT);
      return;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
}

CountingReader::CountingReader(const Sandbox &sandbox, const std::string &name, size_t keepHead)
    : path_(sandbox.PathOf(name)), keepHead_(keepHead) {
  // The FIFO is made here so that it exists before the program's output is opened. On failure no
  // thread starts and Count gives 0.
  if (mkfifo(path_.c_str(), 0644) != 0) {
    Fail("mkfifo " + path_);
    return;
  }
  reader_ = std::thread([this] { Read(); });
}

CountingReader::~CountingReader() {
  Finish();
}

uint64_t CountingReader::Count() {
  Finish();
  return count_;
}

const std::string &CountingReader::Head() {
  Finish();
  return head_;
}

void CountingReader::Read() {
  int fd = open(path_.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    done_ = true;
    return;
  }
  // The head is read; the rest is moved to /dev/null inside the kernel and
  // only counted, which spares copying gigabytes through this process.
  int sink = open("/dev/null", O_WRONLY | O_CLOEXEC);
  std::vector<char> buffer(1 << 16);
  for (;;) {
    ssize_t got = 0;
    // One read may bring more than the head needs: with keepHead 10 and 100 bytes read, 10 are
    // kept and 100 counted. Without a sink, reading goes on to the end.
    if (head_.size() < keepHead_ || sink < 0) {
      got = read(fd, buffer.data(), buffer.size());
      if (got > 0 && head_.size() < keepHead_)
        head_.append(buffer.data(), std::min(static_cast<size_t>(got), keepHead_ - head_.size()));
    } else {
      got = splice(fd, nullptr, sink, nullptr, size_t{1} << 20, SPLICE_F_MOVE);
    }
    if (got < 0 && errno == EINTR)
      continue;
    // Zero means that every writer has closed the FIFO.
    if (got <= 0)
      break;
    count_ += static_cast<uint64_t>(got);
  }
  if (sink >= 0)
    close(sink);
  close(fd);
  done_ = true;
}

// After the run: a reader still waiting for a writer that never came is let go.
void CountingReader::Finish() {
  if (!reader_.joinable())
    return;
  while (!done_) {
    // A non-blocking open for writing fails while no reader has the FIFO open or is waiting to
    // open it, hence the retries. Once it succeeds it releases a blocked reader, and the close
    // lets that reader see the end. A program still writing keeps the stream open regardless.
    int fd = open(path_.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd >= 0)
      close(fd);
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  reader_.join();
}

std::string StraceUnavailable() {
  static const std::string why = [] {
    if (access(kStrace, X_OK) != 0)
      return std::string("strace is not installed");
    // A trial run, since tracing can be forbidden even where strace is installed; the static keeps
    // the answer for later calls.
    if (std::system("/usr/bin/strace -qq -o /dev/null /bin/true >/dev/null 2>&1") != 0)
      return std::string("strace cannot trace here");
    return std::string();
  }();
  return why;
}

std::vector<std::string> Traced(const char *program, const std::string &argument,
                                const std::string &injection) {
  // strace's own report goes to /dev/null so that it does not mix with the program's standard
  // error.
  return {"-qq", "-o",      "/dev/null", "-E",    kNoLeakCheck, "-e", "trace=" + kNamingCalls,
          "-e",  injection, program,     argument};
}

} // namespace e2e
