// Running the Windows programs under wine from the end-to-end harness, and
// what their console shows: the rendered screen on a terminal, and without a
// console the bytes with the system's CR LF line ends as "\n" (WithLineFeeds).
#pragma once

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "RunSupport.h"
#include "Screen.h"

namespace wine {

using e2e::Mode;
using e2e::RunOptions;
using e2e::RunResult;
using e2e::Sandbox;
using e2e::WithLineFeeds;

inline constexpr const char *kWine = KESTRIX_WINE;
// The Windows programs, and the Linux ones for the files both must share.
inline constexpr const char *kEncryptor = KESTRIX_ENCRYPTOR;
inline constexpr const char *kDecryptor = KESTRIX_DECRYPTOR;
inline constexpr const char *kLinuxEncryptor = KESTRIX_LINUX_ENCRYPTOR;
inline constexpr const char *kLinuxDecryptor = KESTRIX_LINUX_DECRYPTOR;
// A Windows program that holds open every file of its directory without
// delete sharing, as a scanner may (tests/e2e/wine/holder).
inline constexpr const char *kFileHolder = KESTRIX_FILE_HOLDER;

// The modes wine can show: a console on a pseudo-terminal, or none at all.
inline auto ConsoleModes() {
  return testing::Values(Mode::Terminal, Mode::NoTerminal);
}

inline RunResult RunWindows(const Sandbox &sandbox, const std::string &program,
                            const std::vector<std::string> &arguments,
                            const RunOptions &options = {}) {
  std::vector<std::string> command{program};
  command.insert(command.end(), arguments.begin(), arguments.end());
  RunResult result = sandbox.Run(kWine, command, options);
  // On a busy machine wine now and then ends with status 1 before the program
  // has run at all: nothing on any stream, a few milliseconds (about 3 runs in
  // 1,300 with every core busy). The programs never end with 1 without a
  // word (an empty key file says so), so that is wine's failure to start,
  // not theirs, and nothing of the sandbox was touched: it is run once more.
  const bool silentStartFailure =
      result.exited && result.exitStatus == 1 && result.stdout_.empty() && result.stderr_.empty() &&
      RenderScreen(result.screen).find_first_not_of(" \n") == std::string::npos;
  if (silentStartFailure)
    result = sandbox.Run(kWine, command, options);
  return result;
}

// A Windows program started under wine in the sandbox, beside the harness,
// its standard streams nowhere.
inline pid_t StartBeside(const Sandbox &sandbox, const char *program,
                         const std::vector<std::string> &arguments) {
  std::vector<char *> argv{const_cast<char *>(kWine), const_cast<char *>(program)};
  for (const std::string &argument : arguments)
    argv.push_back(const_cast<char *>(argument.c_str()));
  argv.push_back(nullptr);
  const std::string directory = sandbox.Path();
  pid_t pid = fork();
  if (pid == 0) {
    setsid();
    int null = open("/dev/null", O_RDWR);
    dup2(null, STDIN_FILENO);
    dup2(null, STDOUT_FILENO);
    dup2(null, STDERR_FILENO);
    if (chdir(directory.c_str()) == 0)
      execv(kWine, argv.data());
    _exit(127);
  }
  return pid;
}

// The sandbox's directory as the Windows programs see it: on wine's drive Z:.
// Waits until the file holder started beside the harness says, by its file
// "holding", that it holds what it was given, or has ended. The bound is only
// a net for a holder that never starts; wine's start-up is what this waits for.
inline bool WaitForHolder(const Sandbox &sandbox, pid_t holder) {
  const auto net = std::chrono::steady_clock::now() + std::chrono::seconds(90);
  int status = 0;
  while (!sandbox.Exists("holding") && waitpid(holder, &status, WNOHANG) == 0 &&
         std::chrono::steady_clock::now() < net)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  return sandbox.Exists("holding");
}

inline std::string WindowsPath(const Sandbox &sandbox) {
  std::string path = "Z:" + std::filesystem::canonical(sandbox.Path()).string();
  for (char &c : path)
    if (c == '/')
      c = '\\';
  return path;
}

// Succeeds when the program exited with the status and its console showed the
// text (written with "\n" line ends), followed by the run-time error report
// of reportNumber (0: none), which goes to standard output. Without a console
// the text is on standard error, without its progress redraws.
inline testing::AssertionResult WineShows(const RunResult &result, Mode mode,
                                          const std::string &text, int status = 0,
                                          int reportNumber = 0) {
  if (testing::AssertionResult ended = e2e::ExitedWith(result, status); !ended)
    return ended;
  const std::string report = reportNumber == 0 ? "" : e2e::RunErrorReport(reportNumber);
  auto compare = [](const char *stream, const std::string &actual, const std::string &expected) {
    testing::AssertionResult same = e2e::SameBytes(actual, expected);
    return same ? same : testing::AssertionFailure() << "on " << stream << ": " << same.message();
  };
  if (mode == Mode::NoTerminal) {
    if (testing::AssertionResult same =
            compare("standard error", e2e::MaskPlace(WithLineFeeds(result.stderr_)),
                    e2e::WithoutRedraws(text));
        !same)
      return same;
    return compare("standard output", e2e::MaskPlace(WithLineFeeds(result.stdout_)), report);
  }
  testing::AssertionResult same =
      compare("the screen", e2e::MaskPlace(RenderScreen(result.screen)), ScreenOf(text + report));
  // Wine's console writes the screen from a process of its own: what reached
  // the terminal at all tells a rendering fault from lost output.
  return same ? same
              : same << "\n  bytes on the terminal: \"" << e2e::Printable(result.screen) << "\"";
}

} // namespace wine
