#include "Assertions.h"

#include <termios.h>

#include <regex>
#include <sstream>
#include <vector>

namespace e2e {

std::string OnScreen(std::string_view text) {
  std::string screen;
  for (char c : text) {
    if (c == '\n') {
      screen += '\r';
    }
    screen += c;
  }
  return screen;
}

std::string WithLineFeeds(std::string_view bytes) {
  std::string text;
  for (size_t at = 0; at < bytes.size(); ++at) {
    if (bytes[at] == '\r' && at + 1 < bytes.size() && bytes[at + 1] == '\n') {
      continue;
    }
    text += bytes[at];
  }
  return text;
}

std::string WithoutRedraws(std::string_view text) {
  static const std::regex redraw("\r[0-9]+% done!");
  return std::regex_replace(std::string(text), redraw, "");
}

namespace {

testing::AssertionResult EndedAs(const RunResult &result, bool exited, int number,
                                 const std::string &expected) {
  bool same = exited ? result.exited && result.exitStatus == number
                     : !result.exited && result.signal == number;
  if (result.harnessFailure.empty() && same) {
    return testing::AssertionSuccess();
  }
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
  testing::AssertionResult ended = ExitedWith(result, status);
  if (!ended) {
    return ended;
  }
  struct Stream {
    const char *name;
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
  case Mode::NoTerminal:
    streams.push_back({"standard error (the console)", result.stderr_, WithoutRedraws(text)});
    streams.push_back({"standard output", result.stdout_, ""});
    break;
  }
  for (const Stream &stream : streams) {
    if (testing::AssertionResult same = SameBytes(stream.actual, stream.expected); !same) {
      return testing::AssertionFailure() << "on " << stream.name << ": " << same.message();
    }
  }
  return testing::AssertionSuccess();
}

testing::AssertionResult SameTerminalSettings(const termios &after, const termios &before) {
  std::ostringstream differences;
  auto compare = [&](const char *field, unsigned long now, unsigned long then) {
    if (now != then) {
      differences << "\n  " << field << ": after 0x" << std::hex << now << ", before 0x" << then
                  << std::dec;
    }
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
  if (differences.str().empty()) {
    return testing::AssertionSuccess();
  }
  return testing::AssertionFailure() << "terminal settings changed:" << differences.str();
}
} // namespace e2e
