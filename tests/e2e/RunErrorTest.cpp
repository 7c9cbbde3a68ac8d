// The run-time error report: a platform operation that fails where nothing
// tests it ends the program with "Runtime error NNN at XXXX:XXXX." and a line
// end on standard output, and the error number as the exit status.
#include "Harness.h"

#include <cstdio>
#include <regex>
#include <string>
#include <tuple>

namespace e2e {
namespace {

// Succeeds when standard output (the screen, when standard output is the
// terminal) holds the report of the error number and nothing else, and the
// program exited with that number.
testing::AssertionResult ReportsRunError(const RunResult &result, Mode mode, int number) {
  if (testing::AssertionResult ended = ExitedWith(result, number); !ended) {
    return ended;
  }
  char digits[4];
  std::snprintf(digits, sizeof digits, "%03d", number);
  std::string lineEnd = mode == Mode::Terminal ? "\r\n" : "\n";
  std::regex report("Runtime error " + std::string(digits) + " at [0-9A-F]{4}:[0-9A-F]{4}\\." +
                    lineEnd);
  // On the terminal standard output is the screen.
  const std::string &output = mode == Mode::Terminal ? result.screen : result.stdout_;
  std::string rest = mode == Mode::Terminal ? "" : result.screen + result.stderr_;
  if (std::regex_match(output, report) && rest.empty()) {
    return testing::AssertionSuccess();
  }
  return testing::AssertionFailure()
         << "expected only \"Runtime error " << digits << " at XXXX:XXXX." << Printable(lineEnd)
         << "\" on standard output\n  screen: \"" << Printable(result.screen) << "\"\n  stdout: \""
         << Printable(result.stdout_) << "\"\n  stderr: \"" << Printable(result.stderr_) << "\"";
}

struct LockedCase {
  const char *name;
  const char *program;
  const char *file;
};

void PrintTo(const LockedCase &c, std::ostream *os) {
  *os << c.name;
}

// The first match exists but may not be read by the user who runs the program.
const LockedCase kLockedCases[] = {
    {"EncryptorNamedFile", kEncryptor, "LOCKED.TXT"},
    {"DecryptorNamedFile", kDecryptor, "LOCKED.cpt"},
};

class UnreadableMatch : public testing::TestWithParam<std::tuple<LockedCase, Mode>> {};

TEST_P(UnreadableMatch, EndsWithRunErrorFive) {
  if (std::string why = UnprivilegedUnavailable(); !why.empty()) {
    GTEST_SKIP() << why;
  }
  const auto &[c, mode] = GetParam();
  Sandbox sandbox;
  sandbox.WriteFile("kestrix.exe", std::string(256, '\0'));
  sandbox.WriteFileOfSize(c.file, 200);
  sandbox.SetMode(c.file, 0);
  RunResult result = sandbox.Run(c.program, {c.file}, RunOptions(mode).AsNobody());
  EXPECT_TRUE(ReportsRunError(result, mode, 5));
}

INSTANTIATE_TEST_SUITE_P(AsUnprivilegedUser, UnreadableMatch,
                         testing::Combine(testing::ValuesIn(kLockedCases), EveryMode()),
                         CaseInModeName());

} // namespace
} // namespace e2e
