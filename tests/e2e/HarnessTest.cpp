// The harness itself, driven with the shell: if it mixed up the screen and
// standard output, or left a terminal where there should be none, every other
// end-to-end test would check the wrong bytes.
#include "RunSupport.h"

#include <gtest/gtest-spi.h>

#include <csignal>
#include <filesystem>
#include <iterator>

namespace e2e {
namespace {

// A row of shell tests: the script runs under sh in the given mode while the actions are played
// against it, and the bytes of the two streams are then compared exactly. A terminal turns each
// "\n" the program writes into "\r\n", so the expected screen text has "\r\n" where the expected
// output keeps the bare "\n".
struct ShellCase {
  // Also the test's suffix in GoogleTest, so it must be unique in the table and hold no spaces or
  // punctuation.
  const char *name;
  Mode mode;
  const char *script; // for sh -c
  std::vector<Action> actions;
  std::string screen;
  std::string output;
};

// GoogleTest finds this by argument type when it prints a parameter; without it a failing row
// would be shown as raw bytes.
void PrintTo(const ShellCase &c, std::ostream *os) {
  *os << c.name;
}

class HarnessStreams : public testing::TestWithParam<ShellCase> {};

// Standard output goes to stdout; the controlling terminal, when there is one,
// to /dev/tty.
constexpr const char *kBothStreams =
    "printf 'out\\n'; if (exec 3>/dev/tty) 2>/dev/null; then printf 'tty\\n' >/dev/tty; "
    "else printf 'no tty\\n'; fi";

// In Terminal mode standard output is the screen, so the expected output is empty; with the pipe
// only the "tty" line reaches the screen. In the last row the prompt goes to standard error, where
// WaitFor must see it although neither expected text holds it, and the second read must meet the
// end of input, which prints "end".
const ShellCase kShellCases[] = {
    {"TerminalShowsBoth", Mode::Terminal, kBothStreams, {}, "out\r\ntty\r\n", ""},
    {"PipedStdoutIsApart", Mode::TerminalStdoutPiped, kBothStreams, {}, "tty\r\n", "out\n"},
    {"NoTerminalHasNoTty", Mode::NoTerminal, kBothStreams, {}, "", "out\nno tty\n"},
    {"TypedLineIsEchoed",
     Mode::Terminal,
     "printf 'name? '; read x; echo \"got $x\"",
     {WaitFor("name? "), Send("abc\r")},
     "name? abc\r\ngot abc\r\n",
     ""},
    {"LineOnStandardInput",
     Mode::NoTerminal,
     "printf 'name? ' >&2; read x; echo \"got $x\"; read y || echo end",
     {WaitFor("name? "), Send("abc\n")},
     "",
     "got abc\nend\n"},
};

TEST_P(HarnessStreams, SeparatesScreenAndStandardOutput) {
  const ShellCase &c = GetParam();
  Sandbox sandbox;
  RunResult result = sandbox.Run("/bin/sh", {"-c", c.script}, RunOptions(c.mode, c.actions));
  // The bar marks the border between the streams, so bytes that land on the wrong side fail: the
  // piped row must give exactly "tty\r\n|out\n".
  EXPECT_TRUE(SameBytes(result.screen + "|" + result.stdout_, c.screen + "|" + c.output));
}

INSTANTIATE_TEST_SUITE_P(Shell, HarnessStreams, testing::ValuesIn(kShellCases),
                         [](const auto &p) { return std::string(p.param.name); });

TEST(Harness, SendsStandardOutputToAFile) {
  Sandbox sandbox;
  RunResult result =
      sandbox.Run("/bin/sh", {"-c", kBothStreams}, RunOptions(Mode::Terminal).StdoutTo("out.txt"));
  EXPECT_TRUE(SameBytes(result.screen + "|" + sandbox.ReadFile("out.txt"), "tty\r\n|out\n"));
}

TEST(Harness, ReportsTheSignalThatEndedTheProgram) {
  Sandbox sandbox;
  // The exec puts sleep in the shell's own process, so the signal ends the very process the
  // harness started. Waiting for "ready" keeps the signal from arriving before the script runs.
  RunResult result =
      sandbox.Run("/bin/sh", {"-c", "echo ready; exec sleep 60"},
                  RunOptions(Mode::Terminal, {WaitFor("ready"), SendSignal(SIGTERM)}));
  EXPECT_TRUE(KilledBy(result, SIGTERM));
}

TEST(Harness, CtrlCReachesTheProgramThroughItsControllingTerminal) {
  Sandbox sandbox;
  // Byte 3 is Ctrl-C. No signal is sent directly here: the terminal makes SIGINT of the key, and
  // only for the foreground processes of the session it controls.
  RunResult result = sandbox.Run("/bin/sh", {"-c", "echo ready; exec sleep 60"},
                                 RunOptions(Mode::Terminal, {WaitFor("ready"), Send("\x03")}));
  EXPECT_TRUE(KilledBy(result, SIGINT));
}

TEST(Harness, SetsTheFileSizeLimit) {
  Sandbox sandbox;
  // Past the limit a write raises SIGXFSZ, which would kill head; with it ignored, the write fails
  // instead and the script goes on to count. Of the 3000 bytes, the first 1000 are stored.
  RunResult result =
      sandbox.Run("/bin/sh", {"-c", "head -c 3000 /dev/zero > big; wc -c < big"},
                  RunOptions(Mode::NoTerminal).FileSizeLimit(1000).Ignoring(SIGXFSZ));
  EXPECT_TRUE(SameBytes(result.stdout_, "1000\n"));
}

TEST(Harness, RunsUnprivilegedInAnOpenSandbox) {
  if (std::string why = UnprivilegedUnavailable(); !why.empty())
    GTEST_SKIP() << why;
  Sandbox sandbox;
  sandbox.WriteFile("locked", "secret");
  // Mode 0 does not stop root, so "refused" shows that the program really runs without privileges,
  // while the file "new" shows that it can still create files in the sandbox.
  sandbox.SetMode("locked", 0);
  RunResult result =
      sandbox.Run("/bin/sh", {"-c", "echo made > new; cat locked 2>/dev/null || echo refused"},
                  RunOptions(Mode::NoTerminal).AsNobody());
  EXPECT_TRUE(SameBytes(result.stdout_ + sandbox.ReadFile("new"), "refused\nmade\n"));
}

// Each step at its own stop, while the program stands there; a stop that
// never comes runs nothing.
TEST(Harness, RunsAStepAtEachStopOfTheProgram) {
  Sandbox sandbox;
  sandbox.WriteFile("mark", "");
  auto mark = [&](const char *text) {
    return [&sandbox, text] { sandbox.WriteFile("mark", sandbox.ReadFile("mark") + text); };
  };
  RunResult result =
      sandbox.Run("/bin/sh", {"-c", "kill -STOP $$; cat mark; kill -STOP $$; cat mark; echo"},
                  RunOptions(Mode::NoTerminal,
                             {AtStop(1, mark("1")), AtStop(2, mark("2")), AtStop(3, mark("3"))}));
  EXPECT_TRUE(ExitedWith(result, 0));
  EXPECT_TRUE(SameBytes(result.stdout_, "112\n"));
}

TEST(Harness, SeesTerminalSettingsTheProgramLeavesChanged) {
  Sandbox sandbox;
  RunResult result = sandbox.Run("/bin/sh", {"-c", "stty -echo"});
  // Fatal on failure, because the next line dereferences both settings.
  ASSERT_TRUE(result.termiosBefore && result.termiosAfter);
  // The comparison has to notice the echo that stty turned off, or a check for a restored terminal
  // would prove nothing.
  EXPECT_FALSE(SameTerminalSettings(*result.termiosAfter, *result.termiosBefore));
}

void WaitForTextThatNeverComes() {
  Sandbox sandbox;
  sandbox.Run("/bin/sh", {"-c", "echo other"}, RunOptions(Mode::Terminal, {WaitFor("never")}));
}

TEST(Harness, FailsTheTestWhenAwaitedTextNeverComes) {
  // Passes only if the statement gives exactly one non-fatal failure and its message contains this
  // text.
  EXPECT_NONFATAL_FAILURE(WaitForTextThatNeverComes(), "WaitFor(\"never\") did not happen");
}

// The iterator's own descriptor on the directory is counted too; it adds the same one to both
// counts being compared, so it cancels out.
size_t OpenDescriptors() {
  return static_cast<size_t>(std::distance(std::filesystem::directory_iterator("/proc/self/fd"),
                                           std::filesystem::directory_iterator()));
}

// The mode of the run below; EXPECT_NONFATAL_FAILURE takes no local variables.
Mode gUnstartableMode = Mode::Terminal;

void RunWithUnopenableOutput() {
  Sandbox sandbox;
  // The sandbox has no "nodir", so opening the output fails.
  sandbox.Run("/bin/true", {}, RunOptions(gUnstartableMode).StdoutTo("nodir/out"));
}

// A run that cannot start reports why and closes whatever it had opened for
// the program's streams, or a suite of such runs would run out of them.
TEST(Harness, ClosesTheStreamsOfARunThatCannotStart) {
  for (Mode mode : {Mode::Terminal, Mode::TerminalStdoutPiped, Mode::NoTerminal}) {
    SCOPED_TRACE(ModeName(mode));
    gUnstartableMode = mode;
    // Counted afresh for each mode, so a leak is charged to the mode that caused it.
    const size_t before = OpenDescriptors();
    EXPECT_NONFATAL_FAILURE(RunWithUnopenableOutput(), "open");
    EXPECT_EQ(OpenDescriptors(), before);
  }
}

// The directory assertions against a sandbox holding A (bytes "a") and the
// directory D: each must fail on a missing, a changed and an unexpected entry,
// or every test that relies on it would pass over the fault.
struct DirectoryCase {
  const char *name;
  std::function<testing::AssertionResult(const Sandbox &)> check;
  const char *failure; // empty: must succeed
};

void PrintTo(const DirectoryCase &c, std::ostream *os) {
  *os << c.name;
}

class DirectoryAssertions : public testing::TestWithParam<DirectoryCase> {};

// Names may come in any order, and DirectoryHoldsFiles overlooks entries it was not asked about,
// such as D. An offset is that of the first difference: "ab" against the stored "a" agrees at 0
// and differs at 1, where the file has already ended.
const DirectoryCase kDirectoryCases[] = {
    {"TreeSame",
     [](const Sandbox &s) {
       return DirectoryHolds(s, {{"A", "a"}, {"D", kDirectoryEntry}});
     },
     ""},
    {"TreeMissing",
     [](const Sandbox &s) {
       return DirectoryHolds(s, {{"A", "a"}, {"B", "b"}, {"D", kDirectoryEntry}});
     },
     "missing: \"B\""},
    {"TreeChanged",
     [](const Sandbox &s) {
       return DirectoryHolds(s, {{"A", "x"}, {"D", kDirectoryEntry}});
     },
     "\"A\": bytes differ at offset 0"},
    {"TreeUnexpected",
     [](const Sandbox &s) {
       return DirectoryHolds(s, {{"A", "a"}});
     },
     "not expected: \"D\""},
    {"NamesSame",
     [](const Sandbox &s) {
       return DirectoryHoldsNames(s, {"D", "A"});
     },
     ""},
    {"NamesMissing",
     [](const Sandbox &s) {
       return DirectoryHoldsNames(s, {"A", "B", "D"});
     },
     "missing: \"B\""},
    {"NamesUnexpected", [](const Sandbox &s) { return DirectoryHoldsNames(s, {"A"}); },
     "not expected: \"D\""},
    {"FilesSameWithOthersThere",
     [](const Sandbox &s) {
       return DirectoryHoldsFiles(s, {{"A", "a"}});
     },
     ""},
    {"FilesMissing",
     [](const Sandbox &s) {
       return DirectoryHoldsFiles(s, {{"B", "b"}});
     },
     "missing: \"B\""},
    {"FilesChanged", [](const Sandbox &s) { return FileHolds(s, "A", "ab"); },
     "\"A\": bytes differ at offset 1"},
};

TEST_P(DirectoryAssertions, FailOnEveryDifference) {
  const DirectoryCase &c = GetParam();
  Sandbox sandbox;
  sandbox.WriteFile("A", "a");
  sandbox.MakeDirectory("D");
  testing::AssertionResult result = c.check(sandbox);
  if (std::string(c.failure).empty()) {
    EXPECT_TRUE(result);
  } else {
    ASSERT_FALSE(result);
    // Failing is not enough: the message must name the right entry and kind of difference, or a
    // check that failed for another reason would pass here.
    EXPECT_NE(std::string(result.message()).find(c.failure), std::string::npos) << result.message();
  }
}

INSTANTIATE_TEST_SUITE_P(Harness, DirectoryAssertions, testing::ValuesIn(kDirectoryCases),
                         [](const auto &p) { return std::string(p.param.name); });

} // namespace
} // namespace e2e
