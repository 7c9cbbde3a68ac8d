// The runner: a program started on a pseudo-terminal or with pipes alone,
// driven by its script, and watched to its end.
#include "PtyRun.h"

#include <fcntl.h>
#include <grp.h>
#include <poll.h>
#include <pty.h>
#include <pwd.h>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <utmp.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>

#include "tests/support/SameBytes.h"

namespace e2e {
namespace {

using support::Printable;

using Clock = std::chrono::steady_clock;

std::string ErrnoText(const std::string &what) {
  return what + ": " + std::strerror(errno);
}

// In the child between fork and exec: only async-signal-safe calls.
[[noreturn]] void ChildFail(const char *what) {
  const char *reason = strerror(errno);
  const char prefix[] = "e2e harness, in the child: ";
  (void)!write(2, prefix, sizeof prefix - 1);
  (void)!write(2, what, strlen(what));
  (void)!write(2, ": ", 2);
  (void)!write(2, reason, strlen(reason));
  (void)!write(2, "\n", 1);
  _exit(127);
}

// In the child: give up root for good.
bool DropToNobody(const Account &nobody) {
  return setgroups(0, nullptr) == 0 && setgid(nobody.gid) == 0 && setuid(nobody.uid) == 0 &&
         geteuid() == nobody.uid && setuid(0) != 0;
}

void SetNonBlocking(int fd) {
  fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) | O_NONBLOCK);
}

void CloseFd(int &fd) {
  if (fd >= 0) {
    close(fd);
    fd = -1;
  }
}

int Take(int &fd) {
  int taken = fd;
  fd = -1;
  return taken;
}

// The ends of the program's console and standard streams, as the harness
// holds them: made before the fork, given to the child, and closed here
// whatever step fails.
struct Streams {
  int master = -1, slave = -1; // the pty (both Terminal modes)
  int input[2] = {-1, -1};     // standard input (NoTerminal)
  int output[2] = {-1, -1};    // standard output, when a pipe
  int errors[2] = {-1, -1};    // standard error (NoTerminal)
  int outputFile = -1;         // RunOptions::StdoutTo

  Streams() = default;
  Streams(const Streams &) = delete;
  Streams &operator=(const Streams &) = delete;
  ~Streams() { Close(); }
  void Close() {
    for (int *fd : {&master, &slave, &input[0], &input[1], &output[0], &output[1], &errors[0],
                    &errors[1], &outputFile})
      CloseFd(*fd);
  }
};

// One running program and the streams the harness reads from it.
class Session {
public:
  // Takes the harness's ends of the streams; the child's stay for the caller
  // to close.
  Session(pid_t pid, Mode mode, Streams &streams, RunResult &result)
      : pid_(pid), mode_(mode), master_(Take(streams.master)), slave_(Take(streams.slave)),
        input_(Take(streams.input[1])), output_(Take(streams.output[0])),
        errors_(Take(streams.errors[0])), result_(result) {
    for (int fd : {master_, input_, output_, errors_})
      if (fd >= 0)
        SetNonBlocking(fd);
  }

  ~Session() {
    for (int *fd : {&master_, &slave_, &input_, &output_, &errors_})
      CloseFd(*fd);
  }

  Session(const Session &) = delete;
  Session &operator=(const Session &) = delete;

  // The stream that a WaitFor looks at: the pty, or without one standard error.
  const std::string &Console() const {
    return mode_ == Mode::NoTerminal ? result_.stderr_ : result_.screen;
  }

  bool Ended() const { return ended_; }
  int WriteError() const { return writeError_; }
  // Whether the program was seen stopped since the last signal the script sent.
  bool StopSeen() const { return stopSeen_; }
  // How often the program was seen stopped since it started.
  int Stops() const { return stops_; }

  // Reads whatever is there, waiting at most until the deadline or a short
  // while, and notes the program's end.
  void Pump(Clock::time_point deadline) {
    std::vector<pollfd> fds;
    for (int fd : {master_, output_, errors_})
      if (fd >= 0)
        fds.push_back({fd, POLLIN, 0});
    auto wait = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
    int timeout = static_cast<int>(std::clamp<long long>(wait.count(), 0, 10));
    poll(fds.data(), fds.size(), timeout);
    ReadAvailable();
    NoteEnd();
  }

