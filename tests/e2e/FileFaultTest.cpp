// Faults of the files a run uses: a key file that is missing, wrong or goes
// away, an input that goes away or is emptied after its validation, and
// outputs that may not be written (a full disk is FullDiskTest's). Each case
// ends with the report or message it names and its exit status, leaves
// exactly the files it names, and every plain file byte for byte as it was.
#include "RunSupport.h"

#include <algorithm>
#include <csignal>
#include <string>
#include <tuple>
#include <vector>

namespace e2e {
namespace {

// An output that a case expects: the first `length` bytes of what the program
// writes for the named plain file (all of them when npos).
struct Output {
  std::string name;
  std::string plain; // the plain file it comes from
  size_t length = std::string::npos;
};

// ---------------------------------------------------------------------------
// The key file: missing, a directory, unreadable, empty. Both programs open it
// after the input and before any output exists: the encryptor also after an
// answer at the prompt for another output name, whatever the answer names.

enum class KeyState { Missing, Directory, Unreadable, Empty };

struct KeyCase {
  const char *name;
  const char *program;
  KeyState state;
  int runError; // the report's number; 0: the empty-key message and status 1
  // The answer at the prompt, which REPORT.cpt, taken, brings up; and whether
  // a file of that name is there beforehand.
  std::optional<std::string> typed = {};
  bool typedExists = false;
};

void PrintTo(const KeyCase &c, std::ostream *os) {
  *os << c.name;
}

const KeyCase kKeyCases[] = {
    {"EncryptorKeyMissing", kEncryptor, KeyState::Missing, 2},
    {"DecryptorKeyMissing", kDecryptor, KeyState::Missing, 2},
    {"EncryptorKeyIsDirectory", kEncryptor, KeyState::Directory, 5},
    {"DecryptorKeyIsDirectory", kDecryptor, KeyState::Directory, 5},
    {"EncryptorKeyUnreadable", kEncryptor, KeyState::Unreadable, 5},
    {"DecryptorKeyUnreadable", kDecryptor, KeyState::Unreadable, 5},
    {"EncryptorKeyEmpty", kEncryptor, KeyState::Empty, 0},
    {"DecryptorKeyEmpty", kDecryptor, KeyState::Empty, 0},
    {"EncryptorKeyMissingAfterNewName", kEncryptor, KeyState::Missing, 2, "NEW.cpt"},
    {"EncryptorKeyMissingAfterExistingName", kEncryptor, KeyState::Missing, 2, "OLD.BIN", true},
    {"EncryptorKeyMissingAfterArgument", kEncryptor, KeyState::Missing, 2, "REPORT.TXT"},
    {"EncryptorKeyEmptyAfterNewName", kEncryptor, KeyState::Empty, 0, "NEW.cpt"},
};

class KeyFileFault : public testing::TestWithParam<std::tuple<KeyCase, Mode>> {};

TEST_P(KeyFileFault, StopsBeforeAnyOutput) {
  const auto &[c, mode] = GetParam();
  if (c.state == KeyState::Unreadable) {
    if (std::string why = UnprivilegedUnavailable(); !why.empty())
      GTEST_SKIP() << why;
  }
  Sandbox sandbox;
  const bool encrypting = c.program == kEncryptor;
  const std::string plain = SampleString(30000, 1);
  const std::string input = encrypting ? "REPORT.TXT" : "REPORT.cpt";
  sandbox.WriteFile(input, encrypting ? plain : EncipheredForm(StandardKey(), "REPORT.TXT", plain));
  if (c.typed) {
    sandbox.WriteFileOfSize("REPORT.cpt", 300, 2);
    if (c.typedExists)
      sandbox.WriteFileOfSize(*c.typed, 500, 3);
  }
  switch (c.state) {
  case KeyState::Missing:
    break;
  case KeyState::Directory:
    sandbox.MakeDirectory("kestrix.exe");
    break;
  case KeyState::Unreadable:
  case KeyState::Empty:
    sandbox.WriteFile("kestrix.exe", c.state == KeyState::Empty ? "" : StandardKey());
    break;
  }
  const Tree before = Snapshot(sandbox);

  RunOptions options(mode);
  std::string console;
  if (c.typed) {
    const std::string prompt = PromptFor("REPORT.cpt");
    if (mode == Mode::NoTerminal) {
      options.script = {WaitFor(prompt), Send(*c.typed + "\n")};
      console = prompt; // the answer is not echoed
    } else {
      options.script = {WaitFor(OnScreen(prompt)), WaitForRawInput(), Send(*c.typed + "\r")};
      console = prompt + *c.typed + "\n";
    }
  }
  if (c.state == KeyState::Unreadable) {
    sandbox.SetMode("kestrix.exe", 0);
    options.AsNobody();
  }
  RunResult result = sandbox.Run(c.program, {input}, options);
  if (c.runError != 0) {
    EXPECT_TRUE(ShowsRunError(result, mode, console, c.runError));
  } else {
    EXPECT_TRUE(
        ConsoleShows(result, mode, console + InSandbox(sandbox, "%D/kestrix.exe is empty.\n"), 1));
  }
  if (c.state == KeyState::Unreadable)
    sandbox.SetMode("kestrix.exe", 0644);
  EXPECT_TRUE(DirectoryHolds(sandbox, before));
}

INSTANTIATE_TEST_SUITE_P(Fault, KeyFileFault,
                         testing::Combine(testing::ValuesIn(kKeyCases), EveryMode()),
                         CaseInModeName());

// ---------------------------------------------------------------------------
// Changes while the output-name prompt waits: after the match was validated
// and before its input and key file are opened. The program is stopped at the
// prompt, the file is changed, and the program goes on with the answer.

enum class Change { RemoveKey, RemoveInput, EmptyInput };

struct PromptChangeCase {
  const char *name;
  std::vector<std::string> plainFiles; // 20,000 bytes each
  std::string takenName;               // an existing file under a default output name
  std::string argument;
  std::string promptFor; // the default output name whose prompt gets the change
  Change change;
  std::string changed; // the file the change hits
  std::string answer;
  std::string console; // the whole console, before the report if there is one
  int runError;        // 0: exit status 0
  std::vector<Output> outputs;
};

void PrintTo(const PromptChangeCase &c, std::ostream *os) {
  *os << c.name;
}

const PromptChangeCase kPromptChangeCases[] = {
    // The answer is the argument itself: the default name, which the run would
    // create after opening the key; the key is gone by then.
    {"KeyRemovedWhileFirstMatchAsks",
     {"A.TXT", "B.TXT"},
     "A.cpt",
     "*.TXT",
     "A.cpt",
     Change::RemoveKey,
     "kestrix.exe",
     "*.TXT",
     PromptFor("A.cpt") + "*.TXT\n",
     2,
     {}},
    // The first match is complete; the second stops at its key.
    {"KeyRemovedBetweenMatches",
     {"A.TXT", "B.TXT"},
     "B.cpt",
     "*.TXT",
     "B.cpt",
     Change::RemoveKey,
     "kestrix.exe",
     "NEWB.cpt",
     "\nEncrypting A.TXT\n" + EncryptorProgress(20000, 5) + PromptFor("B.cpt") + "NEWB.cpt\n",
     2,
     {{"A.cpt", "A.TXT"}}},
    {"InputRemovedWhileAsking",
     {"X.TXT"},
     "X.cpt",
     "X.TXT",
     "X.cpt",
     Change::RemoveInput,
     "X.TXT",
     "X.TXT",
     PromptFor("X.cpt") + "X.TXT\n",
     2,
     {}},
    // An emptied input enciphers to its name header alone.
    {"InputEmptiedWhileAsking",
     {"X.TXT"},
     "X.cpt",
     "X.TXT",
     "X.cpt",
     Change::EmptyInput,
     "X.TXT",
     "NEW.cpt",
     PromptFor("X.cpt") + "NEW.cpt\n" + "\nEncrypting X.TXT\n" + EncryptorProgress(0, 5),
     0,
     {{"NEW.cpt", "X.TXT", 6}}},
};

class PromptWindowFault : public testing::TestWithParam<PromptChangeCase> {};

TEST_P(PromptWindowFault, EndsAsTheChangedFilesSay) {
  const PromptChangeCase &c = GetParam();
  Sandbox sandbox;
  PlacedFiles placed(sandbox);
  placed.Write("kestrix.exe", StandardKey());
  unsigned seed = 1;
  for (const std::string &name : c.plainFiles)
    placed.Write(name, SampleString(20000, seed++));
  placed.Write(c.takenName, SampleString(300, 99));
  const std::string changedBytes = sandbox.ReadFile(c.changed);
  std::vector<std::string> names = placed.Names();

  WhileStopped changer(sandbox, [&] {
    if (c.change == Change::EmptyInput)
      EmptyFile(sandbox, c.changed);
    else
      Remove(sandbox, c.changed);
  });
  placed.Forget(c.changed);
  if (c.change != Change::EmptyInput)
    names.erase(std::find(names.begin(), names.end(), c.changed));
  const Mode mode = Mode::TerminalStdoutPiped;
  RunResult result =
      sandbox.Run(kEncryptor, {c.argument},
                  RunOptions(mode, {WaitFor(OnScreen(PromptFor(c.promptFor))), WaitForRawInput(),
                                    SendSignal(SIGSTOP), Send(c.answer + "\r")}));
  EXPECT_TRUE(changer.Changed()) << "the program was never seen stopped at the prompt";
  if (c.runError != 0)
    EXPECT_TRUE(ShowsRunError(result, mode, c.console, c.runError));
  else
    EXPECT_TRUE(ConsoleShows(result, mode, c.console));
  for (const Output &output : c.outputs) {
    names.push_back(output.name);
    std::string plain = output.plain == c.changed ? changedBytes : sandbox.ReadFile(output.plain);
    EXPECT_TRUE(
        FileHolds(sandbox, output.name,
                  EncipheredForm(StandardKey(), output.plain, plain).substr(0, output.length)));
  }
  EXPECT_TRUE(DirectoryHoldsNames(sandbox, names));
  EXPECT_TRUE(placed.Unchanged());
}

INSTANTIATE_TEST_SUITE_P(Fault, PromptWindowFault, testing::ValuesIn(kPromptChangeCases),
                         [](const auto &p) { return std::string(p.param.name); });

// ---------------------------------------------------------------------------
// Outputs that the user may not write, as an unprivileged user: a closed
// current directory, or the decryptor's read-only file under the output name.

enum class Closed { Directory, OutputFile };

struct UnwritableCase {
  const char *name;
  const char *program;
  Closed closed;
  std::string console;
};

void PrintTo(const UnwritableCase &c, std::ostream *os) {
  *os << c.name;
}

const std::string kDecrypting = "\nDecrypting X.cpt\n";

const UnwritableCase kUnwritableCases[] = {
    {"EncryptorDirectoryClosed", kEncryptor, Closed::Directory, ""},
    {"DecryptorDirectoryClosed", kDecryptor, Closed::Directory, kDecrypting},
    {"DecryptorOutputReadOnly", kDecryptor, Closed::OutputFile, kDecrypting},
};

class UnwritableOutputFault : public testing::TestWithParam<UnwritableCase> {};

TEST_P(UnwritableOutputFault, ReportsError5AndWritesNothing) {
  const UnwritableCase &c = GetParam();
  if (std::string why = UnprivilegedUnavailable(); !why.empty())
    GTEST_SKIP() << why;
  Sandbox sandbox;
  PlacedFiles placed(sandbox);
  const bool encrypting = c.program == kEncryptor;
  const std::string plain = SampleString(20000, 5);
  const std::string input = encrypting ? "X.TXT" : "X.cpt";
  placed.Write("kestrix.exe", StandardKey());
  placed.Write(input, encrypting ? plain : EncipheredForm(StandardKey(), "X.TXT", plain));
  const std::string output = encrypting ? "X.cpt" : "$X.TXT";
  if (c.closed == Closed::OutputFile) {
    placed.Write(output, SampleString(300, 99));
    sandbox.SetMode(output, 0444);
  } else {
    sandbox.SetMode("", 0555);
  }
  RunResult result =
      sandbox.Run(c.program, {input}, RunOptions(Mode::TerminalStdoutPiped).AsNobody());
  EXPECT_TRUE(ShowsRunError(result, Mode::TerminalStdoutPiped, c.console, 5));
  EXPECT_TRUE(DirectoryHoldsNames(sandbox, placed.Names()));
  EXPECT_TRUE(placed.Unchanged());
}

INSTANTIATE_TEST_SUITE_P(Fault, UnwritableOutputFault, testing::ValuesIn(kUnwritableCases),
                         [](const auto &p) { return std::string(p.param.name); });

} // namespace
} // namespace e2e
