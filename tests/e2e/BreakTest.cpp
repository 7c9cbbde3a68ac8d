// Ctrl-C, the break: wherever the program stands, the screen shows "^C" once
// and a line end, the exit status is 255, and the terminal is left with the
// settings it had before. The place to press it is the encryptor's prompt for
// another output name, the one moment the program waits for the user.
//
// DISABLED_ until the encryption run and its prompt are in.
#include "RunSupport.h"

#include <csignal>
#include <string>
#include <vector>

namespace e2e {
namespace {

const std::string kPrompt = PromptFor("REPORT.cpt");

// REPORT.TXT to encipher, with its default output name taken.
void PrepareTakenOutputName(const Sandbox &sandbox) {
  sandbox.WriteFile("kestrix.exe", std::string(256, '\0'));
  sandbox.WriteFileOfSize("REPORT.TXT", 20000);
  sandbox.WriteFileOfSize("REPORT.cpt", 300, 1);
}

testing::AssertionResult EndedByBreak(const RunResult &result, Mode mode,
                                      std::string_view console) {
  if (testing::AssertionResult shown = ConsoleShows(result, mode, console, 255); !shown) {
    return shown;
  }
  if (mode == Mode::NoTerminal) {
    return testing::AssertionSuccess();
  }
  if (!result.termiosBefore || !result.termiosAfter) {
    return testing::AssertionFailure() << "the terminal settings were not read";
  }
  return SameTerminalSettings(*result.termiosAfter, *result.termiosBefore);
}

struct BreakCase {
  const char *name;
  Mode mode;
  std::vector<Action> script; // after the prompt has shown
  std::string console;        // the whole console, prompt included
};

void PrintTo(const BreakCase &c, std::ostream *os) {
  *os << c.name;
}

const BreakCase kBreakCases[] = {
    {"CtrlCOnEmptyLine", Mode::Terminal, {WaitForRawInput(), Send("\x03")}, kPrompt + "^C\n"},
    {"CtrlCAfterTypedName",
     Mode::Terminal,
     {WaitForRawInput(), Send("ab"), WaitFor("ab"), Send("\x03")},
     kPrompt + "ab^C\n"},
    {"CtrlCWithStdoutRedirected",
     Mode::TerminalStdoutPiped,
     {WaitForRawInput(), Send("\x03")},
     kPrompt + "^C\n"},
    {"InterruptSignal", Mode::Terminal, {WaitForRawInput(), SendSignal(SIGINT)}, kPrompt + "^C\n"},
    // Without a terminal the end of standard input is the break.
    {"EndOfInputWithoutTerminal", Mode::NoTerminal, {CloseInput()}, kPrompt + "^C\n"},
};

class Break : public testing::TestWithParam<BreakCase> {};

TEST_P(Break, ShowsCaretCAndExitsWith255) {
  const BreakCase &c = GetParam();
  Sandbox sandbox;
  PrepareTakenOutputName(sandbox);
  std::vector<Action> script{WaitFor(c.mode == Mode::NoTerminal ? kPrompt : OnScreen(kPrompt))};
  script.insert(script.end(), c.script.begin(), c.script.end());
  RunResult result = sandbox.Run(kEncryptor, {"REPORT.TXT"}, RunOptions(c.mode, script));
  EXPECT_TRUE(EndedByBreak(result, c.mode, c.console));
}

INSTANTIATE_TEST_SUITE_P(AtOutputNamePrompt, Break, testing::ValuesIn(kBreakCases),
                         [](const auto &p) { return std::string(p.param.name); });

// Other signals end the program in their own way, but never leave the
// terminal in the state of a key read.
class EndingSignal : public testing::TestWithParam<int> {};

TEST_P(EndingSignal, LeavesTerminalSettingsAsTheyWere) {
  Sandbox sandbox;
  PrepareTakenOutputName(sandbox);
  RunResult result =
      sandbox.Run(kEncryptor, {"REPORT.TXT"},
                  RunOptions(Mode::Terminal, {WaitFor(OnScreen(kPrompt)), WaitForRawInput(),
                                              SendSignal(GetParam())}));
  ASSERT_TRUE(result.termiosBefore && result.termiosAfter);
  EXPECT_TRUE(SameTerminalSettings(*result.termiosAfter, *result.termiosBefore));
}

INSTANTIATE_TEST_SUITE_P(AtOutputNamePrompt, EndingSignal, testing::Values(SIGTERM, SIGHUP),
                         [](const auto &p) { return std::string(sigabbrev_np(p.param)); });

} // namespace
} // namespace e2e
