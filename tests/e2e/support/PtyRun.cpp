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

// One running program and the streams the harness reads from it.
class Session {
public:
  Session(pid_t pid, Mode mode, int master, int slave, int input, int output, int errors,
          RunResult &result)
      : pid_(pid), mode_(mode), master_(master), slave_(slave), input_(input), output_(output),
        errors_(errors), result_(result) {
    for (int fd : {master_, input_, output_, errors_}) {
      if (fd >= 0) {
        SetNonBlocking(fd);
      }
    }
  }

  ~Session() {
    for (int *fd : {&master_, &slave_, &input_, &output_, &errors_}) {
      CloseFd(*fd);
    }
  }

  // The stream that a WaitFor looks at: the pty, or without one standard error.
  const std::string &Console() const {
    return mode_ == Mode::NoTerminal ? result_.stderr_ : result_.screen;
  }

  bool Ended() const { return ended_; }

  // Reads whatever is there, waiting at most until the deadline or a short
  // while, and notes the program's end.
  void Pump(Clock::time_point deadline) {
    std::vector<pollfd> fds;
    for (int fd : {master_, output_, errors_}) {
      if (fd >= 0) {
        fds.push_back({fd, POLLIN, 0});
      }
    }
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
      if (Clock::now() >= deadline) {
        return false;
      }
      Pump(deadline);
    }
    return true;
  }

  bool WriteInput(std::string_view bytes, Clock::time_point deadline) {
    int fd = mode_ == Mode::NoTerminal ? input_ : master_;
    while (!bytes.empty()) {
      if (fd < 0 || ended_ || Clock::now() >= deadline) {
        return false;
      }
      ssize_t written = write(fd, bytes.data(), bytes.size());
      if (written > 0) {
        bytes.remove_prefix(static_cast<size_t>(written));
      } else if (written < 0 && errno != EAGAIN && errno != EINTR) {
        return false;
      } else {
        Pump(deadline);
      }
    }
    return true;
  }

  void CloseInputPipe() { CloseFd(input_); }

  bool TerminalSettings(termios &settings) const {
    return slave_ >= 0 && tcgetattr(slave_, &settings) == 0;
  }

  void Kill() {
    if (!ended_) {
      kill(-pid_, SIGKILL);
      kill(pid_, SIGKILL);
      int status = 0;
      waitpid(pid_, &status, 0);
      Record(status);
    }
  }

  // After the end: the pty's last settings, then every byte still on its way.
  void Drain() {
    if (!drained_) {
      drained_ = true;
      termios settings{};
      if (TerminalSettings(settings)) {
        result_.termiosAfter = settings;
      }
      // With the last slave closed the master gives the bytes still buffered,
      // then EIO; the pipes give EOF once the program's ends are closed.
      CloseFd(slave_);
      CloseFd(input_);
      Clock::time_point deadline = Clock::now() + std::chrono::seconds(5);
      while ((master_ >= 0 || output_ >= 0 || errors_ >= 0) && Clock::now() < deadline) {
        Pump(deadline);
      }
    }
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
      if (got > 0) {
        into.append(buffer, static_cast<size_t>(got));
      } else if (got < 0 && (errno == EAGAIN || errno == EINTR)) {
        return;
      } else {
        CloseFd(fd); // end of file, or EIO on the master after the last slave closed
      }
    }
  }

  void NoteEnd() {
    if (!ended_) {
      int status = 0;
      if (waitpid(pid_, &status, WNOHANG) == pid_) {
        Record(status);
      }
    }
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
  case Action::Kind::Pause:
    return "Pause(" + std::to_string(action.signal) + ")";
  case Action::Kind::Call:
    return "Call()";
  }
  return "?";
}

} // namespace