  // Waits until the predicate holds; false when the deadline passes or the
  // program ends first (after its last bytes were read).
  template <typename Predicate> bool PumpUntil(Clock::time_point deadline, Predicate holds) {
    while (!holds()) {
      if (ended_) {
        Drain();
        return holds();
      }
      if (Clock::now() >= deadline)
        return false;
      Pump(deadline);
    }
    return true;
  }

  bool WriteInput(std::string_view bytes, Clock::time_point deadline) {
    int fd = mode_ == Mode::NoTerminal ? input_ : master_;
    while (!bytes.empty()) {
      if (fd < 0 || ended_ || Clock::now() >= deadline)
        return false;
      ssize_t written = write(fd, bytes.data(), bytes.size());
      if (written > 0) {
        bytes.remove_prefix(static_cast<size_t>(written));
      } else if (written < 0 && errno != EAGAIN && errno != EINTR) {
        writeError_ = errno; // EPIPE: the program has closed its input, or ended
        return false;
      } else {
        Pump(deadline);
      }
    }
    return true;
  }

  void CloseInputPipe() { CloseFd(input_); }

  // Sends the signal; a SIGSTOP is done once the program stands stopped (or
  // was seen stopped and already let go).
  bool Signal(int number, Clock::time_point deadline) {
    stopSeen_ = false;
    if (ended_ || kill(pid_, number) != 0)
      return false;
    return number != SIGSTOP || (PumpUntil(deadline, [&] { return stopSeen_; }) && stopSeen_);
  }

  // Whether the harness has read every byte on its way from the terminal;
  // poll flushes the bytes still on their way to the line discipline first.
  bool ScreenRead() {
    ReadAvailable();
    pollfd waiting{master_, POLLIN, 0};
    return master_ < 0 || poll(&waiting, 1, 0) == 0;
  }

  // Whether the program has read every byte sent to its input. On the pty,
  // poll flushes the bytes still on their way to the line discipline before
  // it answers, which the byte count alone does not.
  bool KeysRead() const {
    int fd = mode_ == Mode::NoTerminal ? input_ : slave_;
    if (fd < 0)
      return false;
    if (mode_ != Mode::NoTerminal) {
      pollfd waiting{fd, POLLIN, 0};
      if (poll(&waiting, 1, 0) != 0)
        return false;
    }
    int unread = 0;
    return ioctl(fd, FIONREAD, &unread) == 0 && unread == 0;
  }

  bool TerminalSettings(termios &settings) const {
    return slave_ >= 0 && tcgetattr(slave_, &settings) == 0;
  }

  void Kill() {
    if (!ended_) {
      kill(-pid_, SIGKILL);
      kill(pid_, SIGKILL);
      int status = 0;
      while (waitpid(pid_, &status, 0) == pid_ && !WIFEXITED(status) && !WIFSIGNALED(status)) {
      }
      Record(status);
    }
  }

  // After the end: the pty's last settings, then every byte still on its way.
  // False when a stream was still held open by the deadline, a safety net:
  // what is read by then may lack its end.
  bool Drain() {
    if (!drained_) {
      drained_ = true;
      termios settings{};
      if (TerminalSettings(settings))
        result_.termiosAfter = settings;
      // With the last slave closed the master gives the bytes still buffered,
      // then EIO; the pipes give EOF once the program's ends are closed. A
      // process of the program's own may write there after it ends (wine's
      // console, or strace run beside it), and is waited for.
      CloseFd(slave_);
      CloseFd(input_);
      Clock::time_point deadline = Clock::now() + std::chrono::seconds(30);
      while ((master_ >= 0 || output_ >= 0 || errors_ >= 0) && Clock::now() < deadline)
        Pump(deadline);
    }
    return master_ < 0 && output_ < 0 && errors_ < 0;
  }

private:
  void ReadAvailable() {
    ReadFrom(master_, result_.screen);
    ReadFrom(output_, result_.stdout_);
    ReadFrom(errors_, result_.stderr_);
  }

  void ReadFrom(int &fd, std::string &into) {
    char buffer[4096];
    while (fd >= 0) {
      ssize_t got = read(fd, buffer, sizeof buffer);
      if (got > 0)
        into.append(buffer, static_cast<size_t>(got));
      else if (got < 0 && (errno == EAGAIN || errno == EINTR))
        return;
      else
        CloseFd(fd); // end of file, or EIO on the master after the last slave closed
    }
  }

