// Interruptions: Ctrl-C in the middle of a long file, and Ctrl-C, SIGTERM and
// SIGHUP while the output-name prompt reads a line. The break shows "^C" and
// ends with status 255; the other signals end the program as they end any
// program. Every time the terminal's settings come back as they were, the
// output under way is removed, and the prompt leaves no file behind.
#include "RunSupport.h"

#include <algorithm>
#include <csignal>
#include <filesystem>
#include <string>
#include <vector>

namespace e2e {
namespace {

// Far more than a run gets through before the break reaches it, and no room
// on disk: every block of it reads as zero bytes.
constexpr uint64_t kLongFileSize = uint64_t{8} << 30;

const std::string kPrompt = PromptFor("BIG.cpt");

// The passes of a progress line that has not yet reached 0.5 %.
testing::AssertionResult AllAtZeroPercent(std::string_view progress) {
  if (progress.empty()) {
    return testing::AssertionFailure() << "no progress line was shown";
  }
  std::string expected;
  for (size_t passes = static_cast<size_t>(std::count(progress.begin(), progress.end(), '\r'));
       passes > 0; --passes) {
    expected += "\r0% done!";
  }
  return SameProgress(progress, expected);
}

// During a run the terminal echoes keys, and the Ctrl-C key as its own byte,
// which a terminal does not show; the program shows "^C".
std::string WithoutKeyEcho(std::string screen) {
  std::erase(screen, '\x03');
  return screen;
}

// Succeeds when the screen is the run's line, a progress line and the break.
testing::AssertionResult BrokenOffInTheMiddle(const RunResult &result, const std::string &line) {
  if (testing::AssertionResult ended = ExitedWith(result, 255); !ended) {
    return ended;
  }
  const std::string head = OnScreen(line), tail = "^C\r\n";
  const std::string screen = WithoutKeyEcho(result.screen);
  if (screen.size() < head.size() + tail.size() || screen.compare(0, head.size(), head) != 0 ||
      screen.compare(screen.size() - tail.size(), tail.size(), tail) != 0) {
    return testing::AssertionFailure()
           << "expected \"" << Printable(head) << "\", a progress line and \"" << Printable(tail)
           << "\" on the screen, got \"" << Printable(screen) << "\"";
  }
  return AllAtZeroPercent(
      std::string_view(screen).substr(head.size(), screen.size() - head.size() - tail.size()));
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

// With no prompt on the screen the terminal turns Ctrl-C into SIGINT itself.
TEST_P(BreakInLongFileFault, EndsWith255AndRemovesThePartialOutput) {
  const MidFileCase &c = GetParam();
  const bool encrypting = c.program == kEncryptor;
  Sandbox sandbox;
  PlacedFiles placed(sandbox);
  placed.Write("kestrix.exe", StandardKey());
  // The decryptor's input: a real first block, which names the output, and
  // zero bytes after it.
  if (!encrypting) {
    sandbox.WriteFile("BIG.cpt",
                      EncipheredForm(StandardKey(), "BIG.TXT", SampleString(kBlockSize, 6)));
  }
  const std::string input = encrypting ? "BIG.TXT" : "BIG.cpt";
  SetFileSize(sandbox, input, kLongFileSize);

  RunResult result = sandbox.Run(c.program, {input},
                                 RunOptions(Mode::Terminal, {WaitFor("% done!"), Send("\x03")}));
  EXPECT_TRUE(BrokenOffInTheMiddle(result, encrypting ? "\nEncrypting BIG.TXT\n"
                                                      : "\nDecrypting BIG.cpt\n"));
  EXPECT_TRUE(TerminalRestored(result));
  EXPECT_TRUE(DirectoryHoldsNames(sandbox, {"kestrix.exe", input}));
  EXPECT_TRUE(placed.Unchanged());
  EXPECT_EQ(std::filesystem::file_size(sandbox.PathOf(input)), kLongFileSize);
}

INSTANTIATE_TEST_SUITE_P(Fault, BreakInLongFileFault, testing::ValuesIn(kMidFileCases),
                         [](const auto &p) { return std::string(p.param.name); });

// ---------------------------------------------------------------------------
// At the prompt. A refused name has gone through the creation test first.

struct PromptEndCase {
  const char *name;
  std::vector<Action> keys; // after the prompt, with the line editor reading
  int signal;               // 0: the break, exit status 255
  std::string screen;       // after the prompt
};

void PrintTo(const PromptEndCase &c, std::ostream *os) {
  *os << c.name;
}

const PromptEndCase kPromptEndCases[] = {
    {"CtrlCAfterRefusedName",
     {Send("nodir/NEW.cpt\r"), WaitFor(OnScreen("\nTry again.\n")), WaitForRawInput(),
      Send("\x03")},
     0,
     "nodir/NEW.cpt\n\nTry again.\n^C\n"},
    {"CtrlCWhileTyping", {Send("NEW.cpt"), WaitFor("NEW.cpt"), Send("\x03")}, 0, "NEW.cpt^C\n"},
    {"SigtermAfterRefusedName",
     {Send("nodir/NEW.cpt\r"), WaitFor(OnScreen("\nTry again.\n")), WaitForRawInput(),
      SendSignal(SIGTERM)},
     SIGTERM,
     "nodir/NEW.cpt\n\nTry again.\n"},
    {"SigtermWhileTyping",
     {Send("NEW.cpt"), WaitFor("NEW.cpt"), SendSignal(SIGTERM)},
     SIGTERM,
     "NEW.cpt"},
    {"SighupWhileTyping",
     {Send("NEW.cpt"), WaitFor("NEW.cpt"), SendSignal(SIGHUP)},
     SIGHUP,
     "NEW.cpt"},
};

class PromptEndFault : public testing::TestWithParam<PromptEndCase> {};

TEST_P(PromptEndFault, RestoresTheTerminalAndLeavesNoFile) {
  const PromptEndCase &c = GetParam();
  Sandbox sandbox;
  PlacedFiles placed(sandbox);
  placed.Write("kestrix.exe", StandardKey());
  placed.Write("BIG.TXT", SampleString(20000, 8));
  placed.Write("BIG.cpt", SampleString(300, 99));
  std::vector<Action> script{WaitFor(OnScreen(kPrompt)), WaitForRawInput()};
  script.insert(script.end(), c.keys.begin(), c.keys.end());
  RunResult result = sandbox.Run(kEncryptor, {"BIG.TXT"}, RunOptions(Mode::Terminal, script));
  if (c.signal == 0) {
    EXPECT_TRUE(ConsoleShows(result, Mode::Terminal, kPrompt + c.screen, 255));
    EXPECT_TRUE(TerminalRestored(result));
  } else {
    EXPECT_TRUE(KilledWithTerminalRestored(result, c.signal, kPrompt + c.screen));
  }
  EXPECT_TRUE(DirectoryHoldsNames(sandbox, placed.Names()));
  EXPECT_TRUE(placed.Unchanged());
}

INSTANTIATE_TEST_SUITE_P(Fault, PromptEndFault, testing::ValuesIn(kPromptEndCases),
                         [](const auto &p) { return std::string(p.param.name); });

} // namespace
} // namespace e2e
