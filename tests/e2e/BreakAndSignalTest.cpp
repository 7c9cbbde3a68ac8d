// Ctrl-C and the ending signals: what the screen, the terminal and the exit
// status show. The break shows "^C" once and a line end and ends with status
// 255; every signal whose default action ends a program puts the terminal
// back as it was and then ends the program as that signal does, at the prompt
// (raw mode) and in the middle of a run, where the progress redraws held back
// reach the screen first. The terminal changes as little as it can: during a
// run only the echo of control characters is off, so that typed keys still
// show and "^C" shows once, and a program that cannot clean up (SIGKILL)
// leaves a terminal that echoes. What an ended run leaves on disk is
// InterruptedOutputTest's.
#include "RunSupport.h"

#include <algorithm>
#include <csignal>
#include <string>
#include <vector>

namespace e2e {
namespace {

const std::string kBigPrompt = PromptFor("BIG.cpt");

// Far more than a run gets through before a signal reaches it; sparse, so it
// takes no room and reads as zero bytes.
constexpr uint64_t kLongFileSize = uint64_t{8} << 30;

// ---------------------------------------------------------------------------
// Every ending signal, at the prompt and in the middle of a run.

enum class Place { Prompt, MidRun };

struct SignalCase {
  const char *name;
  int signal;
  Place place;
};

void PrintTo(const SignalCase &c, std::ostream *os) {
  *os << c.name;
}

const SignalCase kSignalCases[] = {
    {"UsrOneAtPrompt", SIGUSR1, Place::Prompt},
    {"UsrTwoAtPrompt", SIGUSR2, Place::Prompt},
    {"AlarmAtPrompt", SIGALRM, Place::Prompt},
    {"VirtualAlarmAtPrompt", SIGVTALRM, Place::Prompt},
    {"ProfileAtPrompt", SIGPROF, Place::Prompt},
    {"CpuLimitAtPrompt", SIGXCPU, Place::Prompt},
    {"FileSizeLimitAtPrompt", SIGXFSZ, Place::Prompt},
    {"PipeAtPrompt", SIGPIPE, Place::Prompt},
    {"QuitAtPrompt", SIGQUIT, Place::Prompt},
    {"PollAtPrompt", SIGIO, Place::Prompt},
    {"PowerAtPrompt", SIGPWR, Place::Prompt},
    {"RealTimeAtPrompt", SIGRTMIN + 3, Place::Prompt},
    {"UsrOneMidRun", SIGUSR1, Place::MidRun},
    {"AlarmMidRun", SIGALRM, Place::MidRun},
    {"CpuLimitMidRun", SIGXCPU, Place::MidRun},
    {"TerminateMidRun", SIGTERM, Place::MidRun},
    {"HangUpMidRun", SIGHUP, Place::MidRun},
};

// The run of BIG.TXT, its default output name taken so that the prompt asks;
// in the middle of a run the empty answer sends the enciphered bytes to
// standard output (a pipe here), where they are counted.
RunResult RunUntilSignal(Sandbox &sandbox, Place place, std::vector<Action> signalling) {
  sandbox.WriteFile(kKeyName, StandardKey());
  sandbox.WriteFileOfSize("BIG.cpt", 300, 2);
  SetFileSize(sandbox, "BIG.TXT", kLongFileSize);
  std::vector<Action> script{WaitFor(OnScreen(kBigPrompt)), WaitForRawInput()};
  if (place == Place::MidRun) {
    // The first redraw shows at once; the second write comes when the buffer
    // of held redraws fills, so that more are held when the signal lands.
    script.insert(script.end(), {Send("\r"), WaitFor("% done!"), WaitFor("% done!")});
  }
  script.insert(script.end(), signalling.begin(), signalling.end());
  return sandbox.Run(kEncryptor, {"BIG.TXT"}, RunOptions(Mode::TerminalStdoutPiped, script));
}

// Each pass of the progress line comes before its block's write, and the
// blocks are written a transfer at a time: the passes shown account for every
// block that reached standard output, and at most one transfer of blocks
// more. Redraws held back and lost would show fewer.
testing::AssertionResult RedrawsAccountForTheBlocks(const std::string &screen, size_t outputBytes) {
  const std::string head = OnScreen(kBigPrompt + "\n" + Encrypting("BIG.TXT"));
  if (screen.compare(0, head.size(), head) != 0) {
    return testing::AssertionFailure() << "the screen does not begin with \"" << Printable(head)
                                       << "\": \"" << Printable(screen.substr(0, 200)) << "\"";
  }
  const uint64_t passes = static_cast<uint64_t>(std::count(screen.begin(), screen.end(), '\r')) -
                          static_cast<uint64_t>(std::count(head.begin(), head.end(), '\r'));
  const uint64_t headerBytes = 1 + 7;
  const uint64_t atMost = passes == 0 ? 0 : headerBytes + passes * kBlockSize;
  const uint64_t atLeast =
      passes <= kTransferBlocks ? 0 : headerBytes + (passes - kTransferBlocks) * kBlockSize;
  if (outputBytes >= atLeast && outputBytes <= atMost)
    return testing::AssertionSuccess();
  return testing::AssertionFailure()
         << passes << " progress passes shown for " << outputBytes << " bytes on standard output";
}

class EveryEndingSignal : public testing::TestWithParam<SignalCase> {};

TEST_P(EveryEndingSignal, RestoresTheTerminalAndEndsAsTheSignalDoes) {
  const SignalCase &c = GetParam();
  Sandbox sandbox;
  RunResult result = RunUntilSignal(sandbox, c.place, {SendSignal(c.signal)});
  EXPECT_TRUE(KilledBy(result, c.signal));
  EXPECT_TRUE(TerminalRestored(result));
  if (c.place == Place::Prompt)
    EXPECT_TRUE(SameBytes(result.screen, OnScreen(kBigPrompt)));
  else
    EXPECT_TRUE(RedrawsAccountForTheBlocks(result.screen, result.stdout_.size()));
}

INSTANTIATE_TEST_SUITE_P(Signals, EveryEndingSignal, testing::ValuesIn(kSignalCases),
                         [](const auto &p) { return std::string(p.param.name); });

// Ctrl-C in the middle of a run: the terminal, with echo on, shows what was
// typed, and "^C" once (the key's own byte shows nothing); the redraws held
// back come first, and the status is 255. The terminal discards what it holds
// unread when it makes the key a signal, so the key is typed while the run
// stands stopped and the harness has read the whole screen, and the run goes
// on once the terminal has taken the key.
TEST(BreakMidRun, ShowsTypedKeysAndCaretCOnce) {
  Sandbox sandbox;
  RunResult result =
      RunUntilSignal(sandbox, Place::MidRun,
                     {Send("abc"), WaitFor("abc"), SendSignal(SIGSTOP), WaitForScreenRead(),
                      Send("\x03"), WaitForKeysRead(), SendSignal(SIGCONT), WaitFor("^C")});
  EXPECT_TRUE(ExitedWith(result, 255));
  EXPECT_TRUE(TerminalRestored(result));
  std::string screen = result.screen;
  const std::string tail = "^C\r\n";
  ASSERT_TRUE(screen.size() > tail.size() &&
              screen.compare(screen.size() - tail.size(), tail.size(), tail) == 0)
      << Printable(screen.substr(screen.size() - std::min<size_t>(screen.size(), 80)));
  screen.resize(screen.size() - tail.size());
  EXPECT_EQ(screen.find("^C"), std::string::npos) << "\"^C\" shown more than once";
  const size_t typed = screen.find("abc");
  ASSERT_NE(typed, std::string::npos) << "the typed keys were not echoed";
  screen.erase(typed, 3);
  std::erase(screen, '\x03');
  EXPECT_TRUE(RedrawsAccountForTheBlocks(screen, result.stdout_.size()));
}

// SIGKILL ends the program with no chance to clean up: the terminal keeps
// only the one change a run makes, and still echoes.
TEST(KillMidRun, LeavesATerminalThatEchoes) {
  Sandbox sandbox;
  RunResult result = RunUntilSignal(sandbox, Place::MidRun, {SendSignal(SIGKILL)});
  EXPECT_TRUE(KilledBy(result, SIGKILL));
  ASSERT_TRUE(result.termiosBefore && result.termiosAfter);
  termios expected = *result.termiosBefore;
  expected.c_lflag &= ~static_cast<tcflag_t>(ECHOCTL);
  EXPECT_TRUE(SameTerminalSettings(*result.termiosAfter, expected));
}

// Two programs on one terminal, each saving the settings it found and putting
// them back: whatever order they end in, the terminal still echoes and reads
// whole lines; at most the echo of control characters stays off.
TEST(TwoProgramsOnOneTerminal, LeaveItEchoing) {
  for (int trial = 0; trial < 6; ++trial) {
    Sandbox sandbox;
    sandbox.WriteFile(kKeyName, StandardKey());
    sandbox.WriteFileOfSize("A.TXT", 40000, 1);
    sandbox.WriteFileOfSize("B.TXT", 40000, 2);
    std::vector<std::string> arguments{"-c", "\"$@\" A.TXT | \"$@\" B.TXT", "sh"};
    const std::vector<std::string> command = CommandHere(kEncryptor, {kEncryptor});
    arguments.insert(arguments.end(), command.begin() + 1, command.end());
    RunResult result = sandbox.Run("/bin/sh", arguments, RunOptions(Mode::Terminal));
    ASSERT_TRUE(ExitedWith(result, 0)) << "trial " << trial;
    ASSERT_TRUE(result.termiosBefore && result.termiosAfter);
    termios before = *result.termiosBefore, after = *result.termiosAfter;
    before.c_lflag &= ~static_cast<tcflag_t>(ECHOCTL);
    after.c_lflag &= ~static_cast<tcflag_t>(ECHOCTL);
    EXPECT_TRUE(SameTerminalSettings(after, before)) << "trial " << trial;
  }
}

// A write past the file-size limit raises SIGXFSZ as from the program itself:
// that is no ending signal but a failed write, the disk write error.
TEST(FileSizeLimitSignal, IsReportedAsADiskWriteError) {
  Sandbox sandbox;
  sandbox.WriteFile(kKeyName, StandardKey());
  sandbox.WriteFileOfSize("BIG.TXT", 50000, 1);
  RunResult result =
      sandbox.Run(kEncryptor, {"BIG.TXT"}, RunOptions(Mode::NoTerminal).FileSizeLimit(20000));
  EXPECT_TRUE(ShowsRunError(result, Mode::NoTerminal, Encrypting("BIG.TXT"), 101));
}

// ---------------------------------------------------------------------------
// Ctrl-C at the prompt for another output name, the one moment the program
// waits for the user, in each mode; and SIGTERM and SIGHUP there.

const std::string kReportPrompt = PromptFor("REPORT.cpt");

// REPORT.TXT to encipher, with its default output name taken.
void PrepareTakenOutputName(const Sandbox &sandbox) {
  sandbox.WriteFile("kestrix.exe", std::string(256, '\0'));
  sandbox.WriteFileOfSize("REPORT.TXT", 20000);
  sandbox.WriteFileOfSize("REPORT.cpt", 300, 1);
}

testing::AssertionResult EndedByBreak(const RunResult &result, Mode mode,
                                      std::string_view console) {
  if (testing::AssertionResult shown = ConsoleShows(result, mode, console, 255); !shown)
    return shown;
  if (mode == Mode::NoTerminal)
    return testing::AssertionSuccess();
  if (!result.termiosBefore || !result.termiosAfter)
    return testing::AssertionFailure() << "the terminal settings were not read";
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
    {"CtrlCOnEmptyLine", Mode::Terminal, {WaitForRawInput(), Send("\x03")}, kReportPrompt + "^C\n"},
    {"CtrlCAfterTypedName",
     Mode::Terminal,
     {WaitForRawInput(), Send("ab"), WaitFor("ab"), Send("\x03")},
     kReportPrompt + "ab^C\n"},
    {"CtrlCWithStdoutRedirected",
     Mode::TerminalStdoutPiped,
     {WaitForRawInput(), Send("\x03")},
     kReportPrompt + "^C\n"},
    {"InterruptSignal",
     Mode::Terminal,
     {WaitForRawInput(), SendSignal(SIGINT)},
     kReportPrompt + "^C\n"},
    // Without a terminal the end of standard input is the break.
    {"EndOfInputWithoutTerminal", Mode::NoTerminal, {CloseInput()}, kReportPrompt + "^C\n"},
};

class Break : public testing::TestWithParam<BreakCase> {};

TEST_P(Break, ShowsCaretCAndExitsWith255) {
  const BreakCase &c = GetParam();
  Sandbox sandbox;
  PrepareTakenOutputName(sandbox);
  std::vector<Action> script{
      WaitFor(c.mode == Mode::NoTerminal ? kReportPrompt : OnScreen(kReportPrompt))};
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
                  RunOptions(Mode::Terminal, {WaitFor(OnScreen(kReportPrompt)), WaitForRawInput(),
                                              SendSignal(GetParam())}));
  ASSERT_TRUE(result.termiosBefore && result.termiosAfter);
  EXPECT_TRUE(SameTerminalSettings(*result.termiosAfter, *result.termiosBefore));
}

INSTANTIATE_TEST_SUITE_P(AtOutputNamePrompt, EndingSignal, testing::Values(SIGTERM, SIGHUP),
                         [](const auto &p) { return std::string(sigabbrev_np(p.param)); });

// ---------------------------------------------------------------------------
// Ctrl-C, SIGTERM and SIGHUP while the prompt for another output name reads
// a line. A refused name has gone through the creation test first.

struct PromptEndCase {
  const char *name;
  std::vector<Action> keys; // after the prompt, with the line editor reading
  int signal;               // 0: the break, exit status 255
  std::string screen;       // after the prompt
};

void PrintTo(const PromptEndCase &c, std::ostream *os) {
  *os << c.name;
}

const PromptEndCase kBigPromptEndCases[] = {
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
  std::vector<Action> script{WaitFor(OnScreen(kBigPrompt)), WaitForRawInput()};
  script.insert(script.end(), c.keys.begin(), c.keys.end());
  RunResult result = sandbox.Run(kEncryptor, {"BIG.TXT"}, RunOptions(Mode::Terminal, script));
  if (c.signal == 0) {
    EXPECT_TRUE(ConsoleShows(result, Mode::Terminal, kBigPrompt + c.screen, 255));
    EXPECT_TRUE(TerminalRestored(result));
  } else {
    EXPECT_TRUE(KilledWithTerminalRestored(result, c.signal, kBigPrompt + c.screen));
  }
  EXPECT_TRUE(DirectoryHoldsNames(sandbox, placed.Names()));
  EXPECT_TRUE(placed.Unchanged());
}

INSTANTIATE_TEST_SUITE_P(Fault, PromptEndFault, testing::ValuesIn(kBigPromptEndCases),
                         [](const auto &p) { return std::string(p.param.name); });

} // namespace
} // namespace e2e
