// The console and the standard streams of the Windows programs under wine:
// without a console the console text is on standard error, with no progress
// redraws, so that standard output carries nothing but a run's data; with the
// empty answer at the prompt standard output is the enciphered file, which
// the Linux build deciphers; and a run-time error beside that data reports on
// the console.
#include <string>
#include <tuple>
#include <vector>

#include "WineRun.h"

namespace wine {
namespace {

using e2e::Send;
using e2e::WaitFor;

constexpr size_t kBlock = 15000;

// The empty answer: Enter alone, typed at the console or read from standard
// input.
std::vector<e2e::Action> EmptyAnswer(Mode mode) {
  std::vector<e2e::Action> script{WaitFor("Enter a new output file name.")};
  if (mode == Mode::NoTerminal)
    script.push_back(Send("\n"));
  else
    script.insert(script.end(), {e2e::WaitForRawInput(), Send("\r")});
  return script;
}

// What the console shows up to the run's line, after the empty answer.
std::string PromptAndEmptyAnswer(Mode mode) {
  return e2e::PromptFor("REPORT.cpt") + (mode == Mode::NoTerminal ? "" : "\n");
}

class WineEmptyAnswer : public testing::TestWithParam<Mode> {};

// Standard output redirected to a file: the file is exactly the enciphered
// form, and the Linux decryptor restores it under its stored name.
TEST_P(WineEmptyAnswer, GivesAFileTheLinuxDecryptorRestores) {
  const Mode mode = GetParam();
  Sandbox sandbox;
  const auto [key, plain, prompt] = e2e::PlaceReportWithOutputTaken(sandbox, 3 * kBlock + 17);
  RunResult result = RunWindows(sandbox, kEncryptor, {"REPORT.TXT"},
                                RunOptions(mode, EmptyAnswer(mode)).StdoutTo("STREAM.cpt"));
  EXPECT_TRUE(
      WineShows(result, mode,
                PromptAndEmptyAnswer(mode) + e2e::Encrypting("REPORT.TXT") + e2e::Progress({100})));
  const std::string enciphered = e2e::EncipheredForm(key, "REPORT.TXT", plain);
  ASSERT_TRUE(e2e::SameBytes(sandbox.ReadFile("STREAM.cpt"), enciphered)) << "standard output";
  EXPECT_EQ(sandbox.ReadFile("REPORT.cpt").size(), 300u);

  RunResult restoring = sandbox.Run(kLinuxDecryptor, {"STREAM.cpt"}, RunOptions(Mode::NoTerminal));
  EXPECT_TRUE(e2e::ExitedWith(restoring, 0));
  EXPECT_TRUE(e2e::SameBytes(sandbox.ReadFile("$REPORT.TXT"), plain));
}

// Standard output that takes nothing (a full device): the first transfer's
// write fails, after the progress of all its blocks, and the report goes to
// the console, where it is seen, not into the run's data.
TEST_P(WineEmptyAnswer, ReportsARunErrorOnTheConsole) {
  const Mode mode = GetParam();
  Sandbox sandbox;
  e2e::PlaceReportWithOutputTaken(sandbox, 3 * kBlock);
  RunResult result = RunWindows(sandbox, kEncryptor, {"REPORT.TXT"},
                                RunOptions(mode, EmptyAnswer(mode)).StdoutTo("/dev/full"));
  EXPECT_TRUE(WineShows(result, mode,
                        PromptAndEmptyAnswer(mode) + e2e::Encrypting("REPORT.TXT") +
                            e2e::Progress({33, 67, 100, 100}) + e2e::RunErrorReport(101),
                        101));
}

INSTANTIATE_TEST_SUITE_P(Modes, WineEmptyAnswer, ConsoleModes(),
                         [](const testing::TestParamInfo<Mode> &mode) {
                           return e2e::ModeName(mode.param);
                         });

// A run of 300 blocks, whose progress line is redrawn 300 times: the console
// shows its last text, and a log (no console) gets the run's line alone.
struct LongRunCase {
  const char *name;
  bool encrypting;
};

void PrintTo(const LongRunCase &c, std::ostream *os) {
  *os << c.name;
}

const LongRunCase kLongRuns[] = {{"Encryptor", true}, {"Decryptor", false}};

class WineLongRun : public testing::TestWithParam<std::tuple<LongRunCase, Mode>> {};

TEST_P(WineLongRun, RedrawsOnlyOnTheConsole) {
  const auto &[c, mode] = GetParam();
  Sandbox sandbox;
  const std::string key = e2e::SampleString(10001, 7);
  sandbox.WriteFile("kestrix.exe", key);
  const std::string plain = e2e::SampleString(300 * kBlock + 7, 3);
  RunResult result;
  if (c.encrypting) {
    sandbox.WriteFile("LOG.TXT", plain);
    result = RunWindows(sandbox, kEncryptor, {"LOG.TXT"}, RunOptions(mode).Timeout(60));
    EXPECT_TRUE(WineShows(result, mode, e2e::Encrypting("LOG.TXT") + e2e::Progress({100})));
    EXPECT_TRUE(
        e2e::SameBytes(sandbox.ReadFile("LOG.cpt"), e2e::EncipheredForm(key, "LOG.TXT", plain)));
  } else {
    sandbox.WriteFile("LOG.cpt", e2e::EncipheredForm(key, "LOG.TXT", plain));
    result = RunWindows(sandbox, kDecryptor, {"LOG.cpt"}, RunOptions(mode).Timeout(60));
    EXPECT_TRUE(WineShows(result, mode, e2e::Decrypting("LOG.cpt") + e2e::Progress({100})));
    EXPECT_TRUE(e2e::SameBytes(sandbox.ReadFile("$LOG.TXT"), plain));
  }
  if (mode == Mode::NoTerminal) {
    // The system's line ends, and not one carriage return more.
    const std::string line = c.encrypting ? "Encrypting LOG.TXT" : "Decrypting LOG.cpt";
    EXPECT_TRUE(e2e::SameBytes(result.stderr_, "\r\n" + line + "\r\n"));
  }
}

INSTANTIATE_TEST_SUITE_P(Runs, WineLongRun,
                         testing::Combine(testing::ValuesIn(kLongRuns), ConsoleModes()),
                         e2e::CaseInModeName());

} // namespace
} // namespace wine
