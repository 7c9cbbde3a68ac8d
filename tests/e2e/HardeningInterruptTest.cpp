// An ending signal in the middle of a file removes the output under way,
// which the run created or emptied, and nothing else: not the outputs of
// earlier matches, not standard output. (A run-time error keeps what was
// written: the full-disk cases of FaultInjectionTest.)
#include "FaultSupport.h"
#include "RunSupport.h"

#include <csignal>
#include <string>
#include <vector>

namespace e2e::fault {
namespace {

// Far more than a run gets through before the signal reaches it, and no room
// on disk: every block of it reads as zero bytes.
constexpr uint64_t kLongFileSize = uint64_t{8} << 30;

// The input of each program: a sparse BIG.TXT, or a BIG.cpt whose first block
// is real, which names the output, and zero bytes after it.
std::string PlaceLongInput(const Sandbox &sandbox, bool encrypting) {
  if (!encrypting) {
    sandbox.WriteFile("BIG.cpt", EncipheredForm(StandardKey(), "BIG.TXT", Pattern(kBlockSize, 6)));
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
    EXPECT_TRUE(TerminalRestored(result));
  }
  EXPECT_TRUE(HoldsExactly(sandbox, {"kestrix.exe", input}));
  EXPECT_TRUE(placed.Unchanged());
}

INSTANTIATE_TEST_SUITE_P(Interrupt, SignalInLongFile, testing::ValuesIn(kSignalCases),
                         [](const auto &p) { return std::string(p.param.name); });

// An existing file that the user let the run write over was emptied by it:
// it goes too, since what it held is gone either way.
TEST(SignalInReplacedOutput, RemovesTheEmptiedFile) {
  Sandbox sandbox;
  PlacedFiles placed(sandbox);
  placed.Write("kestrix.exe", StandardKey());
  const std::string input = PlaceLongInput(sandbox, true);
  sandbox.WriteFile("BIG.cpt", Pattern(300, 99));
  RunResult result = sandbox.Run(
      kEncryptor, {input},
      RunOptions(Mode::NoTerminal, {WaitFor(PromptFor("BIG.cpt")), Send("BIG.TXT\n"),
                                    WaitFor("\nEncrypting BIG.TXT\n"), SendSignal(SIGTERM)}));
  EXPECT_TRUE(KilledBy(result, SIGTERM));
  EXPECT_TRUE(HoldsExactly(sandbox, {"kestrix.exe", input}));
  EXPECT_TRUE(placed.Unchanged());
}

// The outputs of earlier matches are complete and stay.
TEST(SignalInLaterMatch, KeepsTheEarlierOutputs) {
  Sandbox sandbox;
  PlacedFiles placed(sandbox);
  placed.Write("kestrix.exe", StandardKey());
  const std::string a = placed.Write("A.TXT", Pattern(20000, 1));
  const std::string input = PlaceLongInput(sandbox, true);
  RunResult result = sandbox.Run(
      kEncryptor, {"*.TXT"},
      RunOptions(Mode::NoTerminal, {WaitFor("\nEncrypting BIG.TXT\n"), SendSignal(SIGHUP)}));
  EXPECT_TRUE(KilledBy(result, SIGHUP));
  EXPECT_TRUE(FileHolds(sandbox, "A.cpt", EncipheredForm(StandardKey(), "A.TXT", a)));
  EXPECT_TRUE(HoldsExactly(sandbox, {"A.TXT", "A.cpt", "kestrix.exe", input}));
  EXPECT_TRUE(placed.Unchanged());
}

// Standard output is never removed, whatever it is.
TEST(SignalWithStandardOutputAsOutput, LeavesStandardOutput) {
  Sandbox sandbox;
  PlacedFiles placed(sandbox);
  placed.Write("kestrix.exe", StandardKey());
  const std::string input = PlaceLongInput(sandbox, true);
  placed.Write("BIG.cpt", Pattern(300, 99));
  RunResult result =
      sandbox.Run(kEncryptor, {input},
                  RunOptions(Mode::TerminalStdoutPiped,
                             {WaitFor(OnScreen(PromptFor("BIG.cpt"))), WaitForRawInput(),
                              Send("\r"), WaitFor("% done!"), SendSignal(SIGTERM)})
                      .StdoutTo("out.bin"));
  EXPECT_TRUE(KilledBy(result, SIGTERM));
  EXPECT_TRUE(HoldsExactly(sandbox, {"BIG.cpt", "kestrix.exe", "out.bin", input}));
  EXPECT_TRUE(placed.Unchanged());
}

} // namespace
} // namespace e2e::fault
