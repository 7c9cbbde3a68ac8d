// One name's trouble refuses that match alone, and the run goes on: a match
// another program holds without sharing it with readers (another run's output
// under way among them, which no search yields), and a stored name Windows
// cannot have. And names mean what they mean to Windows: ".Cpt" is ".cpt",
// the "\\?\" and "//?/" forms of an argument are found, a typed name
// loses its trailing dots and blanks, and marks that reorder a name's text
// show as "?".
#include "RunSupport.h"
#include "WineRun.h"

#include <sys/wait.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

namespace wine {
namespace {

using e2e::Send;
using e2e::WaitFor;

const std::string kHidden = ".kestrix-0123456789abcdef.part";

// The file holder, started on the names without sharing them with readers,
// and stopped again.
class Holder {
public:
  Holder(const Sandbox &sandbox, std::vector<std::string> names) : sandbox_(sandbox) {
    names.insert(names.begin(), "/noreaders");
    pid_ = StartBeside(sandbox, kFileHolder, names);
    EXPECT_TRUE(WaitForHolder(sandbox, pid_)) << "the file holder never started holding";
  }
  // True when it held every name until it was told to stop.
  bool Stop() {
    sandbox_.WriteFile("stop", "");
    int status = 0;
    const bool waited = waitpid(pid_, &status, 0) == pid_;
    e2e::Remove(sandbox_, "stop");
    e2e::Remove(sandbox_, "holding");
    return waited && WIFEXITED(status) && WEXITSTATUS(status) == 0;
  }

private:
  const Sandbox &sandbox_;
  pid_t pid_;
};

struct HeldCase {
  const char *name;
  const char *program;
  const char *extension; // of the three inputs
};

void PrintTo(const HeldCase &c, std::ostream *os) {
  *os << c.name;
}

const HeldCase kHeldCases[] = {
    {"Encryptor", kEncryptor, ".txt"},
    {"Decryptor", kDecryptor, ".cpt"},
};

class WineHeldMatch : public testing::TestWithParam<HeldCase> {};

// "*t" matches another run's hidden output, which sorts first, and a.., b..
// and c..; b.. is held by another program. The hidden file is never found,
// b.. is refused by its name, a.. and c.. are done. An exact name that is
// held is refused the same way, after the entry has let it pass.
TEST_P(WineHeldMatch, IsRefusedByItsNameAndTheRunGoesOn) {
  const HeldCase &c = GetParam();
  const bool encrypting = c.program == kEncryptor;
  Sandbox sandbox;
  const std::string key = e2e::SampleString(3000, 9);
  sandbox.WriteFile("kestrix.exe", key);
  sandbox.WriteFileOfSize(kHidden, 400, 1);
  std::vector<std::string> plains;
  unsigned seed = 2;
  for (const char *name : {"a", "b", "c"}) {
    const std::string plain = e2e::SampleString(500 + seed, seed);
    ++seed;
    const std::string input = std::string(name) + c.extension;
    const std::string stored = std::string(name) + ".dat";
    sandbox.WriteFile(input, encrypting ? plain : e2e::EncipheredForm(key, stored, plain));
    plains.push_back(plain);
  }
  const std::string held = std::string("b") + c.extension;
  const std::string action = encrypting ? "Encrypting " : "Decrypting ";
  auto done = [&](const std::string &input) {
    return "\n" + action + input + "\n" + e2e::Progress({100});
  };
  Holder holder(sandbox, {kHidden, held});
  ASSERT_TRUE(sandbox.Exists("holding"));
  const RunOptions options(Mode::NoTerminal);
  EXPECT_TRUE(WineShows(RunWindows(sandbox, c.program, {"*t"}, options), Mode::NoTerminal,
                        done(std::string("a") + c.extension) + held +
                            " is in use by another program.\n" +
                            done(std::string("c") + c.extension)));
  EXPECT_TRUE(WineShows(RunWindows(sandbox, c.program, {held}, options), Mode::NoTerminal,
                        held + " is in use by another program.\n"));
  EXPECT_TRUE(holder.Stop()) << "the holder did not hold the files to the end";

  std::vector<std::string> names{"kestrix.exe", kHidden, "a" + std::string(c.extension), held,
                                 "c" + std::string(c.extension)};
  for (size_t i : {0u, 2u}) {
    const std::string input = std::string(1, "abc"[i]) + c.extension;
    const std::string output =
        encrypting ? e2e::DefaultOutputName(input) : "$" + input.substr(0, 1) + ".dat";
    EXPECT_TRUE(e2e::SameBytes(sandbox.ReadFile(output),
                               encrypting ? e2e::EncipheredForm(key, input, plains[i]) : plains[i]))
        << output;
    names.push_back(output);
  }
  EXPECT_TRUE(e2e::DirectoryHoldsNames(sandbox, names));
}

INSTANTIATE_TEST_SUITE_P(Programs, WineHeldMatch, testing::ValuesIn(kHeldCases),
                         [](const auto &p) { return std::string(p.param.name); });

// Linux-made files that carry names no Windows file may have: each is refused
// with its found name (no longer the end of the run with 123), and the last
// one, a good name, is restored.
class WineStoredNameWindowsCannotHave : public testing::TestWithParam<Mode> {};

TEST_P(WineStoredNameWindowsCannotHave, IsRefusedAndTheRunGoesOn) {
  const Mode mode = GetParam();
  Sandbox sandbox;
  const std::string key = e2e::SampleString(3000, 9);
  sandbox.WriteFile("kestrix.exe", key);
  const std::vector<std::string> stored{"what?", "a|b",       "q\"t",      "lt<gt>",
                                        "star*", "tab\there", "ctrl\x01a", "esc\x1b[2J"};
  std::string console;
  std::vector<std::string> names{"kestrix.exe", "z.cpt", "$good.txt"};
  for (size_t i = 0; i < stored.size(); ++i) {
    const std::string input = std::to_string(i) + ".cpt";
    sandbox.WriteFile(input, e2e::EncipheredForm(key, stored[i], e2e::SampleString(300, 1)));
    console += e2e::Decrypting(input) + input +
               " would be restored under a name this system cannot have.\n";
    names.push_back(input);
  }
  const std::string good = e2e::SampleString(400, 2);
  sandbox.WriteFile("z.cpt", e2e::EncipheredForm(key, "good.txt", good));
  console += e2e::Decrypting("z.cpt") + e2e::Progress({100});
  EXPECT_TRUE(
      WineShows(RunWindows(sandbox, kDecryptor, {"*.cpt"}, RunOptions(mode)), mode, console));
  EXPECT_TRUE(e2e::SameBytes(sandbox.ReadFile("$good.txt"), good));
  EXPECT_TRUE(e2e::DirectoryHoldsNames(sandbox, names));
}

INSTANTIATE_TEST_SUITE_P(Modes, WineStoredNameWindowsCannotHave, ConsoleModes(),
                         [](const testing::TestParamInfo<Mode> &mode) {
                           return e2e::ModeName(mode.param);
                         });

// A name whose marks reorder what follows them ("invoice\u202Etxt.exe" reads
// as "invoiceexe.txt") shows each mark as "?" on the console, and keeps
// them on disk: in the stored name and in the restored one, which is the
// user's name as it was.
TEST(WineReorderingMarks, ShowAsQuestionMarksAndStayInTheNames) {
  Sandbox sandbox;
  const std::string key = e2e::SampleString(3000, 9);
  sandbox.WriteFile("kestrix.exe", key);
  const std::string marks =
      "\xe2\x80\x8e\xe2\x80\x8f\xe2\x80\xaa\xe2\x80\xad\xe2\x81\xa6\xe2\x81\xa9";
  const std::string input = "invoice\xe2\x80\xaetxt" + marks + ".exe";
  const std::string plain = sandbox.WriteFileOfSize(input, 700, 5);
  for (const Mode mode : {Mode::Terminal, Mode::NoTerminal}) {
    SCOPED_TRACE(e2e::ModeName(mode));
    EXPECT_TRUE(WineShows(RunWindows(sandbox, kEncryptor, {input}, RunOptions(mode)), mode,
                          e2e::Encrypting("invoice?txt??????.exe") + e2e::Progress({100})));
    const std::string enciphered = "invoice\xe2\x80\xaetxt" + marks + ".cpt";
    EXPECT_TRUE(
        e2e::SameBytes(sandbox.ReadFile(enciphered), e2e::EncipheredForm(key, input, plain)));
    EXPECT_TRUE(WineShows(RunWindows(sandbox, kDecryptor, {enciphered}, RunOptions(mode)), mode,
                          e2e::Decrypting("invoice?txt??????.cpt") + e2e::Progress({100})));
    EXPECT_TRUE(e2e::SameBytes(sandbox.ReadFile("$" + input), plain));
    EXPECT_TRUE(e2e::DirectoryHoldsNames(sandbox, {"kestrix.exe", input, enciphered, "$" + input}));
    e2e::Remove(sandbox, enciphered);
    e2e::Remove(sandbox, "$" + input);
  }
}

// Report.Cpt is an enciphered file's name, whatever the case of its
// extension: the decryptor restores it, the encryptor leaves it alone.
TEST(WineExtensionInAnyCase, IsTheEncipheredKind) {
  Sandbox sandbox;
  const std::string key = e2e::SampleString(3000, 9);
  sandbox.WriteFile("kestrix.exe", key);
  const std::string plain = e2e::SampleString(600, 3);
  sandbox.WriteFile("Report.Cpt", e2e::EncipheredForm(key, "Report.txt", plain));
  const RunOptions options(Mode::NoTerminal);
  for (const char *argument : {"Report.Cpt", "*.cpt", "*.CPT"}) {
    EXPECT_TRUE(WineShows(RunWindows(sandbox, kEncryptor, {argument}, options), Mode::NoTerminal,
                          "Command prompt error"))
        << argument;
  }
  EXPECT_TRUE(e2e::DirectoryHoldsNames(sandbox, {"Report.Cpt", "kestrix.exe"}));
  EXPECT_TRUE(WineShows(RunWindows(sandbox, kDecryptor, {"*.cpt"}, options), Mode::NoTerminal,
                        e2e::Decrypting("Report.Cpt") + e2e::Progress({100})));
  EXPECT_TRUE(e2e::SameBytes(sandbox.ReadFile("$Report.txt"), plain));
}

// An argument in the "\\?\" form, or the "//?/" form that the system turns
// into it, is found like its plain form, in another directory too.
TEST(WineLongPathArgument, IsFound) {
  Sandbox sandbox;
  const std::string key = e2e::SampleString(3000, 9);
  sandbox.WriteFile("kestrix.exe", key);
  sandbox.MakeDirectory("in");
  const std::string plain = sandbox.WriteFileOfSize("in/a.txt", 700, 4);
  std::string slashed = WindowsPath(sandbox);
  for (char &ch : slashed)
    if (ch == '\\')
      ch = '/';
  for (const std::string &argument :
       {"\\\\?\\" + WindowsPath(sandbox) + "\\in\\a.txt", "//?/" + slashed + "/in/a.txt",
        "\\\\?\\" + WindowsPath(sandbox) + "\\in\\*.txt", "//?/" + slashed + "/in/?.txt"}) {
    SCOPED_TRACE(argument);
    EXPECT_TRUE(WineShows(RunWindows(sandbox, kEncryptor, {argument}, RunOptions(Mode::NoTerminal)),
                          Mode::NoTerminal, e2e::Encrypting("a.txt") + e2e::Progress({100})));
    EXPECT_TRUE(
        e2e::SameBytes(sandbox.ReadFile("a.cpt"), e2e::EncipheredForm(key, "a.txt", plain)));
    e2e::Remove(sandbox, "a.cpt");
  }
}

// An answer refused with "Try again.", then one taken, without a console.
struct AnswerCase {
  const char *name;
  std::string refused, taken; // each sent with a CR LF line end
  std::string outputName;     // where the taken answer puts the output
  bool appendToKey;           // standard output appended to kestrix.exe
};

void PrintTo(const AnswerCase &c, std::ostream *os) {
  *os << c.name;
}

const std::string kLongest(255, 'n');

const AnswerCase kAnswerCases[] = {
    // A typed name means what it means to every other Windows program: its
    // trailing dots and blanks go, and "Kestrix.exe." is the key file.
    {"TrailingDotsAndBlanksGo", "Kestrix.exe.", "piped.cpt . ", "piped.cpt", false},
    // Standard output appended to the key file, whose volume wine cannot
    // tell: the empty answer would write into the key, so it is refused.
    {"EmptyWhenStandardOutputIsTheKey", "", "NEW.cpt", "NEW.cpt", true},
    // A piped line longer than any typed one is refused, not cut to a name.
    {"PipedLineLongerThanTheLongest", kLongest + std::string(156, 'd'), kLongest, kLongest, false},
    // Names of dots and blanks alone, which only the "\\?\" form could make
    // and no other Windows program could then open or delete.
    {"OnlyDots", "...", "NEW.cpt", "NEW.cpt", false},
    {"OnlyBlanks", "   ", "NEW.cpt", "NEW.cpt", false},
    {"DotsAndBlanks", " . ", "NEW.cpt", "NEW.cpt", false},
};

class WinePromptAnswer : public testing::TestWithParam<AnswerCase> {};

TEST_P(WinePromptAnswer, IsRefusedThenTheNextIsTaken) {
  const AnswerCase &c = GetParam();
  Sandbox sandbox;
  const std::string key = e2e::SampleString(3000, 9);
  sandbox.WriteFile("kestrix.exe", key);
  const std::string plain = sandbox.WriteFileOfSize("REPORT.TXT", 600, 8);
  sandbox.WriteFile("REPORT.cpt", "taken");
  const RunOptions options(Mode::NoTerminal,
                           {WaitFor("Enter a new output file name."), Send(c.refused + "\r\n"),
                            WaitFor("Try again."), Send(c.taken + "\r\n")});
  RunResult result =
      c.appendToKey
          ? sandbox.Run("/bin/sh",
                        {"-c", "exec \"$0\" \"$1\" REPORT.TXT >>kestrix.exe", kWine, kEncryptor},
                        options)
          : RunWindows(sandbox, kEncryptor, {"REPORT.TXT"}, options);
  EXPECT_TRUE(WineShows(result, Mode::NoTerminal,
                        e2e::PromptFor("REPORT.cpt") + e2e::kTryAgain +
                            e2e::Encrypting("REPORT.TXT") + e2e::Progress({100})));
  EXPECT_TRUE(e2e::SameBytes(sandbox.ReadFile(c.outputName),
                             e2e::EncipheredForm(key, "REPORT.TXT", plain)));
  EXPECT_EQ(sandbox.ReadFile("kestrix.exe"), key);
  EXPECT_TRUE(
      e2e::DirectoryHoldsNames(sandbox, {"REPORT.TXT", "REPORT.cpt", "kestrix.exe", c.outputName}));
}

INSTANTIATE_TEST_SUITE_P(Answers, WinePromptAnswer, testing::ValuesIn(kAnswerCases),
                         [](const auto &p) { return std::string(p.param.name); });

// Wine gives "$longfilename.txt" the short name "$LON~0NQ.TXT" (a Windows
// system drive would give "$LONGF~1.TXT"), which opens that file as its own
// name does. A stored name, or a typed one, that is another file's short
// name is refused, and that file stays whole; the run goes on.
class WineShortName : public testing::Test {
protected:
  void SetUp() override {
    key_ = e2e::SampleString(3000, 9);
    sandbox_.WriteFile("kestrix.exe", key_);
    sandbox_.WriteFile("$longfilename.txt", "precious");
    const RunResult probe = sandbox_.Run(kWine, {"cmd", "/c", "if exist $LON~0NQ.TXT echo short"},
                                         RunOptions(Mode::NoTerminal));
    if (probe.stdout_.find("short") == std::string::npos)
      GTEST_SKIP() << "this wine gives $longfilename.txt another short name";
  }
  Sandbox sandbox_;
  std::string key_;
};

TEST_F(WineShortName, StoredIsRefusedAsAnotherFilesName) {
  sandbox_.WriteFile("s.cpt", e2e::EncipheredForm(key_, "LON~0NQ.TXT", e2e::SampleString(300, 1)));
  const std::string good = e2e::SampleString(400, 2);
  sandbox_.WriteFile("z.cpt", e2e::EncipheredForm(key_, "good.txt", good));
  EXPECT_TRUE(WineShows(
      RunWindows(sandbox_, kDecryptor, {"*.cpt"}, RunOptions(Mode::NoTerminal)), Mode::NoTerminal,
      e2e::Decrypting("s.cpt") + "s.cpt would be restored over another file's short name.\n" +
          e2e::Decrypting("z.cpt") + e2e::Progress({100})));
  EXPECT_EQ(sandbox_.ReadFile("$longfilename.txt"), "precious");
  EXPECT_TRUE(e2e::SameBytes(sandbox_.ReadFile("$good.txt"), good));
  EXPECT_TRUE(e2e::DirectoryHoldsNames(
      sandbox_, {"kestrix.exe", "$longfilename.txt", "s.cpt", "z.cpt", "$good.txt"}));
}

TEST_F(WineShortName, TypedIsRefusedAtThePrompt) {
  const std::string plain = sandbox_.WriteFileOfSize("REPORT.TXT", 600, 8);
  sandbox_.WriteFile("REPORT.cpt", "taken");
  const RunOptions options(Mode::NoTerminal,
                           {WaitFor("Enter a new output file name."), Send("$lon~0nq.txt\r\n"),
                            WaitFor("Try again."), Send("NEW.cpt\r\n")});
  EXPECT_TRUE(WineShows(RunWindows(sandbox_, kEncryptor, {"REPORT.TXT"}, options), Mode::NoTerminal,
                        e2e::PromptFor("REPORT.cpt") + e2e::kTryAgain +
                            e2e::Encrypting("REPORT.TXT") + e2e::Progress({100})));
  EXPECT_EQ(sandbox_.ReadFile("$longfilename.txt"), "precious");
  EXPECT_TRUE(
      e2e::SameBytes(sandbox_.ReadFile("NEW.cpt"), e2e::EncipheredForm(key_, "REPORT.TXT", plain)));
}

} // namespace
} // namespace wine