  // The program's end, and a stop or a continuation on the way there.
  void NoteEnd() {
    int status = 0;
    while (!ended_ && waitpid(pid_, &status, WNOHANG | WUNTRACED | WCONTINUED) == pid_)
      if (WIFSTOPPED(status) || WIFCONTINUED(status)) {
        stopSeen_ = true;
        stops_ += WIFSTOPPED(status) ? 1 : 0;
      } else
        Record(status);
  }

  void Record(int status) {
    ended_ = true;
    if (WIFEXITED(status)) {
      result_.exited = true;
      result_.exitStatus = WEXITSTATUS(status);
    } else if (WIFSIGNALED(status)) {
      result_.signal = WTERMSIG(status);
    }
  }

  pid_t pid_;
  Mode mode_;
  int master_, slave_, input_, output_, errors_;
  RunResult &result_;
  bool ended_ = false;
  bool drained_ = false;
  bool stopSeen_ = false;
  int stops_ = 0;
  int writeError_ = 0;
};

std::string Describe(const Action &action) {
  switch (action.kind) {
  case Action::Kind::WaitFor:
    return "WaitFor(\"" + Printable(action.text) + "\")";
  case Action::Kind::WaitForRawInput:
    return "WaitForRawInput()";
  case Action::Kind::Send:
    return "Send(\"" + Printable(action.text) + "\")";
  case Action::Kind::Signal:
    return "SendSignal(" + std::to_string(action.signal) + ")";
  case Action::Kind::CloseInput:
    return "CloseInput()";
  case Action::Kind::WaitForKeysRead:
    return "WaitForKeysRead()";
  case Action::Kind::WaitForStop:
    return "WaitForStop()";
  case Action::Kind::WaitForScreenRead:
    return "WaitForScreenRead()";
  case Action::Kind::Call:
    return "Call()";
  case Action::Kind::AtStop:
    return "AtStop(" + std::to_string(action.nth) + ")";
  }
  return "?";
}

} // namespace

std::optional<Account> Nobody() {
  const passwd *entry = getpwnam("nobody");
  if (entry == nullptr)
    return std::nullopt;
  return Account{entry->pw_uid, entry->pw_gid};
}

std::string ModeName(Mode mode) {
  switch (mode) {
  case Mode::Terminal:
    return "Terminal";
  case Mode::TerminalStdoutPiped:
    return "TerminalStdoutPiped";
  case Mode::NoTerminal:
    return "NoTerminal";
  }
  return "?";
}

Action WaitFor(std::string text) {
  return {Action::Kind::WaitFor, std::move(text)};
}
Action WaitForRawInput() {
  return {Action::Kind::WaitForRawInput, {}};
}
Action Send(std::string bytes) {
  return {Action::Kind::Send, std::move(bytes)};
}
Action SendSignal(int signal) {
  return {Action::Kind::Signal, {}, signal};
}
Action CloseInput() {
  return {Action::Kind::CloseInput, {}};
}
Action WaitForKeysRead() {
  return {Action::Kind::WaitForKeysRead, {}};
}
Action WaitForStop() {
  return {Action::Kind::WaitForStop, {}};
}
Action WaitForScreenRead() {
  return {Action::Kind::WaitForScreenRead, {}};
}
Action Call(std::function<void()> step) {
  return {Action::Kind::Call, {}, 0, std::move(step)};
}
Action AtStop(int nth, std::function<void()> step) {
  return {Action::Kind::AtStop, {}, 0, std::move(step), nth};
}

