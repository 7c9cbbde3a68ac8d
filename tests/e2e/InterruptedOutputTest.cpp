// What an ended run leaves on disk. Ctrl-C or an ending signal in the middle
// of a file leaves nothing of the output under way, which grows in a file of
// the run's own, and touches nothing else: not a file the output would
// replace, not a file another program put under the output's name meanwhile,
// not the outputs of earlier matches, not standard output. (A run-time error
// leaves nothing either: FullDiskTest. The screen and the terminal at an
// ending are BreakAndSignalTest's.)
#include "RunSupport.h"

#include <algorithm>
#include <csignal>
#include <filesystem>
#include <string>
#include <vector>

namespace e2e {
namespace {

// Far more than a run gets through before the signal reaches it, and no room
// on disk: every block of it reads as zero bytes.
constexpr uint64_t kLongFileSize = uint64_t{8} << 30;

// The input of each program: a sparse BIG.TXT, or a BIG.cpt whose first block
// is real, which names the output, and zero bytes after it.
std::string PlaceLongInput(const Sandbox &sandbox, bool encrypting) {
  if (!encrypting) {
    sandbox.WriteFile("BIG.cpt",
                      EncipheredForm(StandardKey(), "BIG.TXT", SampleString(kBlockSize, 6)));
  }
  const std::string input = encrypting ? "BIG.TXT" : "BIG.cpt";
  SetFileSize(sandbox, input, kLongFileSize);
  return input;
}

// Succeeds when the signal ended the program as that signal ends it: the
// break with status 255, the others by the signal itself.
testing::AssertionResult EndedBy(const RunResult &result, int signal) {
  return signal == SIGINT ? ExitedWith(result, 255) : KilledBy(result, signal);
}

struct SignalCase {
  const char *name;
  const char *program;
  int signal;
  Mode mode;
};

void PrintTo(const SignalCase &c, std::ostream *os) {
  *os << c.name;
}

const SignalCase kSignalCases[] = {
    {"EncryptorSigint", kEncryptor, SIGINT, Mode::Terminal},
    {"EncryptorSigterm", kEncryptor, SIGTERM, Mode::Terminal},
    {"EncryptorSighup", kEncryptor, SIGHUP, Mode::Terminal},
    {"EncryptorSigusr1", kEncryptor, SIGUSR1, Mode::Terminal},
    {"EncryptorSigalrm", kEncryptor, SIGALRM, Mode::Terminal},
    {"EncryptorSigxcpu", kEncryptor, SIGXCPU, Mode::Terminal},
    {"EncryptorSigintWithoutTerminal", kEncryptor, SIGINT, Mode::NoTerminal},
    {"EncryptorSigtermWithoutTerminal", kEncryptor, SIGTERM, Mode::NoTerminal},
    {"EncryptorSighupWithoutTerminal", kEncryptor, SIGHUP, Mode::NoTerminal},
    {"DecryptorSigint", kDecryptor, SIGINT, Mode::Terminal},
    {"DecryptorSigterm", kDecryptor, SIGTERM, Mode::Terminal},
    {"DecryptorSighup", kDecryptor, SIGHUP, Mode::Terminal},
    {"DecryptorSigtermWithoutTerminal", kDecryptor, SIGTERM, Mode::NoTerminal},
    {"DecryptorSighupWithoutTerminal", kDecryptor, SIGHUP, Mode::NoTerminal},
};

class SignalInLongFile : public testing::TestWithParam<SignalCase> {};

TEST_P(SignalInLongFile, RemovesThePartialOutput) {
  const SignalCase &c = GetParam();
  Sandbox sandbox;
  PlacedFiles placed(sandbox);
  placed.Write("kestrix.exe", StandardKey());
  const std::string input = PlaceLongInput(sandbox, c.program == kEncryptor);
  // Without a terminal there are no redraws to wait for: the match line is
  // the cue, which the encryptor shows once its output exists.
  const std::string cue = c.mode != Mode::NoTerminal ? "% done!"
                          : c.program == kEncryptor  ? "\nEncrypting " + input + "\n"
                                                     : "\nDecrypting " + input + "\n";
  RunResult result =
      sandbox.Run(c.program, {input}, RunOptions(c.mode, {WaitFor(cue), SendSignal(c.signal)}));
  EXPECT_TRUE(EndedBy(result, c.signal));
  if (c.mode != Mode::NoTerminal) {
    // An assertion ends in an else of its own: the braces keep it apart.
    EXPECT_TRUE(TerminalRestored(result));
  }
  EXPECT_TRUE(DirectoryHoldsNames(sandbox, {"kestrix.exe", input}));
  EXPECT_TRUE(placed.Unchanged());
}

INSTANTIATE_TEST_SUITE_P(Interrupt, SignalInLongFile, testing::ValuesIn(kSignalCases),
                         [](const auto &p) { return std::string(p.param.name); });

// An existing file that the user let the run write over stays whole until the
// new one is complete: an ending before that keeps it as it was.
TEST(SignalInReplacedOutput, KeepsTheOldFileWhole) {
  Sandbox sandbox;
  PlacedFiles placed(sandbox);
  placed.Write("kestrix.exe", StandardKey());
  const std::string input = PlaceLongInput(sandbox, true);
  placed.Write("BIG.cpt", SampleString(300, 99));
  RunResult result = sandbox.Run(
      kEncryptor, {input},
      RunOptions(Mode::NoTerminal, {WaitFor(PromptFor("BIG.cpt")), Send("BIG.TXT\n"),
                                    WaitFor("\nEncrypting BIG.TXT\n"), SendSignal(SIGTERM)}));
  EXPECT_TRUE(KilledBy(result, SIGTERM));
  EXPECT_TRUE(DirectoryHoldsNames(sandbox, {"BIG.cpt", "kestrix.exe", input}));
  EXPECT_TRUE(placed.Unchanged());
}

// The signal's handler removes nothing by the output's name: a file another
// program put there while the run was stopped is that program's, and stays.
struct ForeignCase {
  const char *name;
  const char *program;
  const char *outputName;
};

void PrintTo(const ForeignCase &c, std::ostream *os) {
  *os << c.name;
}

const ForeignCase kForeignCases[] = {
    {"Encryptor", kEncryptor, "BIG.cpt"},
    {"Decryptor", kDecryptor, "$BIG.TXT"},
};

class SignalAfterNameTaken : public testing::TestWithParam<ForeignCase> {};

TEST_P(SignalAfterNameTaken, LeavesTheOtherProgramsFile) {
  const ForeignCase &c = GetParam();
  Sandbox sandbox;
  PlacedFiles placed(sandbox);
  placed.Write("kestrix.exe", StandardKey());
  const bool encrypting = c.program == kEncryptor;
  const std::string input = PlaceLongInput(sandbox, encrypting);
  WhileStopped changer(sandbox, [&] { placed.Write(c.outputName, "precious\n"); });
  // The termination waits while the program is stopped, and lands after the
  // change, whichever comes first.
  RunResult result = sandbox.Run(
      c.program, {input},
      RunOptions(Mode::NoTerminal, {WaitFor(encrypting ? Encrypting(input) : Decrypting(input)),
                                    SendSignal(SIGSTOP), SendSignal(SIGTERM)}));
  EXPECT_TRUE(changer.Changed()) << "the program was never seen stopped";
  EXPECT_TRUE(KilledBy(result, SIGTERM));
  EXPECT_TRUE(DirectoryHoldsNames(sandbox, {c.outputName, "kestrix.exe", input}));
  EXPECT_TRUE(placed.Unchanged());
}

INSTANTIATE_TEST_SUITE_P(Interrupt, SignalAfterNameTaken, testing::ValuesIn(kForeignCases),
                         [](const auto &p) { return std::string(p.param.name); });

// The outputs of earlier matches are complete and stay.
TEST(SignalInLaterMatch, KeepsTheEarlierOutputs) {
  Sandbox sandbox;
  PlacedFiles placed(sandbox);
  placed.Write("kestrix.exe", StandardKey());
  const std::string a = placed.Write("A.TXT", SampleString(20000, 1));
  const std::string input = PlaceLongInput(sandbox, true);
  RunResult result = sandbox.Run(
      kEncryptor, {"*.TXT"},
      RunOptions(Mode::NoTerminal, {WaitFor("\nEncrypting BIG.TXT\n"), SendSignal(SIGHUP)}));
  EXPECT_TRUE(KilledBy(result, SIGHUP));
  EXPECT_TRUE(FileHolds(sandbox, "A.cpt", EncipheredForm(StandardKey(), "A.TXT", a)));
  EXPECT_TRUE(DirectoryHoldsNames(sandbox, {"A.TXT", "A.cpt", "kestrix.exe", input}));
  EXPECT_TRUE(placed.Unchanged());
}

// Standard output is never removed, whatever it is.
TEST(SignalWithStandardOutputAsOutput, LeavesStandardOutput) {
  Sandbox sandbox;
  PlacedFiles placed(sandbox);
  placed.Write("kestrix.exe", StandardKey());
  const std::string input = PlaceLongInput(sandbox, true);
  placed.Write("BIG.cpt", SampleString(300, 99));
  RunResult result =
      sandbox.Run(kEncryptor, {input},
                  RunOptions(Mode::TerminalStdoutPiped,
                             {WaitFor(OnScreen(PromptFor("BIG.cpt"))), WaitForRawInput(),
                              Send("\r"), WaitFor("% done!"), SendSignal(SIGTERM)})
                      .StdoutTo("out.bin"));
  EXPECT_TRUE(KilledBy(result, SIGTERM));
  EXPECT_TRUE(DirectoryHoldsNames(sandbox, {"BIG.cpt", "kestrix.exe", "out.bin", input}));
  EXPECT_TRUE(placed.Unchanged());
}

// ---------------------------------------------------------------------------
// Ctrl-C in the middle of a long file, which the terminal turns into SIGINT.

// Succeeds when the progress line is the first passes of the whole file's,
// however far the run got.
testing::AssertionResult FirstPassesOf(std::string_view progress, const std::string &whole) {
  if (progress.empty())
    return testing::AssertionFailure() << "no progress line was shown";
  size_t passes = static_cast<size_t>(std::count(progress.begin(), progress.end(), '\r'));
  size_t end = 0;
  for (; end < whole.size(); ++end)
    if (whole[end] == '\r' && passes-- == 0)
      break;
  return SameProgress(progress, std::string_view(whole).substr(0, end));
}

// During a run the terminal echoes keys, and the Ctrl-C key as its own byte,
// which a terminal does not show; the program shows "^C".
std::string WithoutKeyEcho(std::string screen) {
  std::erase(screen, '\x03');
  return screen;
}

// Succeeds when the screen is the run's line, a progress line and the break.
testing::AssertionResult BrokenOffInTheMiddle(const RunResult &result, const std::string &line,
                                              const std::string &wholeProgress) {
  if (testing::AssertionResult ended = ExitedWith(result, 255); !ended)
    return ended;
  const std::string head = OnScreen(line), tail = "^C\r\n";
  const std::string screen = WithoutKeyEcho(result.screen);
  if (screen.size() < head.size() + tail.size() || screen.compare(0, head.size(), head) != 0 ||
      screen.compare(screen.size() - tail.size(), tail.size(), tail) != 0) {
    return testing::AssertionFailure()
           << "expected \"" << Printable(head) << "\", a progress line and \"" << Printable(tail)
           << "\" on the screen, got \"" << Printable(screen) << "\"";
  }
  return FirstPassesOf(
      std::string_view(screen).substr(head.size(), screen.size() - head.size() - tail.size()),
      wholeProgress);
}

struct MidFileCase {
  const char *name;
  const char *program;
};

void PrintTo(const MidFileCase &c, std::ostream *os) {
  *os << c.name;
}

const MidFileCase kMidFileCases[] = {
    {"Encryptor", kEncryptor},
    {"Decryptor", kDecryptor},
};

class BreakInLongFileFault : public testing::TestWithParam<MidFileCase> {};

// With no prompt on the screen the terminal turns Ctrl-C into SIGINT itself,
// and discards what it holds unread: the key is typed while the run stands
// stopped and the harness has read the whole screen, and the run goes on once
// the terminal has taken the key, or a redraw could lose its end.
TEST_P(BreakInLongFileFault, EndsWith255AndRemovesThePartialOutput) {
  const MidFileCase &c = GetParam();
  const bool encrypting = c.program == kEncryptor;
  Sandbox sandbox;
  PlacedFiles placed(sandbox);
  placed.Write("kestrix.exe", StandardKey());
  const std::string input = PlaceLongInput(sandbox, encrypting);

  RunResult result = sandbox.Run(
      c.program, {input},
      RunOptions(Mode::Terminal, {WaitFor("% done!"), SendSignal(SIGSTOP), WaitForScreenRead(),
                                  Send("\x03"), WaitForKeysRead(), SendSignal(SIGCONT)}));
  EXPECT_TRUE(BrokenOffInTheMiddle(
      result, encrypting ? "\nEncrypting BIG.TXT\n" : "\nDecrypting BIG.cpt\n",
      encrypting ? EncryptorProgress(kLongFileSize, 7) : DecryptorProgress(kLongFileSize)));
  EXPECT_TRUE(TerminalRestored(result));
  EXPECT_TRUE(DirectoryHoldsNames(sandbox, {"kestrix.exe", input}));
  EXPECT_TRUE(placed.Unchanged());
  EXPECT_EQ(std::filesystem::file_size(sandbox.PathOf(input)), kLongFileSize);
}

INSTANTIATE_TEST_SUITE_P(Fault, BreakInLongFileFault, testing::ValuesIn(kMidFileCases),
                         [](const auto &p) { return std::string(p.param.name); });

} // namespace
} // namespace e2e