std::optional<Account> Nobody() {
  const passwd *entry = getpwnam("nobody");
  if (entry == nullptr) {
    return std::nullopt;
  }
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
Action Pause(int milliseconds) {
  return {Action::Kind::Pause, {}, milliseconds};
}
Action Call(std::function<void()> step) {
  return {Action::Kind::Call, {}, 0, std::move(step)};
}

std::string DescribeEnd(const RunResult &result) {
  if (result.exited) {
    return "exit status " + std::to_string(result.exitStatus);
  }
  if (result.signal != 0) {
    return "killed by signal " + std::to_string(result.signal) + " (" + strsignal(result.signal) +
           ")";
  }
  return "no end seen";
}
RunResult RunProgram(const RunPlace &place, const RunOptions &options) {
  RunResult result;
  // Everything the child needs is made before the fork.
  std::vector<std::string> argvText = place.argv;
  std::vector<char *> argv;
  for (std::string &text : argvText) {
    argv.push_back(text.data());
  }
  argv.push_back(nullptr);
  const std::string &directory = place.directory;
  const std::string &path = place.program;
  const std::optional<Account> &nobody = place.account;

  int master = -1, slave = -1;
  int input[2] = {-1, -1}, output[2] = {-1, -1}, errors[2] = {-1, -1};
  if (options.mode == Mode::NoTerminal) {
    if (pipe2(input, O_CLOEXEC) != 0 || pipe2(output, O_CLOEXEC) != 0 ||
        pipe2(errors, O_CLOEXEC) != 0) {
      ADD_FAILURE() << ErrnoText("pipe");
      return result;
    }
  } else {
    winsize size{};
    size.ws_row = 25;
    size.ws_col = 80;
    if (openpty(&master, &slave, nullptr, nullptr, &size) != 0) {
      ADD_FAILURE() << ErrnoText("openpty");
      return result;
    }
    termios settings{};
    tcgetattr(slave, &settings);
    result.termiosBefore = settings;
    if (options.mode == Mode::TerminalStdoutPiped && pipe2(output, O_CLOEXEC) != 0) {
      ADD_FAILURE() << ErrnoText("pipe");
      CloseFd(master);
      CloseFd(slave);
      return result;
    }
  }
  int outputFile = -1;
  if (!place.stdoutFile.empty()) {
    const std::string &file = place.stdoutFile;
    outputFile = open(file.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (outputFile < 0) {
      ADD_FAILURE() << ErrnoText("open " + file);
      return result;
    }
  }
  // A program that closes its standard input must not end the harness.
  signal(SIGPIPE, SIG_IGN);

  pid_t pid = fork();
  if (pid < 0) {
    ADD_FAILURE() << ErrnoText("fork");
    return result;
  }
  if (pid == 0) {
    if (options.mode == Mode::NoTerminal) {
      // A new session has no controlling terminal, and this one never opens one.
      if (setsid() < 0 || dup2(input[0], 0) < 0 || dup2(output[1], 1) < 0 ||
          dup2(errors[1], 2) < 0) {
        ChildFail("setsid/dup2");
      }
    } else {
      // As forkpty: a new session whose controlling terminal is the pty.
      close(master);
      if (login_tty(slave) != 0) {
        ChildFail("login_tty");
      }
      if (options.mode == Mode::TerminalStdoutPiped && dup2(output[1], 1) < 0) {
        ChildFail("dup2");
      }
    }
    if (outputFile >= 0 && dup2(outputFile, 1) < 0) {
      ChildFail("dup2");
    }
    close_range(3, ~0U, 0);
    sigset_t none;
    sigemptyset(&none);
    sigprocmask(SIG_SETMASK, &none, nullptr);
    for (int number = 1; number < NSIG; ++number) {
      signal(number, SIG_DFL);
    }
    for (int number : options.ignoredSignals) {
      signal(number, SIG_IGN);
    }
    if (options.fileSizeLimit) {
      rlimit limit{*options.fileSizeLimit, *options.fileSizeLimit};
      if (setrlimit(RLIMIT_FSIZE, &limit) != 0) {
        ChildFail("setrlimit");
      }
    }
    if (chdir(directory.c_str()) != 0) {
      ChildFail("chdir");
    }
    if (nobody && !DropToNobody(*nobody)) {
      ChildFail("dropping to nobody");
    }
    execv(path.c_str(), argv.data());
    ChildFail("execv");
  }

  CloseFd(outputFile);
  CloseFd(input[0]);
  CloseFd(output[1]);
  CloseFd(errors[1]);
  Session session(pid, options.mode, master, slave, input[1], output[0], errors[0], result);
  auto timeout = std::chrono::seconds(options.timeoutSeconds);
  size_t searchFrom = 0;

  for (const Action &action : options.script) {
    Clock::time_point deadline = Clock::now() + timeout;
    bool done = true;
    switch (action.kind) {
    case Action::Kind::WaitFor:
      done = session.PumpUntil(deadline, [&] {
        size_t at = session.Console().find(action.text, searchFrom);
        if (at == std::string::npos) {
          return false;
        }
        searchFrom = at + action.text.size();
        return true;
      });
      break;
    case Action::Kind::WaitForRawInput:
      done = options.mode != Mode::NoTerminal && session.PumpUntil(deadline, [&] {
        termios settings{};
        return session.TerminalSettings(settings) && (settings.c_lflag & ICANON) == 0;
      });
      break;
    case Action::Kind::Send:
      done = session.WriteInput(action.text, deadline);
      break;
    case Action::Kind::Signal:
      done = !session.Ended() && kill(pid, action.signal) == 0;
      break;
    case Action::Kind::CloseInput:
      done = options.mode == Mode::NoTerminal;
      session.CloseInputPipe();
      break;
    case Action::Kind::Call:
      action.call();
      break;
    case Action::Kind::Pause: {
      Clock::time_point until = Clock::now() + std::chrono::milliseconds(action.signal);
      while (Clock::now() < until) {
        session.Pump(until);
      }
      break;
    }
    }
    if (!done) {
      result.harnessFailure = Describe(action) + " did not happen within " +
                              std::to_string(options.timeoutSeconds) + " s (" +
                              (session.Ended() ? "the program ended: " + DescribeEnd(result)
                                               : std::string("the program is still running")) +
                              ")";
      break;
    }
  }

  if (result.harnessFailure.empty()) {
    // Without a terminal, a program that reads on meets the end of its input.
    session.CloseInputPipe();
    Clock::time_point deadline = Clock::now() + timeout;
    if (!session.PumpUntil(deadline, [&] { return session.Ended(); })) {
      result.harnessFailure = "the program did not end within " +
                              std::to_string(options.timeoutSeconds) + " s after its script";
    }
  }
  session.Kill();
  session.Drain();
  if (!result.harnessFailure.empty()) {
    ADD_FAILURE() << result.harnessFailure << "\n  screen: \"" << Printable(result.screen)
                  << "\"\n  stdout: \"" << Printable(result.stdout_) << "\"\n  stderr: \""
                  << Printable(result.stderr_) << "\"";
  }
  return result;
}

std::string UnprivilegedUnavailable() {
  static const std::string reason = [] {
    if (geteuid() != 0) {
      return std::string(); // already unprivileged
    }
    std::optional<Account> nobody = Nobody();
    if (!nobody) {
      return std::string("the tests run as root and there is no user nobody to drop to");
    }
    std::string temporary = std::filesystem::temp_directory_path().string();
    pid_t pid = fork();
    if (pid == 0) {
      bool usable = DropToNobody(*nobody) && access(temporary.c_str(), X_OK) == 0;
      _exit(usable ? 0 : 1);
    }
    int status = 0;
    if (pid < 0 || waitpid(pid, &status, 0) != pid || !WIFEXITED(status) ||
        WEXITSTATUS(status) != 0) {
      return "the tests run as root and cannot become nobody here (setuid refused, or " +
             temporary + " closed to nobody)";
    }
    return std::string();
  }();
  return reason;
}
} // namespace e2e
