// Run-time error reports of the Windows programs under wine: the report on
// standard output, and its number as the exit status.
#include <tuple>

#include "WineRun.h"

namespace wine {
namespace {

class WineRunError : public testing::TestWithParam<Mode> {};

TEST_P(WineRunError, MissingKeyFileIsFileNotFound) {
  const Mode mode = GetParam();
  Sandbox sandbox;
  sandbox.WriteFileOfSize("REPORT.TXT", 300);
  RunResult result = RunWindows(sandbox, kEncryptor, {"REPORT.TXT"}, RunOptions(mode));
  // The key opens before the run shows the file.
  EXPECT_TRUE(WineShows(result, mode, "", 2, 2));
}

TEST_P(WineRunError, EmptyKeyNamesTheKeyPath) {
  const Mode mode = GetParam();
  Sandbox sandbox;
  sandbox.WriteFile("kestrix.exe", "");
  sandbox.WriteFileOfSize("REPORT.TXT", 300);
  RunResult result = RunWindows(sandbox, kEncryptor, {"REPORT.TXT"}, RunOptions(mode));
  EXPECT_TRUE(WineShows(result, mode, WindowsPath(sandbox) + "\\kestrix.exe is empty.\n", 1));
}

INSTANTIATE_TEST_SUITE_P(Modes, WineRunError, ConsoleModes(),
                         [](const testing::TestParamInfo<Mode> &mode) {
                           return e2e::ModeName(mode.param);
                         });

} // namespace
} // namespace wine
