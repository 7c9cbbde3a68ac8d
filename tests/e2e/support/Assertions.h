// The checks of a run: how it ended, what its console showed on each stream,
// the terminal it left and the files on disk. Each names what differs and
// shows the bytes.
#pragma once

#include <termios.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <regex>
#include <string>
#include <string_view>
#include <vector>

#include "PtyRun.h"
#include "Sandbox.h"
#include "tests/support/SameBytes.h"

namespace e2e {

// The line ends, both ways, in one place. The text as the pty shows it, or as
// a Windows program writes it: each "\n" becomes "\r\n".
std::string OnScreen(std::string_view text);
// The other way: each "\r\n" becomes "\n", as the tests write texts; a lone
// "\r" (a progress redraw) stays.
std::string WithLineFeeds(std::string_view bytes);

// The console text as a console that is not a terminal gets it: without the
// progress line's redraws ("\r" and "N% done!").
std::string WithoutRedraws(std::string_view text);

// Printable(bytes) and SameBytes(actual, expected), the comparison of bytes
// that names the first differing offset, are those of tests/support.
using support::Printable;
using support::SameBytes;

// Succeeds when the program ran through its script and exited with status.
testing::AssertionResult ExitedWith(const RunResult &result, int status);
// Succeeds when the program ran through its script and was ended by signal.
testing::AssertionResult KilledBy(const RunResult &result, int signal);

// Succeeds when the program ran through its script, exited with the status, and
// its console showed exactly text (written with "\n" line ends) where the mode
// puts the console: on the screen, or without a terminal on standard error and
// without the progress redraws; with nothing on a piped standard output.
testing::AssertionResult ConsoleShows(const RunResult &result, Mode mode, std::string_view text,
                                      int status = 0);

// Succeeds when both settings are the same in every flag, control character
// and speed.
testing::AssertionResult SameTerminalSettings(const termios &after, const termios &before);

// The report with the place of the failed call written XXXX:XXXX, so that a
// whole console can be compared; a place in any other form stays as it is.
inline std::string MaskPlace(const std::string &text) {
  static const std::regex place("(Runtime error [0-9]{3} at )[0-9A-F]{4}:[0-9A-F]{4}\\.");
  return std::regex_replace(text, place, "$1XXXX:XXXX.");
}
inline std::string RunErrorReport(int number) {
  std::string digits = std::to_string(number);
  digits.insert(0, digits.size() < 3 ? 3 - digits.size() : 0, '0');
  return "Runtime error " + digits + " at XXXX:XXXX.\n";
}

// Succeeds when the program exited with the error number after its console
// showed exactly consoleBefore (written with "\n" line ends), and the report
// stands where standard output goes in the mode: after the console text on a
// terminal, alone on standard output otherwise (without a terminal the
// console, without its progress redraws, is on standard error).
inline testing::AssertionResult ShowsRunError(const RunResult &result, Mode mode,
                                              std::string_view consoleBefore, int number) {
  if (testing::AssertionResult ended = ExitedWith(result, number); !ended)
    return ended;
  const std::string console(consoleBefore);
  const std::string report = RunErrorReport(number);
  auto compare = [](const char *stream, const std::string &actual, const std::string &expected) {
    testing::AssertionResult same = SameBytes(MaskPlace(actual), expected);
    return same ? same : testing::AssertionFailure() << "on " << stream << ": " << same.message();
  };
  switch (mode) {
  case Mode::Terminal:
    return compare("the screen", result.screen, OnScreen(console + report));
  case Mode::TerminalStdoutPiped:
    if (testing::AssertionResult same = compare("the screen", result.screen, OnScreen(console));
        !same)
      return same;
    return compare("standard output", result.stdout_, report);
  case Mode::NoTerminal:
    if (testing::AssertionResult same =
            compare("standard error", result.stderr_, WithoutRedraws(console));
        !same)
      return same;
    return compare("standard output", result.stdout_, report);
  }
  return testing::AssertionFailure() << "unknown mode";
}

// Succeeds when a progress text ("\rN% done!" repeated) equals the expected
// one; else names the first pass that differs, without dumping every pass.
testing::AssertionResult SameProgress(std::string_view actual, std::string_view expected);

// Succeeds when the program ran its script and was ended by the signal, the
// terminal settings afterwards equal those before, and the screen showed
// exactly this text (written with "\n" line ends).
testing::AssertionResult KilledWithTerminalRestored(const RunResult &result, int signal,
                                                    std::string_view screen);

// Succeeds when the terminal settings were read before and after and are equal.
testing::AssertionResult TerminalRestored(const RunResult &result);

// Succeeds when the file exists and holds exactly the bytes; on a difference
// names the file and the first differing offset. DirectoryHoldsFiles of one.
testing::AssertionResult FileHolds(const Sandbox &sandbox, const std::string &name,
                                   std::string_view expected);

// The entries below a directory of the sandbox, by their path from it: a file
// by its bytes, a directory as kDirectoryEntry, a link as "-> " and its target
// (links are not followed).
using Tree = std::map<std::string, std::string>;
inline const std::string kDirectoryEntry = "<directory>";

inline std::string LinkEntry(const std::string &target) {
  return "-> " + target;
}

inline Tree Snapshot(const Sandbox &sandbox, const std::string &directory = "") {
  namespace fs = std::filesystem;
  Tree tree;
  const fs::path base = sandbox.PathOf(directory);
  for (const fs::directory_entry &entry : fs::recursive_directory_iterator(base)) {
    std::string name = fs::relative(entry.path(), base).string();
    if (entry.is_symlink())
      tree[name] = LinkEntry(fs::read_symlink(entry.path()).string());
    else if (entry.is_directory())
      tree[name] = kDirectoryEntry;
    else
      tree[name] = sandbox.ReadFile(directory.empty() ? name : directory + "/" + name);
  }
  return tree;
}

// The directory assertions, one family over one comparison: each names what
// is missing, what differs (with the bytes) and what is there unexpected.
//
// Every entry below the sandbox, exactly these, with these bytes.
testing::AssertionResult DirectoryHolds(const Sandbox &sandbox, const Tree &expected);
// The names in one directory of the sandbox (not below it), exactly these.
testing::AssertionResult DirectoryHoldsNames(const Sandbox &sandbox,
                                             const std::vector<std::string> &names,
                                             const std::string &directory = "");
// These files with these bytes, whatever else is there.
testing::AssertionResult DirectoryHoldsFiles(const Sandbox &sandbox, const Tree &files);

} // namespace e2e
