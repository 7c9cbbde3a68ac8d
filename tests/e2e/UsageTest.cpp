// The usage screens: any argument count but one shows the program's screen,
// whole and alone, and ends with exit status 0. "--help" and "--version" as
// the only argument write the screen or the version to standard output, and
// a file of either name is reached as ./--help.
#include "RunSupport.h"
#include "UsageScreens.h"

#include <sstream>
#include <string>
#include <tuple>
#include <vector>

namespace e2e {
namespace {

// With two arguments the first names a file the program would accept: the
// surplus argument alone decides, and nothing is read.
const UsageCase kUsageCases[] = {
    {"EncryptorNoArgument", kEncryptor, {}, kEncryptorScreen},
    {"EncryptorTwoArguments", kEncryptor, {"REPORT.TXT", "REPORT.TXT"}, kEncryptorScreen},
    {"EncryptorThreeArguments", kEncryptor, {"*.*", "-", ""}, kEncryptorScreen},
    {"DecryptorNoArgument", kDecryptor, {}, kDecryptorScreen},
    {"DecryptorTwoArguments", kDecryptor, {"REPORT.cpt", "REPORT.cpt"}, kDecryptorScreen},
    {"DecryptorThreeArguments", kDecryptor, {"*.*", "-", ""}, kDecryptorScreen},
    {"EncryptorHelpAndMore", kEncryptor, {"--help", "REPORT.TXT"}, kEncryptorScreen},
    {"DecryptorVersionAndMore", kDecryptor, {"--version", "--help"}, kDecryptorScreen},
};

class UsageScreen : public testing::TestWithParam<std::tuple<UsageCase, Mode>> {};

TEST_P(UsageScreen, ShowsTheWholeScreenAndExitsWithZero) {
  const auto &[c, mode] = GetParam();
  Sandbox sandbox;
  sandbox.WriteFile("kestrix.exe", std::string(256, '\0'));
  sandbox.WriteFileOfSize("REPORT.TXT", 200);
  sandbox.WriteFile("REPORT.cpt", "\x0a"
                                  "REPORT.TXT" +
                                      SampleString(200));
  RunResult result = sandbox.Run(c.program, c.arguments, RunOptions(mode));
  EXPECT_TRUE(ConsoleShows(result, mode, c.screen));
}

INSTANTIATE_TEST_SUITE_P(Programs, UsageScreen,
                         testing::Combine(testing::ValuesIn(kUsageCases), EveryMode()),
                         CaseInModeName());

// Every line of both screens fits the 58 columns of the fixed ones, the
// generated version line too, whose words grow with the version.
TEST(UsageScreen, EveryLineFitsFiftyEightColumns) {
  for (const char *program : {kEncryptor, kDecryptor}) {
    Sandbox sandbox;
    RunResult result = sandbox.Run(program, {}, RunOptions(Mode::NoTerminal));
    ASSERT_TRUE(ExitedWith(result, 0));
    std::istringstream screen(result.stderr_);
    int lines = 0;
    for (std::string line; std::getline(screen, line); ++lines)
      EXPECT_LE(line.size(), 58u) << program << ": " << line;
    EXPECT_GE(lines, 12) << program;
  }
}

// The text is the same in every mode; only where it shows differs: on a
// terminal's screen when standard output is the terminal, else on standard
// output alone, with nothing on the console.
const UsageCase kOptionCases[] = {
    {"EncryptorHelp", kEncryptor, {"--help"}, kEncryptorScreen},
    {"DecryptorHelp", kDecryptor, {"--help"}, kDecryptorScreen},
    {"EncryptorVersion", kEncryptor, {"--version"}, "kestrix 1.1.0-dev\n"},
    {"DecryptorVersion", kDecryptor, {"--version"}, "dekestrix 1.1.0-dev\n"},
};

class AnswerToOption : public testing::TestWithParam<std::tuple<UsageCase, Mode>> {};

TEST_P(AnswerToOption, GoesToStandardOutputAndExitsWithZero) {
  const auto &[c, mode] = GetParam();
  Sandbox sandbox;
  // A file of the option's name is not what the option reaches.
  sandbox.WriteFile("kestrix.exe", std::string(256, '\0'));
  sandbox.WriteFileOfSize(c.arguments[0], 200);
  RunResult result = sandbox.Run(c.program, c.arguments, RunOptions(mode));
  ASSERT_TRUE(ExitedWith(result, 0));
  if (mode == Mode::Terminal) {
    EXPECT_TRUE(SameBytes(result.screen, OnScreen(c.screen)));
  } else {
    EXPECT_TRUE(SameBytes(result.stdout_, c.screen));
    EXPECT_TRUE(SameBytes(mode == Mode::NoTerminal ? result.stderr_ : result.screen, ""));
  }
  EXPECT_FALSE(sandbox.Exists(c.arguments[0] + ".cpt"));
}

INSTANTIATE_TEST_SUITE_P(Programs, AnswerToOption,
                         testing::Combine(testing::ValuesIn(kOptionCases), EveryMode()),
                         CaseInModeName());

// Written with a directory, the name is a file's like any other.
TEST(AnswerToOption, AFileNamedSoIsReachedWithItsDirectory) {
  Sandbox sandbox;
  sandbox.WriteFile("kestrix.exe", std::string(256, '\0'));
  const std::string plain = SampleString(200);
  sandbox.WriteFile("--help", plain);
  RunResult result = sandbox.Run(kEncryptor, {"./--help"}, RunOptions(Mode::NoTerminal));
  EXPECT_TRUE(ConsoleShows(result, Mode::NoTerminal, "\nEncrypting --help\n"));
  EXPECT_TRUE(SameBytes(sandbox.ReadFile("--help.cpt"),
                        EncipheredForm(std::string(256, '\0'), "--help", plain)));
  RunResult missing = sandbox.Run(kDecryptor, {"./--version"}, RunOptions(Mode::NoTerminal));
  EXPECT_TRUE(
      ConsoleShows(missing, Mode::NoTerminal, "./--version was not found.\nCommand prompt error"));
}

} // namespace
} // namespace e2e
