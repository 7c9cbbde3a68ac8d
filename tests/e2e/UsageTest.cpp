// The usage screens: any argument count but one shows the program's screen,
// whole and alone, and ends with exit status 0.
#include "RunSupport.h"
#include "UsageScreens.h"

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

} // namespace
} // namespace e2e
