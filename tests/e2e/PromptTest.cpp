// The prompt for another output name, shown when the default one is taken:
// what each answer does, which answers are refused with "Try again.", how
// the line is edited, and two plain files of one pattern that share their
// default output name.
#include "RunSupport.h"

#include <string>
#include <vector>

namespace e2e {
namespace {

const size_t kKeySize = 10001;

// One typed line: the keys before Enter, and what the screen shows of them.
struct Attempt {
  std::string keys;
  std::string echo;
};

Attempt Typed(const std::string &text) {
  return {text, text};
}

struct PromptCase {
  const char *name;
  // Beyond kestrix.exe, REPORT.TXT of 20,000 bytes and a REPORT.cpt of 300.
  void (*prepare)(const Sandbox &);
  std::string argument;
  std::vector<Attempt> attempts; // every one but the last is refused
  std::string outputName;        // where the enciphered file is written
};

void PrintTo(const PromptCase &c, std::ostream *os) {
  *os << c.name;
}

void Nothing(const Sandbox &) {}

const Attempt kNewName = Typed("NEW.cpt");

const PromptCase kPromptCases[] = {
    // Accepted answers.
    {"ArgumentKeepsTheDefaultName", Nothing, "REPORT.TXT", {Typed("REPORT.TXT")}, "REPORT.cpt"},
    {"DefaultNameItself", Nothing, "REPORT.TXT", {Typed("REPORT.cpt")}, "REPORT.cpt"},
    {"NewName", Nothing, "REPORT.TXT", {kNewName}, "NEW.cpt"},
    {"NewNameInAnotherDirectory",
     [](const Sandbox &sandbox) { sandbox.MakeDirectory("out"); },
     "REPORT.TXT",
     {Typed("out/NEW.cpt")},
     "out/NEW.cpt"},
    {"ExistingOtherFile",
     [](const Sandbox &sandbox) { sandbox.WriteFileOfSize("OLD.BIN", 30000, 9); },
     "REPORT.TXT",
     {Typed("OLD.BIN")},
     "OLD.BIN"},
    {"LongNameIsNotCut",
     Nothing,
     "REPORT.TXT",
     {Typed(std::string(150, 'n') + ".cpt")},
     std::string(150, 'n') + ".cpt"},
    {"ArgumentWithWildcards", Nothing, "REPORT.*", {Typed("REPORT.*")}, "REPORT.cpt"},

    // Names under which no file can be created.
    {"MissingDirectory", Nothing, "REPORT.TXT", {Typed("nodir/NEW.cpt"), kNewName}, "NEW.cpt"},
    {"DirectoryOfThatName",
     [](const Sandbox &sandbox) { sandbox.MakeDirectory("adir"); },
     "REPORT.TXT",
     {Typed("adir"), kNewName},
     "NEW.cpt"},
    {"RefusedAgainAndAgain",
     [](const Sandbox &sandbox) { sandbox.MakeDirectory("adir"); },
     "REPORT.TXT",
     {Typed("nodir/A"), Typed("adir"), Typed("nodir/B"), kNewName},
     "NEW.cpt"},
    // Standard output is the terminal here.
    {"EmptyLineOnTerminal", Nothing, "REPORT.TXT", {Typed(""), kNewName}, "NEW.cpt"},

    // Names that designate the input or the key file.
    {"InputOtherSpelling", Nothing, "REPORT.TXT", {Typed("./REPORT.TXT"), kNewName}, "NEW.cpt"},
    {"InputAbsolutePath", Nothing, "REPORT.TXT", {Typed("%D/REPORT.TXT"), kNewName}, "NEW.cpt"},
    {"InputThroughParentDirectory",
     [](const Sandbox &sandbox) { sandbox.MakeDirectory("sub"); },
     "REPORT.TXT",
     {Typed("sub/../REPORT.TXT"), kNewName},
     "NEW.cpt"},
    {"InputThroughSymlink",
     [](const Sandbox &sandbox) { sandbox.MakeSymlink("REPORT.TXT", "LINK.TXT"); },
     "REPORT.TXT",
     {Typed("LINK.TXT"), kNewName},
     "NEW.cpt"},
    {"InputThroughHardLink",
     [](const Sandbox &sandbox) { MakeHardLink(sandbox, "REPORT.TXT", "HARD.TXT"); },
     "REPORT.TXT",
     {Typed("HARD.TXT"), kNewName},
     "NEW.cpt"},
    {"InputFoundByPattern", Nothing, "*.TXT", {Typed("REPORT.TXT"), kNewName}, "NEW.cpt"},
    {"KeyFile", Nothing, "REPORT.TXT", {Typed("kestrix.exe"), kNewName}, "NEW.cpt"},
    {"KeyFileAbsolutePath", Nothing, "REPORT.TXT", {Typed("%D/kestrix.exe"), kNewName}, "NEW.cpt"},
    {"KeyFileThroughSymlink",
     [](const Sandbox &sandbox) { sandbox.MakeSymlink(kKeyName, "KEY.LNK"); },
     "REPORT.TXT",
     {Typed("KEY.LNK"), kNewName},
     "NEW.cpt"},
    {"ArgumentWhenDefaultLinksToInput",
     [](const Sandbox &sandbox) {
       Remove(sandbox, "REPORT.cpt");
       sandbox.MakeSymlink("REPORT.TXT", "REPORT.cpt");
     },
     "REPORT.TXT",
     {Typed("REPORT.TXT"), kNewName},
     "NEW.cpt"},
    {"ArgumentWhenDefaultLinksToKeyFile",
     [](const Sandbox &sandbox) {
       Remove(sandbox, "REPORT.cpt");
       sandbox.MakeSymlink(kKeyName, "REPORT.cpt");
     },
     "REPORT.TXT",
     {Typed("REPORT.TXT"), kNewName},
     "NEW.cpt"},
    {"ArgumentWhenDefaultIsHardLinkToInput",
     [](const Sandbox &sandbox) {
       Remove(sandbox, "REPORT.cpt");
       MakeHardLink(sandbox, "REPORT.TXT", "REPORT.cpt");
     },
     "REPORT.TXT",
     {Typed("REPORT.TXT"), kNewName},
     "NEW.cpt"},
    {"DefaultNameWhenItLinksToInput",
     [](const Sandbox &sandbox) {
       Remove(sandbox, "REPORT.cpt");
       sandbox.MakeSymlink("REPORT.TXT", "REPORT.cpt");
     },
     "REPORT.TXT",
     {Typed("REPORT.cpt"), kNewName},
     "NEW.cpt"},

    // Never through a link, never into anything but a regular file: any
    // entry under the default name brings the prompt up, and the argument
    // keeps it only when it is a regular file.
    {"ArgumentWhenDefaultIsDanglingLink",
     [](const Sandbox &sandbox) {
       Remove(sandbox, "REPORT.cpt");
       sandbox.MakeDirectory("elsewhere");
       sandbox.MakeSymlink("elsewhere/o.cpt", "REPORT.cpt");
     },
     "REPORT.TXT",
     {Typed("REPORT.TXT"), Typed("REPORT.cpt"), kNewName},
     "NEW.cpt"},
    {"ArgumentWhenDefaultLinksToOtherFile",
     [](const Sandbox &sandbox) {
       Remove(sandbox, "REPORT.cpt");
       sandbox.WriteFileOfSize("VICTIM", 300, 3);
       sandbox.MakeSymlink("VICTIM", "REPORT.cpt");
     },
     "REPORT.TXT",
     {Typed("REPORT.TXT"), kNewName},
     "NEW.cpt"},
    {"ArgumentWhenDefaultIsDirectory",
     [](const Sandbox &sandbox) {
       Remove(sandbox, "REPORT.cpt");
       sandbox.MakeDirectory("REPORT.cpt");
     },
     "REPORT.TXT",
     {Typed("REPORT.TXT"), kNewName},
     "NEW.cpt"},
    {"TypedDanglingLink",
     [](const Sandbox &sandbox) {
       sandbox.MakeDirectory("elsewhere");
       sandbox.MakeSymlink("elsewhere/o.cpt", "LINK.cpt");
     },
     "REPORT.TXT",
     {Typed("LINK.cpt"), kNewName},
     "NEW.cpt"},
    {"TypedLinkToOtherFile",
     [](const Sandbox &sandbox) {
       sandbox.WriteFileOfSize("VICTIM", 300, 3);
       sandbox.MakeSymlink("VICTIM", "LINK.cpt");
     },
     "REPORT.TXT",
     {Typed("LINK.cpt"), kNewName},
     "NEW.cpt"},
    {"TypedTerminal", Nothing, "REPORT.TXT", {Typed("/dev/tty"), kNewName}, "NEW.cpt"},
    {"TypedDevice", Nothing, "REPORT.TXT", {Typed("/dev/full"), kNewName}, "NEW.cpt"},

    // Editing the line.
    {"BackspaceDeletesTheLastCharacter",
     Nothing,
     "REPORT.TXT",
     {{"NEWX\x7f.cpt", "NEWX\b \b.cpt"}},
     "NEW.cpt"},
    {"CtrlHDeletesTheLastCharacter",
     Nothing,
     "REPORT.TXT",
     {{"NEWX\x08.cpt", "NEWX\b \b.cpt"}},
     "NEW.cpt"},
    {"BackspaceOnEmptyLineDoesNothing",
     Nothing,
     "REPORT.TXT",
     {{"\x7fNEW.cpt", "NEW.cpt"}},
     "NEW.cpt"},
    {"EscClearsTheLine",
     Nothing,
     "REPORT.TXT",
     {{"WRONG\x1bNEW.cpt", "WRONG\b \b\b \b\b \b\b \b\b \bNEW.cpt"}},
     "NEW.cpt"},
    {"ArrowKeyAndTabDoNothing", Nothing, "REPORT.TXT", {{"NEW\x1b[D\t.cpt", "NEW.cpt"}}, "NEW.cpt"},
    {"EditedIntoTheInputsName",
     Nothing,
     "REPORT.TXT",
     {{"./REPORT.TXTX\x7f", "./REPORT.TXTX\b \b"}, kNewName},
     "NEW.cpt"},
};

class Prompt : public testing::TestWithParam<PromptCase> {};

TEST_P(Prompt, AnswerDecidesTheOutputAndNothingElseIsTouched) {
  const PromptCase &c = GetParam();
  Sandbox sandbox;
  const auto [key, plain, prompt] = PlaceReportWithOutputTaken(sandbox, 20000);
  c.prepare(sandbox);
  Tree expected = Snapshot(sandbox);

  std::string console = prompt;
  std::vector<Action> script{WaitFor(OnScreen(prompt))};
  for (size_t i = 0; i < c.attempts.size(); ++i) {
    script.push_back(WaitForRawInput());
    script.push_back(Send(InSandbox(sandbox, c.attempts[i].keys) + "\r"));
    console += InSandbox(sandbox, c.attempts[i].echo) + "\n";
    if (i + 1 < c.attempts.size()) {
      script.push_back(WaitFor(OnScreen(kTryAgain)));
      console += kTryAgain;
    }
  }
  console += Encrypting("REPORT.TXT") + Progress({75, 100, 100});
  RunResult result = sandbox.Run(kEncryptor, {c.argument}, RunOptions(Mode::Terminal, script));
  EXPECT_TRUE(ConsoleShows(result, Mode::Terminal, console));
  expected[c.outputName] = EncipheredForm(key, "REPORT.TXT", plain);
  EXPECT_TRUE(DirectoryHolds(sandbox, expected));
}

INSTANTIATE_TEST_SUITE_P(TypedAnswers, Prompt, testing::ValuesIn(kPromptCases),
                         [](const auto &p) { return std::string(p.param.name); });

// An empty line sends the enciphered bytes to standard output when that is
// not the terminal, and creates no file.
TEST(PromptEmptyAnswer, SendsTheEncipheredBytesToRedirectedStandardOutput) {
  Sandbox sandbox;
  const auto [key, plain, prompt] = PlaceReportWithOutputTaken(sandbox, 20000);
  const Tree before = Snapshot(sandbox);
  RunResult result =
      sandbox.Run(kEncryptor, {"REPORT.TXT"},
                  RunOptions(Mode::TerminalStdoutPiped,
                             {WaitFor(OnScreen(prompt)), WaitForRawInput(), Send("\r")}));
  ASSERT_TRUE(ExitedWith(result, 0));
  EXPECT_TRUE(SameBytes(
      result.screen, OnScreen(prompt + "\n" + Encrypting("REPORT.TXT") + Progress({75, 100, 100}))))
      << "the screen";
  EXPECT_TRUE(SameBytes(result.stdout_, EncipheredForm(key, "REPORT.TXT", plain)))
      << "standard output";
  EXPECT_TRUE(DirectoryHolds(sandbox, before));
}

// Without a terminal the answer is a line of standard input, not echoed.
TEST(PromptWithoutTerminal, ReadsTheAnswerFromStandardInput) {
  Sandbox sandbox;
  const auto [key, plain, prompt] = PlaceReportWithOutputTaken(sandbox, 20000);
  Tree expected = Snapshot(sandbox);
  RunResult result =
      sandbox.Run(kEncryptor, {"REPORT.TXT"},
                  RunOptions(Mode::NoTerminal, {WaitFor(prompt), Send("nodir/X\n"),
                                                WaitFor(kTryAgain), Send("NEW.cpt\n")}));
  EXPECT_TRUE(
      ConsoleShows(result, Mode::NoTerminal,
                   prompt + kTryAgain + Encrypting("REPORT.TXT") + Progress({75, 100, 100})));
  expected["NEW.cpt"] = EncipheredForm(key, "REPORT.TXT", plain);
  EXPECT_TRUE(DirectoryHolds(sandbox, expected));
}

// A line of standard input longer than any typed one names nothing: cut to
// its first 255 bytes it would name another file (here one of 255 "n"s), so
// it is refused, and a line of 255 bytes is taken whole. An input that never
// ends a line never fills the memory.
TEST(PromptWithoutTerminal, RefusesALineLongerThanTheLongest) {
  Sandbox sandbox;
  const auto [key, plain, prompt] = PlaceReportWithOutputTaken(sandbox, 3000);
  Tree expected = Snapshot(sandbox);
  const std::string longest(255, 'n'), accepted(255, 'a');
  RunResult result = sandbox.Run(
      kEncryptor, {"REPORT.TXT"},
      RunOptions(Mode::NoTerminal, {WaitFor(prompt), Send(longest + std::string(4000, 'x') + "\n"),
                                    WaitFor(kTryAgain), Send(longest + "x\r\n"), WaitFor(kTryAgain),
                                    Send(accepted + "\r\n")}));
  EXPECT_TRUE(ConsoleShows(result, Mode::NoTerminal,
                           prompt + kTryAgain + kTryAgain + Encrypting("REPORT.TXT")));
  expected[accepted] = EncipheredForm(key, "REPORT.TXT", plain);
  EXPECT_TRUE(DirectoryHolds(sandbox, expected));
}

// REPORT.DOC comes first and takes REPORT.cpt; REPORT.TXT then finds it taken
// and asks, the prompt ending the open progress line. Each enciphered file
// carries its own name and restores under it.
TEST(PromptSameNamePart, SecondFileOfThePatternAsksForAnotherName) {
  Sandbox sandbox;
  const std::string key = sandbox.WriteFileOfSize(kKeyName, kKeySize, 7);
  const std::string doc = sandbox.WriteFileOfSize("REPORT.DOC", 4000, 1);
  const std::string txt = sandbox.WriteFileOfSize("REPORT.TXT", 20000, 2);
  const std::string prompt = PromptFor("REPORT.cpt");
  RunResult enciphering =
      sandbox.Run(kEncryptor, {"REPORT.*"},
                  RunOptions(Mode::Terminal,
                             {WaitFor(OnScreen(prompt)), WaitForRawInput(), Send("TXT.cpt\r")}));
  EXPECT_TRUE(ConsoleShows(enciphering, Mode::Terminal,
                           Encrypting("REPORT.DOC") + Progress({100}) + prompt + "TXT.cpt\n" +
                               Encrypting("REPORT.TXT") + Progress({75, 100, 100})));
  RunResult restoring = sandbox.Run(kDecryptor, {"*.cpt"});
  EXPECT_TRUE(ConsoleShows(restoring, Mode::Terminal,
                           Decrypting("REPORT.cpt") + Progress({100}) + Decrypting("TXT.cpt") +
                               Progress({75, 100, 100})));
  EXPECT_TRUE(DirectoryHolds(sandbox, {{kKeyName, key},
                                       {"REPORT.DOC", doc},
                                       {"REPORT.TXT", txt},
                                       {"REPORT.cpt", EncipheredForm(key, "REPORT.DOC", doc)},
                                       {"TXT.cpt", EncipheredForm(key, "REPORT.TXT", txt)},
                                       {"$REPORT.DOC", doc},
                                       {"$REPORT.TXT", txt}}));
}

} // namespace
} // namespace e2e
