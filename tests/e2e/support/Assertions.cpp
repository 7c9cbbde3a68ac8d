/*
 * Judges a finished run, and the files it left, and answers with a gtest result that either
 * succeeds or describes the difference. The checks of a run look at how it ended first, then at
 * the bytes of its streams, then at the terminal settings, and return the first failure they meet.
 * Expected texts are written with bare line feeds, so they are converted to the form a stream
 * carries before the comparison. The directory checks each build a map of names to bytes for both
 * sides and hand the two to one shared comparison, which collects the differences it finds instead
 * of stopping at the first.
 */
#include "Assertions.h"

#include <termios.h>

#include <map>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

namespace e2e {

// Adds a "\r" before a "\n" whatever stands before it, so the text must not be converted already:
// "a\r\n" would become "a\r\r\n".
std::string OnScreen(std::string_view text) {
  std::string screen;
  for (char c : text) {
    if (c == '\n')
      screen += '\r';
    screen += c;
  }
  return screen;
}

std::string WithLineFeeds(std::string_view bytes) {
  std::string text;
  for (size_t at = 0; at < bytes.size(); ++at) {
    // Skips only the "\r"; the next turn appends the "\n". The bound keeps a "\r" that is the last
    // byte and avoids reading past the view. From "\r\r\n" the first "\r" stays, giving "\r\n".
    if (bytes[at] == '\r' && at + 1 < bytes.size() && bytes[at + 1] == '\n')
      continue;
    text += bytes[at];
  }
  return text;
}

// A redraw goes only together with its leading "\r": "\r5% done!\r10% done!\n" leaves "\n", while
// "5% done!" at the start of a text stays.
std::string WithoutRedraws(std::string_view text) {
  static const std::regex redraw("\r[0-9]+% done!");
  return std::regex_replace(std::string(text), redraw, "");
}

namespace {

// The number is an exit status when exited is true, otherwise a signal. A harness failure fails
// the check even if the end matches, because the script did not run through.
testing::AssertionResult EndedAs(const RunResult &result, bool exited, int number,
                                 const std::string &expected) {
  bool same = exited ? result.exited && result.exitStatus == number
                     : !result.exited && result.signal == number;
  if (result.harnessFailure.empty() && same)
    return testing::AssertionSuccess();
  return testing::AssertionFailure()
         << "expected " << expected << ", got " << DescribeEnd(result)
         << (result.harnessFailure.empty() ? "" : "; " + result.harnessFailure) << "\n  screen: \""
         << Printable(result.screen) << "\"\n  stdout: \"" << Printable(result.stdout_)
         << "\"\n  stderr: \"" << Printable(result.stderr_) << "\"";
}

} // namespace

testing::AssertionResult ExitedWith(const RunResult &result, int status) {
  return EndedAs(result, true, status, "exit status " + std::to_string(status));
}

testing::AssertionResult KilledBy(const RunResult &result, int signal) {
  return EndedAs(result, false, signal, "killed by signal " + std::to_string(signal));
}

testing::AssertionResult ConsoleShows(const RunResult &result, Mode mode, std::string_view text,
                                      int status) {
  // A wrong end is reported first; its message already carries all three streams.
  testing::AssertionResult ended = ExitedWith(result, status);
  if (!ended)
    return ended;
  struct Stream {
    const char *name;
    // Refers into the caller's result, which outlives this list; the expected text is computed
    // here and so is held by value.
    const std::string &actual;
    std::string expected;
  };
  std::vector<Stream> streams;
  switch (mode) {
  case Mode::Terminal:
    streams.push_back({"screen", result.screen, OnScreen(text)});
    break;
  case Mode::TerminalStdoutPiped:
    streams.push_back({"screen", result.screen, OnScreen(text)});
    streams.push_back({"standard output", result.stdout_, ""});
    break;
  // No pty adds "\r" here, so the line ends stay bare. Only the expected text loses its redraws:
  // one in the actual bytes still fails.
  case Mode::NoTerminal:
    streams.push_back({"standard error (the console)", result.stderr_, WithoutRedraws(text)});
    streams.push_back({"standard output", result.stdout_, ""});
    break;
  }
  for (const Stream &stream : streams)
    if (testing::AssertionResult same = SameBytes(stream.actual, stream.expected); !same)
      return testing::AssertionFailure() << "on " << stream.name << ": " << same.message();
  return testing::AssertionSuccess();
}

testing::AssertionResult SameTerminalSettings(const termios &after, const termios &before) {
  std::ostringstream differences;
  // Taking the values as unsigned long makes a control character print as a number, such as 0x4,
  // and not as a raw byte.
  auto compare = [&](const char *field, unsigned long now, unsigned long then) {
    if (now != then)
      differences << "\n  " << field << ": after 0x" << std::hex << now << ", before 0x" << then
                  << std::dec;
  };
  compare("c_iflag", after.c_iflag, before.c_iflag);
  compare("c_oflag", after.c_oflag, before.c_oflag);
  compare("c_cflag", after.c_cflag, before.c_cflag);
  compare("c_lflag", after.c_lflag, before.c_lflag);
  for (size_t index = 0; index < NCCS; ++index) {
    std::string field = "c_cc[" + std::to_string(index) + "]";
    compare(field.c_str(), after.c_cc[index], before.c_cc[index]);
  }
  compare("input speed", cfgetispeed(&after), cfgetispeed(&before));
  compare("output speed", cfgetospeed(&after), cfgetospeed(&before));
  if (differences.str().empty())
    return testing::AssertionSuccess();
  return testing::AssertionFailure() << "terminal settings changed:" << differences.str();
}
namespace {

// The passes of a progress text, each without its leading "\r".
std::vector<std::string_view> Passes(std::string_view text) {
  std::vector<std::string_view> passes;
  size_t at = 0;
  while (at < text.size()) {
    // Steps over the "\r" that ended the previous pass; searching from it would find it again and
    // never advance. "\r5% done!\r10% done!" gives "5% done!" and "10% done!", and "\r\r" gives
    // two empty passes.
    size_t start = text[at] == '\r' ? at + 1 : at;
    size_t next = text.find('\r', start);
    if (next == std::string_view::npos)
      next = text.size();
    passes.push_back(text.substr(start, next - start));
    at = next;
  }
  return passes;
}

} // namespace

testing::AssertionResult SameProgress(std::string_view actual, std::string_view expected) {
  // The whole bytes decide; the split into passes below serves only the message.
  if (actual == expected)
    return testing::AssertionSuccess();
  std::vector<std::string_view> got = Passes(actual), want = Passes(expected);
  // Ends at the first differing pass, or at the length of the shorter list when that one is a
  // prefix of the other.
  size_t at = 0;
  while (at < got.size() && at < want.size() && got[at] == want[at])
    ++at;
  // Shows up to two passes on either side of the difference. With at = 10 it prints indexes 8 to
  // 12, with "..." before them, and after them if there are more than 13 passes.
  auto around = [at](const std::vector<std::string_view> &passes) {
    std::string text;
    // The test keeps the unsigned subtraction from wrapping when the difference is in the first
    // passes.
    size_t from = at > 2 ? at - 2 : 0;
    for (size_t i = from; i < passes.size() && i < at + 3; ++i)
      text += "\\r" + Printable(passes[i]);
    return (from > 0 ? "..." : "") + text + (at + 3 < passes.size() ? "..." : "");
  };
  return testing::AssertionFailure()
         << "the progress line differs at pass " << at + 1 << " (actual has " << got.size()
         << " passes, expected " << want.size() << ")\n  expected: \"" << around(want)
         << "\"\n  actual:   \"" << around(got) << "\"";
}

testing::AssertionResult TerminalRestored(const RunResult &result) {
  // The settings before are read only when a pty is opened, so a run without a terminal fails
  // here.
  if (!result.termiosBefore || !result.termiosAfter)
    return testing::AssertionFailure() << "the terminal settings were not read";
  return SameTerminalSettings(*result.termiosAfter, *result.termiosBefore);
}

testing::AssertionResult KilledWithTerminalRestored(const RunResult &result, int signal,
                                                    std::string_view screen) {
  if (testing::AssertionResult killed = KilledBy(result, signal); !killed)
    return killed;
  if (testing::AssertionResult same = SameBytes(result.screen, OnScreen(screen)); !same)
    return testing::AssertionFailure() << "on the screen: " << same.message();
  return TerminalRestored(result);
}

namespace {

// The one comparison behind the directory assertions: the expected entries
// against the actual ones, by name and, where bytes count, by bytes; entries
// not expected fail unless others are allowed.
testing::AssertionResult CompareEntries(const std::string &place, const Tree &actual,
                                        const Tree &expected, bool bytesCount, bool othersAllowed) {
  std::string differences;
  // This pass finds missing and differing entries; the next one finds those not expected.
  for (const auto &[name, bytes] : expected) {
    auto found = actual.find(name);
    if (found == actual.end())
      differences += "\n  missing: \"" + Printable(name) + "\"";
    else if (testing::AssertionResult equal = SameBytes(found->second, bytes); bytesCount && !equal)
      differences += "\n  \"" + Printable(name) + "\": " + equal.message();
  }
  // With others allowed, an empty tree takes the place of the actual one, so nothing is reported
  // as unexpected.
  for (const auto &[name, bytes] : othersAllowed ? Tree{} : actual) {
    if (expected.count(name) == 0) {
      differences += "\n  not expected: \"" + Printable(name) + "\"";
      if (bytesCount) {
        // Gives the full size but at most the first 48 bytes, to keep the message short for a
        // large file.
        differences += " (" + std::to_string(bytes.size()) + " bytes: \"" +
                       Printable(bytes.substr(0, 48)) + (bytes.size() > 48 ? "...\")" : "\")");
      }
    }
  }
  if (differences.empty())
    return testing::AssertionSuccess();
  return testing::AssertionFailure() << place << " differs:" << differences;
}

} // namespace

// The snapshot is recursive and lists directories too, so a file "sub/a" needs an entry for "sub"
// as well, with kDirectoryEntry as its bytes.
testing::AssertionResult DirectoryHolds(const Sandbox &sandbox, const Tree &expected) {
  return CompareEntries("what is on disk", Snapshot(sandbox), expected, true, false);
}

testing::AssertionResult DirectoryHoldsNames(const Sandbox &sandbox,
                                             const std::vector<std::string> &names,
                                             const std::string &directory) {
  // Only the keys matter: indexing creates each name with empty bytes, which the comparison is
  // told to ignore. A name given twice counts once.
  Tree actual, expected;
  for (const std::string &name : sandbox.List(directory))
    actual[name];
  for (const std::string &name : names)
    expected[name];
  return CompareEntries("the directory \"" + Printable(directory) + "\"", actual, expected, false,
                        false);
}

testing::AssertionResult DirectoryHoldsFiles(const Sandbox &sandbox, const Tree &files) {
  // Only the named files are read: beside them may stand files of gigabytes.
  Tree actual;
  // A file that does not exist is left out, so it is reported as missing and not confused with an
  // empty one.
  for (const auto &[name, bytes] : files)
    if (sandbox.Exists(name))
      actual[name] = sandbox.ReadFile(name);
  return CompareEntries("what is on disk", actual, files, true, true);
}

testing::AssertionResult FileHolds(const Sandbox &sandbox, const std::string &name,
                                   std::string_view expected) {
  return DirectoryHoldsFiles(sandbox, {{name, std::string(expected)}});
}

} // namespace e2e