std::string DescribeEnd(const RunResult &result) {
  if (result.exited)
    return "exit status " + std::to_string(result.exitStatus);
  if (result.signal != 0) {
    return "killed by signal " + std::to_string(result.signal) + " (" + strsignal(result.signal) +
           ")";
  }
  return "no end seen";
}
namespace {

// The pty or the pipes of the mode, and the file for standard output; false
// after reporting the call that failed.
bool OpenStreams(const RunPlace &place, const RunOptions &options, Streams &streams,
                 RunResult &result) {
  const Mode mode = options.mode;
  if (mode == Mode::NoTerminal) {
    if (pipe2(streams.input, O_CLOEXEC) != 0 || pipe2(streams.output, O_CLOEXEC) != 0 ||
        pipe2(streams.errors, O_CLOEXEC) != 0) {
      ADD_FAILURE() << ErrnoText("pipe");
      return false;
    }
    // Far less than a pipe holds: the write does not wait for a reader.
    if (!options.waitingInput.empty() &&
        write(streams.input[1], options.waitingInput.data(), options.waitingInput.size()) !=
            static_cast<ssize_t>(options.waitingInput.size())) {
      ADD_FAILURE() << ErrnoText("writing the waiting input");
      return false;
    }
  } else if (!options.waitingInput.empty()) {
    ADD_FAILURE() << "InputWaiting is for runs without a terminal";
    return false;
  } else {
    winsize size{};
    size.ws_row = 25;
    size.ws_col = 80;
    if (openpty(&streams.master, &streams.slave, nullptr, nullptr, &size) != 0) {
      ADD_FAILURE() << ErrnoText("openpty");
      return false;
    }
    termios settings{};
    tcgetattr(streams.slave, &settings);
    result.termiosBefore = settings;
    if (mode == Mode::TerminalStdoutPiped && pipe2(streams.output, O_CLOEXEC) != 0) {
      ADD_FAILURE() << ErrnoText("pipe");
      return false;
    }
  }
  if (!place.stdoutFile.empty()) {
    streams.outputFile =
        open(place.stdoutFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (streams.outputFile < 0) {
      ADD_FAILURE() << ErrnoText("open " + place.stdoutFile);
      return false;
    }
  }
  return true;
}

// In the child: the streams in place, every signal as a new program finds it
// but those the options ignore, the limits, the directory and the user, then
// the program. Only async-signal-safe calls; argv is made before the fork.
[[noreturn]] void BecomeProgram(const RunPlace &place, const RunOptions &options,
                                const Streams &streams, char *const argv[]) {
  if (options.mode == Mode::NoTerminal) {
    // A new session has no controlling terminal, and this one never opens one.
    if (setsid() < 0 || dup2(streams.input[0], 0) < 0 || dup2(streams.output[1], 1) < 0 ||
        dup2(streams.errors[1], 2) < 0)
      ChildFail("setsid/dup2");
  } else {
    // As forkpty: a new session whose controlling terminal is the pty.
    close(streams.master);
    if (login_tty(streams.slave) != 0)
      ChildFail("login_tty");
    if (options.mode == Mode::TerminalStdoutPiped && dup2(streams.output[1], 1) < 0)
      ChildFail("dup2");
  }
  if (streams.outputFile >= 0 && dup2(streams.outputFile, 1) < 0)
    ChildFail("dup2");
  close_range(3, ~0U, 0);
  sigset_t none;
  sigemptyset(&none);
  sigprocmask(SIG_SETMASK, &none, nullptr);
  for (int number = 1; number < NSIG; ++number)
    signal(number, SIG_DFL);
  for (int number : options.ignoredSignals)
    signal(number, SIG_IGN);
  if (options.fileSizeLimit) {
    rlimit limit{*options.fileSizeLimit, *options.fileSizeLimit};
    if (setrlimit(RLIMIT_FSIZE, &limit) != 0)
      ChildFail("setrlimit");
  }
  if (chdir(place.directory.c_str()) != 0)
    ChildFail("chdir");
  if (place.account && !DropToNobody(*place.account))
    ChildFail("dropping to nobody");
  execv(place.program.c_str(), argv);
  ChildFail("execv");
}

// One step of the script; false when its event did not come by the deadline.
bool Perform(const Action &action, Mode mode, Session &session, size_t &searchFrom,
             Clock::time_point deadline) {
  switch (action.kind) {
  case Action::Kind::WaitFor:
    return session.PumpUntil(deadline, [&] {
      size_t at = session.Console().find(action.text, searchFrom);
      if (at == std::string::npos)
        return false;
      searchFrom = at + action.text.size();
      return true;
    });
  case Action::Kind::WaitForRawInput:
    return mode != Mode::NoTerminal && session.PumpUntil(deadline, [&] {
      termios settings{};
      return session.TerminalSettings(settings) && (settings.c_lflag & ICANON) == 0;
    });
  case Action::Kind::WaitForKeysRead:
    return session.PumpUntil(deadline, [&] { return session.KeysRead(); });
  case Action::Kind::WaitForStop:
    return session.PumpUntil(deadline, [&] { return session.StopSeen(); });
  case Action::Kind::WaitForScreenRead:
    return mode != Mode::NoTerminal &&
           session.PumpUntil(deadline, [&] { return session.ScreenRead(); });
  case Action::Kind::Send:
    return session.WriteInput(action.text, deadline);
  case Action::Kind::Signal:
    return session.Signal(action.signal, deadline);
  case Action::Kind::CloseInput:
    session.CloseInputPipe();
    return mode == Mode::NoTerminal;
  case Action::Kind::Call:
    action.call();
    return true;
  case Action::Kind::AtStop:
    if (!session.PumpUntil(deadline, [&] { return session.Stops() >= action.nth; }))
      return session.Ended();
    action.call();
    return session.Signal(SIGCONT, deadline);
  }
  return false;
}

// The script, then the program's end: the first step that fails, or an end
// that does not come, is the run's harness failure.
void Converse(const RunOptions &options, Session &session, RunResult &result) {
  const auto timeout = std::chrono::seconds(options.timeoutSeconds);
  const std::string within = " within " + std::to_string(options.timeoutSeconds) + " s";
  size_t searchFrom = 0;
  for (const Action &action : options.script) {
    if (!Perform(action, options.mode, session, searchFrom, Clock::now() + timeout)) {
      const std::string what = session.WriteError() != 0
                                   ? std::string(" failed: ") + std::strerror(session.WriteError())
                                   : " did not happen" + within;
      result.harnessFailure = Describe(action) + what + " (" +
                              (session.Ended() ? "the program ended: " + DescribeEnd(result)
                                               : std::string("the program is still running")) +
                              ")";
      return;
    }
  }
  // Without a terminal, a program that reads on meets the end of its input.
  session.CloseInputPipe();
  if (!session.PumpUntil(Clock::now() + timeout, [&] { return session.Ended(); }))
    result.harnessFailure = "the program did not end" + within + " after its script";
}

} // namespace

RunResult RunProgram(const RunPlace &place, const RunOptions &options) {
  RunResult result;
  std::vector<std::string> argvText = place.argv;
  std::vector<char *> argv;
  for (std::string &text : argvText)
    argv.push_back(text.data());
  argv.push_back(nullptr);

  Streams streams;
  if (!OpenStreams(place, options, streams, result))
    return result;
  // A program that closes its standard input must not end the harness.
  signal(SIGPIPE, SIG_IGN);
  pid_t pid = fork();
  if (pid < 0) {
    ADD_FAILURE() << ErrnoText("fork");
    return result;
  }
  if (pid == 0)
    BecomeProgram(place, options, streams, argv.data());

  Session session(pid, options.mode, streams, result);
  streams.Close(); // the child's ends: the pipes give end of file once the program's close
  Converse(options, session, result);
  session.Kill();
  if (!session.Drain() && result.harnessFailure.empty())
    result.harnessFailure = "the program's streams were still open 30 s after its end";
  if (!result.harnessFailure.empty()) {
    ADD_FAILURE() << result.harnessFailure << "\n  screen: \"" << Printable(result.screen)
                  << "\"\n  stdout: \"" << Printable(result.stdout_) << "\"\n  stderr: \""
                  << Printable(result.stderr_) << "\"";
  }
  return result;
}

std::string UnprivilegedUnavailable() {
  static const std::string reason = [] {
    if (geteuid() != 0)
      return std::string(); // already unprivileged
    std::optional<Account> nobody = Nobody();
    if (!nobody)
      return std::string("the tests run as root and there is no user nobody to drop to");
    std::string temporary = std::filesystem::temp_directory_path().string();
    pid_t pid = fork();
    if (pid == 0) {
      bool usable = DropToNobody(*nobody) && access(temporary.c_str(), X_OK) == 0;
      _exit(usable ? 0 : 1);
    }
    int status = 0;
    if (pid < 0 || waitpid(pid, &status, 0) != pid || !WIFEXITED(status) ||
        WEXITSTATUS(status) != 0)
      return "the tests run as root and cannot become nobody here (setuid refused, or " +
             temporary + " closed to nobody)";
    return std::string();
  }();
  return reason;
}
} // namespace e2e
