// The runner: a built program in a directory, on a pseudo-terminal or with no
// terminal at all, driven with a script of interactions, and what it showed
// and how it ended. The sandbox (Sandbox.h) lays out where it runs.
#pragma once

#include <sys/types.h>
#include <termios.h>

#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <ostream>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

namespace e2e {

// Where the program's console and its standard output go.
enum class Mode {
  // The pty is the controlling terminal and standard input, output and error.
  Terminal,
  // The pty is the controlling terminal, standard input and error; standard
  // output is a pipe, as after "> file" in a shell.
  TerminalStdoutPiped,
  // No controlling terminal (a new session that never opens one); standard
  // input, output and error are pipes. The console is standard error.
  NoTerminal,
};

std::string ModeName(Mode mode);
inline void PrintTo(Mode mode, std::ostream *os) {
  *os << ModeName(mode);
}

// For suites that run every case of a table in each mode: the modes, and the
// test name of a (case, mode) parameter, the case's name and the mode's.
inline auto EveryMode() {
  return testing::Values(Mode::Terminal, Mode::TerminalStdoutPiped, Mode::NoTerminal);
}
struct CaseInModeName {
  template <class Param> std::string operator()(const testing::TestParamInfo<Param> &p) const {
    return std::string(std::get<0>(p.param).name) + "_" + ModeName(std::get<1>(p.param));
  }
};

// One step of the conversation with the program. Each waits for an event of
// the program's own (a text shown, a key read, a stop), never for a moment.
struct Action {
  enum class Kind {
    WaitFor,           // until the console (the screen, or standard error without a
                       // terminal) holds text after the previous match
    WaitForRawInput,   // until the pty has canonical input off (a key read is on)
    WaitForKeysRead,   // until the program has read every byte sent to its input
    WaitForStop,       // until the program stands stopped, by a signal from anyone
    WaitForScreenRead, // until every byte written to the terminal has been read
    Send,              // bytes to the keyboard (the pty) or to standard input
    Signal,            // a signal to the program; SIGSTOP: until it stands stopped
    CloseInput,        // end of standard input (NoTerminal only)
    Call,              // the test's own step, such as a change to the files
    AtStop,            // the test's step at the program's N-th stop, then SIGCONT
  };
  Kind kind;
  std::string text;
  int signal = 0;
  std::function<void()> call = nullptr;
  int nth = 0; // AtStop: which stop of the program's, counted from its start
};

Action WaitFor(std::string text);
Action WaitForRawInput();
// For a console that takes the bytes of one read as one chunk (wine's, which
// reads an escape sequence with what follows it as one key): keys sent after
// this arrive apart from those before. With a terminal, in raw input, or after
// a key that the terminal turns into a signal (which it then has sent).
Action WaitForKeysRead();
// For a stop that another places, such as strace's inject=...:signal=SIGSTOP.
Action WaitForStop();
// For a program standing stopped, before a key whose signal makes the
// terminal discard what it holds unread (Ctrl-C while the terminal makes the
// signals): the harness then has every byte the program wrote.
Action WaitForScreenRead();
// Keys as the terminal sends them: "\r" Enter, "\x03" Ctrl-C, "\x1b" Esc,
// "\x7f" Backspace.
Action Send(std::string bytes);
// SIGSTOP waits until the program has stopped, so that a signal sent after it
// is handled only once the program goes on.
Action SendSignal(int signal);
Action CloseInput();
// Runs the step at this point of the script, while the program goes on.
Action Call(std::function<void()> step);
// For a program that stops more than once (strace's inject=...:signal=SIGSTOP
// on two calls): waits until the program has stood stopped nth times since it
// started, runs the step while it stands, and lets it go on with SIGCONT. A
// program that ends before that stop was never there: the step is not run.
// (WaitForStop cannot tell a second stop from the continuation of the first.)
Action AtStop(int nth, std::function<void()> step);

// How to run a program: built up as RunOptions(mode, script).AsNobody() etc.
struct RunOptions {
  RunOptions(Mode mode_ = Mode::Terminal, std::vector<Action> script_ = {})
      : mode(mode_), script(std::move(script_)) {}

  // Starts in a subdirectory of the sandbox instead of the sandbox itself.
  RunOptions &In(std::string directory_) {
    directory = std::move(directory_);
    return *this;
  }
  // RLIMIT_FSIZE for the program, in bytes.
  RunOptions &FileSizeLimit(unsigned long bytes) {
    fileSizeLimit = bytes;
    return *this;
  }
  // The program starts with the signal ignored (SIG_IGN survives exec).
  RunOptions &Ignoring(int signal) {
    ignoredSignals.push_back(signal);
    return *this;
  }
  // Runs as `nobody` when the tests run as root: the sandbox is handed to that
  // user and the program runs from a copy the user may execute. Check
  // UnprivilegedUnavailable() first.
  RunOptions &AsNobody() {
    unprivileged = true;
    return *this;
  }
  // Standard output to this file (in the sandbox unless absolute), made anew,
  // instead of the pty or a pipe; RunResult::stdout_ stays empty.
  RunOptions &StdoutTo(std::string file) {
    stdoutFile = std::move(file);
    return *this;
  }
  // Bytes on standard input before the program starts (NoTerminal only), for
  // an answer that the program may or may not read: a Send would find the
  // input closed when it did not.
  RunOptions &InputWaiting(std::string bytes) {
    waitingInput = std::move(bytes);
    return *this;
  }
  // For every wait of the script and for the end of the program: a safety net
  // against a hang, never a pace the program must keep.
  RunOptions &Timeout(int seconds) {
    timeoutSeconds = seconds;
    return *this;
  }

  Mode mode;
  std::vector<Action> script;
  std::string directory;
  std::string stdoutFile;
  std::string waitingInput;
  std::optional<unsigned long> fileSizeLimit;
  std::vector<int> ignoredSignals;
  bool unprivileged = false;
  int timeoutSeconds = 60;
};

struct RunResult {
  bool exited = false; // ended by exit(); otherwise by a signal
  int exitStatus = -1;
  int signal = 0;
  std::string screen;  // every byte shown on the pty (both Terminal modes)
  std::string stdout_; // standard output, when it is a pipe
  std::string stderr_; // standard error, when it is a pipe (NoTerminal)
  // The pty's settings as the program found them and as it left them.
  std::optional<termios> termiosBefore;
  std::optional<termios> termiosAfter;
  // Empty when the script ran through and the program ended in time.
  std::string harnessFailure;
};

// "exit status N" or "killed by signal N", for messages.
std::string DescribeEnd(const RunResult &result);

// Empty when RunOptions::unprivileged works here; else why not.
std::string UnprivilegedUnavailable();

// A user to run as.
struct Account {
  uid_t uid;
  gid_t gid;
};
// The user nobody, if this system has one.
std::optional<Account> Nobody();

// Where and as whom a run happens, as the sandbox lays it out.
struct RunPlace {
  std::string program;           // the file executed
  std::vector<std::string> argv; // with argv[0]
  std::string directory;         // where it starts
  std::string stdoutFile;        // the absolute path of RunOptions::StdoutTo; empty: none
  std::optional<Account> account;
};

RunResult RunProgram(const RunPlace &place, const RunOptions &options);

} // namespace e2e
