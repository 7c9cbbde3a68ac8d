// The console and the standard streams: without a terminal the console is
// standard error, so that standard output carries nothing but a run's data,
// and it gets no progress redraws; the run-time error report never lands in a
// run's data; closed standard descriptors never become the program's files;
// and on a terminal the redraws, however they are written, reach the screen
// as the exact bytes of one redraw per block.
#include "RunSupport.h"

#include <string>
#include <tuple>
#include <vector>

namespace e2e {
namespace {

constexpr size_t kKeySize = 10001;

// The empty answer without a terminal: the prompt and the run's line go to
// standard error, and standard output is exactly the enciphered file, which
// restores under its own name.
TEST(ConsoleWithoutTerminal, LeavesStandardOutputToTheEncipheredBytes) {
  Sandbox sandbox;
  const auto [key, plain, prompt] = PlaceReportWithOutputTaken(sandbox, 3000);
  Tree expected = Snapshot(sandbox);
  RunResult result = sandbox.Run(kEncryptor, {"REPORT.TXT"},
                                 RunOptions(Mode::NoTerminal, {WaitFor(prompt), Send("\n")}));
  ASSERT_TRUE(ExitedWith(result, 0));
  EXPECT_TRUE(SameBytes(result.stderr_, prompt + Encrypting("REPORT.TXT")));
  const std::string enciphered = EncipheredForm(key, "REPORT.TXT", plain);
  ASSERT_TRUE(SameBytes(result.stdout_, enciphered)) << "standard output";
  EXPECT_TRUE(DirectoryHolds(sandbox, expected));

  Remove(sandbox, "REPORT.cpt");
  sandbox.WriteFile("STREAM.cpt", result.stdout_);
  RunResult restoring = sandbox.Run(kDecryptor, {"STREAM.cpt"}, RunOptions(Mode::NoTerminal));
  EXPECT_TRUE(ConsoleShows(restoring, Mode::NoTerminal, Decrypting("STREAM.cpt")));
  expected.erase("REPORT.cpt");
  expected["STREAM.cpt"] = enciphered;
  expected["$REPORT.TXT"] = plain;
  EXPECT_TRUE(DirectoryHolds(sandbox, expected));
}

// A log gets every line of a long run but none of its redraws.
TEST(ConsoleWithoutTerminal, GetsNoProgressRedraws) {
  Sandbox sandbox;
  const std::string key = sandbox.WriteFileOfSize(kKeyName, kKeySize, 7);
  const std::string plain = sandbox.WriteFileOfSize("LOG.TXT", 300 * 15000 + 7, 1);
  RunResult result = sandbox.Run(kEncryptor, {"LOG.TXT"}, RunOptions(Mode::NoTerminal));
  ASSERT_TRUE(ExitedWith(result, 0));
  EXPECT_TRUE(SameBytes(result.stderr_, Encrypting("LOG.TXT")));
  EXPECT_TRUE(SameBytes(result.stdout_, ""));
  EXPECT_TRUE(SameBytes(sandbox.ReadFile("LOG.cpt"), EncipheredForm(key, "LOG.TXT", plain)))
      << "LOG.cpt";
}

// With the empty answer standard output is the run's own output: a run-time
// error then reports on the console, and the output holds only enciphered
// bytes. A file-size limit of 20,000 bytes lets the first block through
// (1 + 10 + 15,000 bytes) and cuts the second; the progress of the whole
// transfer, all four blocks, shows before its write.
class ReportBesideData : public testing::TestWithParam<Mode> {};

TEST_P(ReportBesideData, GoesToTheConsole) {
  const Mode mode = GetParam();
  Sandbox sandbox;
  const auto [key, plain, prompt] = PlaceReportWithOutputTaken(sandbox, 50000);
  std::vector<Action> script{WaitFor(mode == Mode::NoTerminal ? prompt : OnScreen(prompt))};
  if (mode == Mode::NoTerminal)
    script.push_back(Send("\n"));
  else
    script.insert(script.end(), {WaitForRawInput(), Send("\r")});
  RunResult result =
      sandbox.Run(kEncryptor, {"REPORT.TXT"},
                  RunOptions(mode, script).StdoutTo("stdout.bin").FileSizeLimit(20000));
  const std::string typed = mode == Mode::NoTerminal ? "" : "\n";
  const std::string console = prompt + typed + Encrypting("REPORT.TXT") +
                              Progress({30, 60, 90, 100, 100}) + RunErrorReport(101);
  EXPECT_TRUE(ExitedWith(result, 101));
  if (mode == Mode::NoTerminal)
    EXPECT_TRUE(SameBytes(MaskPlace(result.stderr_), WithoutRedraws(console)));
  else
    EXPECT_TRUE(SameBytes(MaskPlace(result.screen), OnScreen(console)));
  EXPECT_TRUE(SameBytes(result.stdout_, ""));
  const std::string enciphered = EncipheredForm(key, "REPORT.TXT", plain);
  EXPECT_TRUE(SameBytes(sandbox.ReadFile("stdout.bin"), enciphered.substr(0, 20000)))
      << "standard output";
}

INSTANTIATE_TEST_SUITE_P(EmptyAnswer, ReportBesideData, EveryMode(),
                         [](const auto &p) { return ModeName(p.param); });

// Closed standard descriptors, as a shell leaves them after ">&-": each is
// held by /dev/null, so that no file the program opens takes its number. The
// program runs from sh, which closes them and then becomes the program.
struct ClosedCase {
  const char *name;
  const char *redirections; // for sh
  bool outputTaken;         // REPORT.cpt exists, so the prompt asks
  std::vector<Action> script;
  int status;
  std::string stderrText;    // the console
  const char *createdOutput; // nullptr: nothing created
};

void PrintTo(const ClosedCase &c, std::ostream *os) {
  *os << c.name;
}

const std::string kClosedPrompt = PromptFor("REPORT.cpt");

const ClosedCase kClosedCases[] = {
    // The prompt's text once went into REPORT.cpt, which had taken descriptor 1.
    {"StandardOutput",
     ">&-",
     true,
     {WaitFor(kClosedPrompt), Send("NEW.cpt\n")},
     0,
     kClosedPrompt + Encrypting("REPORT.TXT"),
     "NEW.cpt"},
    // The prompt once read a "typed name" out of REPORT.cpt; now it meets the
    // end of input, which ends the program as Ctrl-C does.
    // The empty answer would send the data into the /dev/null that holds
    // standard output's place: refused as on a terminal.
    {"StandardOutputAtEmptyAnswer",
     ">&-",
     true,
     {WaitFor(kClosedPrompt), Send("\n"), WaitFor(kTryAgain), Send("NEW.cpt\n")},
     0,
     kClosedPrompt + kTryAgain + Encrypting("REPORT.TXT"),
     "NEW.cpt"},
    {"StandardInput", "<&-", true, {WaitFor(kClosedPrompt)}, 255, kClosedPrompt + "^C\n", nullptr},
    {"StandardError", "2>&-", false, {}, 0, "", "REPORT.cpt"},
    {"AllThree", "<&- >&- 2>&-", false, {}, 0, "", "REPORT.cpt"},
};

class ClosedStandardStream : public testing::TestWithParam<ClosedCase> {};

TEST_P(ClosedStandardStream, NeverBecomesAFileOfTheRun) {
  const ClosedCase &c = GetParam();
  Sandbox sandbox;
  const std::string key = sandbox.WriteFileOfSize(kKeyName, kKeySize, 7);
  const std::string plain = sandbox.WriteFileOfSize("REPORT.TXT", 3000, 1);
  if (c.outputTaken)
    sandbox.WriteFileOfSize("REPORT.cpt", 300, 2);
  Tree expected = Snapshot(sandbox);
  std::vector<std::string> arguments{"-c", std::string("exec \"$@\" REPORT.TXT ") + c.redirections,
                                     "sh"};
  const std::vector<std::string> program = CommandHere(kEncryptor, {kEncryptor});
  arguments.insert(arguments.end(), program.begin() + 1, program.end());
  RunResult result = sandbox.Run("/bin/sh", arguments, RunOptions(Mode::NoTerminal, c.script));
  EXPECT_TRUE(ExitedWith(result, c.status));
  EXPECT_TRUE(SameBytes(result.stderr_, c.stderrText));
  EXPECT_TRUE(SameBytes(result.stdout_, ""));
  if (c.createdOutput != nullptr)
    expected[c.createdOutput] = EncipheredForm(key, "REPORT.TXT", plain);
  EXPECT_TRUE(DirectoryHolds(sandbox, expected));
}

INSTANTIATE_TEST_SUITE_P(AtStart, ClosedStandardStream, testing::ValuesIn(kClosedCases),
                         [](const auto &p) { return std::string(p.param.name); });

// On a terminal the redraws of an unchanged text are written together, yet
// the screen gets the bytes of one redraw per block, in order: a file of 400
// blocks, with its 100 texts each shown several times over.
struct LongRunCase {
  const char *name;
  const char *program;
};

void PrintTo(const LongRunCase &c, std::ostream *os) {
  *os << c.name;
}

const LongRunCase kLongRunCases[] = {{"Encryptor", kEncryptor}, {"Decryptor", kDecryptor}};

class RedrawBytes : public testing::TestWithParam<LongRunCase> {};

TEST_P(RedrawBytes, AreThoseOfOneRedrawPerBlock) {
  const LongRunCase &c = GetParam();
  const bool encrypting = c.program == kEncryptor;
  Sandbox sandbox;
  const std::string key = StandardKey();
  sandbox.WriteFile(kKeyName, key);
  const std::string plain = SampleString(400 * 15000 + 1234, 5);
  std::string input = "LONG.TXT", expected;
  if (encrypting) {
    sandbox.WriteFile(input, plain);
    expected = Encrypting(input) + EncryptorProgress(plain.size(), input.size());
  } else {
    const std::string enciphered = EncipheredForm(key, "LONG.TXT", plain);
    input = "LONG.cpt";
    sandbox.WriteFile(input, enciphered);
    expected = Decrypting(input) + DecryptorProgress(enciphered.size());
  }
  RunResult result = sandbox.Run(c.program, {input}, RunOptions(Mode::Terminal).Timeout(60));
  ASSERT_TRUE(ExitedWith(result, 0));
  EXPECT_TRUE(SameProgress(result.screen, OnScreen(expected)));
}

INSTANTIATE_TEST_SUITE_P(OnTerminal, RedrawBytes, testing::ValuesIn(kLongRunCases),
                         [](const auto &p) { return std::string(p.param.name); });

} // namespace
} // namespace e2e
