// The usage screens of the Windows programs under wine.
#include <tuple>

#include "UsageScreens.h"
#include "WineRun.h"

namespace wine {
namespace {

using e2e::UsageCase;

// The two-argument cases name a file that the test does create, so the usage screen comes from the
// number of arguments and not from a file that was not found.
const UsageCase kUsageCases[] = {
    {"EncryptorNoArgument", kEncryptor, {}, e2e::kEncryptorScreen},
    {"EncryptorTwoArguments", kEncryptor, {"REPORT.TXT", "REPORT.TXT"}, e2e::kEncryptorScreen},
    {"DecryptorNoArgument", kDecryptor, {}, e2e::kDecryptorScreen},
    {"DecryptorTwoArguments", kDecryptor, {"REPORT.cpt", "REPORT.cpt"}, e2e::kDecryptorScreen},
};

class WineUsage : public testing::TestWithParam<std::tuple<UsageCase, Mode>> {};

TEST_P(WineUsage, ShowsTheWholeScreenAndExitsWithZero) {
  const auto &[c, mode] = GetParam();
  Sandbox sandbox;
  // The count keeps the key file from being empty, which would end a run with status 1 and a
  // report of its own.
  sandbox.WriteFile("kestrix.exe", std::string(256, '\0'));
  sandbox.WriteFileOfSize("REPORT.TXT", 200);
  sandbox.WriteFileOfSize("REPORT.cpt", 200);
  // The defaults of WineShows ask for status 0 and no run-time error report; without a console the
  // screen must be on standard error and standard output empty.
  EXPECT_TRUE(
      WineShows(RunWindows(sandbox, c.program, c.arguments, RunOptions(mode)), mode, c.screen));
}

// Four cases in two modes make eight tests.
INSTANTIATE_TEST_SUITE_P(Programs, WineUsage,
                         testing::Combine(testing::ValuesIn(kUsageCases), ConsoleModes()),
                         e2e::CaseInModeName());

// "--help" and "--version" write to standard output, with CR LF line ends.
const UsageCase kOptionCases[] = {
    {"EncryptorHelp", kEncryptor, {"--help"}, e2e::kEncryptorScreen},
    {"DecryptorVersion", kDecryptor, {"--version"}, "dekestrix 1.1.0-dev\n"},
};

class WineAnswerToOption : public testing::TestWithParam<UsageCase> {};

TEST_P(WineAnswerToOption, GoesToStandardOutputAndExitsWithZero) {
  const UsageCase &c = GetParam();
  Sandbox sandbox;
  sandbox.WriteFile("kestrix.exe", std::string(256, '\0'));
  RunResult result = RunWindows(sandbox, c.program, c.arguments, RunOptions(Mode::NoTerminal));
  ASSERT_TRUE(e2e::ExitedWith(result, 0));
  // WineShows would expect this text on standard error and turn CR LF into "\n" first, so the raw
  // bytes are compared here.
  EXPECT_TRUE(e2e::SameBytes(result.stdout_, e2e::OnScreen(c.screen)));
  EXPECT_TRUE(e2e::SameBytes(result.stderr_, ""));
}

INSTANTIATE_TEST_SUITE_P(Programs, WineAnswerToOption, testing::ValuesIn(kOptionCases),
                         [](const testing::TestParamInfo<UsageCase> &p) { return p.param.name; });

} // namespace
} // namespace wine
