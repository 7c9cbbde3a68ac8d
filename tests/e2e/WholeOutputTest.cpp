// Outputs appear only whole. Each grows in a file of the run's own and takes
// its name after the last block: a file swapped in under the name meanwhile
// (a hard link of the key or the input, a directory, another program's new
// file) is never opened or changed, and kill -9 at any moment leaves under
// the name either what was there before or the complete output, never a part.
#include "RunSupport.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <functional>
#include <regex>
#include <string>
#include <thread>
#include <vector>

namespace e2e {
namespace {

const std::string kEncryptorRefusal = " was not encrypted: its output name was taken meanwhile.\n";
const std::string kDecryptorRefusal = " was not restored: its output name was taken meanwhile.\n";

// ---------------------------------------------------------------------------
// The name changes between the last block and the publication.

const std::string kPlain = SampleString(20000, 3);
std::string Enciphered() {
  return EncipheredForm(StandardKey(), "R.TXT", kPlain);
}

struct SwapCase {
  const char *name;
  const char *program;
  const char *outputName;
  bool outputExists; // an old file under the name, which the run replaces
  std::function<void(const Sandbox &)> change;
  bool refused;           // the match is refused at the publication
  std::string afterwards; // what the name holds then; kDirectoryEntry: a directory
};

void PrintTo(const SwapCase &c, std::ostream *os) {
  *os << c.name;
}

const std::string kOld = SampleString(300, 99);
const std::string kTheirs = "another program's file\n";

void LinkKeyOver(const Sandbox &sandbox, const char *name) {
  Remove(sandbox, name);
  MakeHardLink(sandbox, "kestrix.exe", name);
}

// What stands under a name, links and FIFOs as themselves, never opened.
const std::string kFifoEntry = "<fifo>";

std::string EntryAt(const Sandbox &sandbox, const std::string &name) {
  struct stat st {};
  if (lstat(sandbox.PathOf(name).c_str(), &st) != 0) {
    return "<missing>";
  }
  if (S_ISFIFO(st.st_mode)) {
    return kFifoEntry;
  }
  if (S_ISDIR(st.st_mode)) {
    return kDirectoryEntry;
  }
  if (S_ISLNK(st.st_mode)) {
    return LinkEntry(std::filesystem::read_symlink(sandbox.PathOf(name)).string());
  }
  return sandbox.ReadFile(name);
}

void Replace(const Sandbox &sandbox, const char *name, const std::function<void()> &put) {
  Remove(sandbox, name);
  put();
}

// A replaced name is replaced only while it holds the file accepted for it:
// whatever stands there instead at the publication (a hard link of the key or
// the input, another program's new file, a link, a FIFO, a directory) stays
// whole, and the match alone is refused.
const SwapCase kSwapCases[] = {
    {"EncryptorKeyLinkedOverReplacedName", kEncryptor, "R.cpt", true,
     [](const Sandbox &s) { LinkKeyOver(s, "R.cpt"); }, true, StandardKey()},
    {"DecryptorKeyLinkedOverReplacedName", kDecryptor, "$R.TXT", true,
     [](const Sandbox &s) { LinkKeyOver(s, "$R.TXT"); }, true, StandardKey()},
    {"DecryptorInputLinkedOverReplacedName", kDecryptor, "$R.TXT", true,
     [](const Sandbox &s) { Replace(s, "$R.TXT", [&] { MakeHardLink(s, "R.cpt", "$R.TXT"); }); },
     true, Enciphered()},
    {"EncryptorOtherFileOverReplacedName", kEncryptor, "R.cpt", true,
     [](const Sandbox &s) { Replace(s, "R.cpt", [&] { s.WriteFile("R.cpt", kTheirs); }); }, true,
     kTheirs},
    {"DecryptorOtherFileOverReplacedName", kDecryptor, "$R.TXT", true,
     [](const Sandbox &s) { Replace(s, "$R.TXT", [&] { s.WriteFile("$R.TXT", kTheirs); }); }, true,
     kTheirs},
    {"EncryptorSymlinkOverReplacedName", kEncryptor, "R.cpt", true,
     [](const Sandbox &s) { Replace(s, "R.cpt", [&] { s.MakeSymlink("kestrix.exe", "R.cpt"); }); },
     true, LinkEntry("kestrix.exe")},
    {"DecryptorFifoOverReplacedName", kDecryptor, "$R.TXT", true,
     [](const Sandbox &s) { Replace(s, "$R.TXT", [&] { MakeFifo(s, "$R.TXT"); }); }, true,
     kFifoEntry},
    {"EncryptorDirectoryOverReplacedName", kEncryptor, "R.cpt", true,
     [](const Sandbox &s) { Replace(s, "R.cpt", [&] { s.MakeDirectory("R.cpt"); }); }, true,
     kDirectoryEntry},
    {"DecryptorDirectoryOverReplacedName", kDecryptor, "$R.TXT", true,
     [](const Sandbox &s) { Replace(s, "$R.TXT", [&] { s.MakeDirectory("$R.TXT"); }); }, true,
     kDirectoryEntry},
    // A free name that another program took meanwhile: its file stays.
    {"EncryptorFreeNameTaken", kEncryptor, "R.cpt", false,
     [](const Sandbox &s) { s.WriteFile("R.cpt", kTheirs); }, true, kTheirs},
    {"DecryptorFreeNameTaken", kDecryptor, "$R.TXT", false,
     [](const Sandbox &s) { s.WriteFile("$R.TXT", kTheirs); }, true, kTheirs},
    // The accepted file itself, changed in place, is still the one accepted.
    {"DecryptorAcceptedFileChanged", kDecryptor, "$R.TXT", true,
     [](const Sandbox &s) { s.WriteFile("$R.TXT", kTheirs); }, false, kPlain},
};

class NameChangedWhileWritten : public testing::TestWithParam<SwapCase> {};

TEST_P(NameChangedWhileWritten, TouchesNothingUnderTheName) {
  const SwapCase &c = GetParam();
  if (std::string why = StraceUnavailable(); !why.empty()) {
    GTEST_SKIP() << why;
  }
  Sandbox sandbox;
  PlacedFiles placed(sandbox);
  placed.Write("kestrix.exe", StandardKey());
  const bool encrypting = c.program == kEncryptor;
  const std::string input = encrypting ? "R.TXT" : "R.cpt";
  placed.Write(input, encrypting ? kPlain : Enciphered());
  std::string console;
  std::vector<Action> script;
  if (c.outputExists) {
    sandbox.WriteFile(c.outputName, kOld);
    if (encrypting) {
      // The argument itself keeps the default name, which is replaced.
      console = PromptFor("R.cpt") + "R.TXT\n";
      script = {WaitFor(OnScreen(PromptFor("R.cpt"))), WaitForRawInput(), Send("R.TXT\r")};
    }
  }
  console += encrypting ? Encrypting(input) + EncryptorProgress(kPlain.size(), 5)
                        : Decrypting(input) + DecryptorProgress(Enciphered().size());
  if (c.refused) {
    console += "\n" + input + (encrypting ? kEncryptorRefusal : kDecryptorRefusal);
  }
  // The last pass's progress is on the screen before the output is published.
  script.push_back(WaitFor("100% done!"));
  script.push_back(Call([&] { c.change(sandbox); }));

  RunResult result = sandbox.Run(
      kStrace, Traced(c.program, input, "inject=" + kNamingCalls + ":delay_enter=700000"),
      RunOptions(Mode::Terminal, script));
  EXPECT_TRUE(ConsoleShows(result, Mode::Terminal, console));
  EXPECT_EQ(EntryAt(sandbox, c.outputName), c.afterwards);
  EXPECT_TRUE(DirectoryHoldsNames(sandbox, {c.outputName, input, "kestrix.exe"}));
  EXPECT_TRUE(placed.Unchanged());
}

INSTANTIATE_TEST_SUITE_P(Publication, NameChangedWhileWritten, testing::ValuesIn(kSwapCases),
                         [](const auto &p) { return std::string(p.param.name); });

// A refused match is one line, and the later matches go on as usual.
TEST(NameChangedWhileWritten, LaterMatchesGoOn) {
  if (std::string why = StraceUnavailable(); !why.empty()) {
    GTEST_SKIP() << why;
  }
  Sandbox sandbox;
  PlacedFiles placed(sandbox);
  placed.Write("kestrix.exe", StandardKey());
  const std::string a = SampleString(3000, 1), b = SampleString(3000, 2);
  placed.Write("A.cpt", EncipheredForm(StandardKey(), "A.TXT", a));
  placed.Write("B.cpt", EncipheredForm(StandardKey(), "B.TXT", b));
  RunResult result = sandbox.Run(
      kStrace, Traced(kDecryptor, "*.cpt", "inject=" + kNamingCalls + ":delay_enter=300000"),
      RunOptions(Mode::Terminal,
                 {WaitFor("100% done!"), Call([&] { sandbox.MakeDirectory("$A.TXT"); })}));
  EXPECT_TRUE(ConsoleShows(result, Mode::Terminal,
                           Decrypting("A.cpt") + DecryptorProgress(3006) + "\nA.cpt" +
                               kDecryptorRefusal + Decrypting("B.cpt") + DecryptorProgress(3006)));
  EXPECT_TRUE(FileHolds(sandbox, "$B.TXT", b));
  EXPECT_TRUE(DirectoryHoldsNames(sandbox, {"$A.TXT", "$B.TXT", "A.cpt", "B.cpt", "kestrix.exe"}));
  EXPECT_TRUE(placed.Unchanged());
}

// The prompt's creation test probes with a file of the run's own in the typed
// name's directory, made and removed as one step: an ending signal that
// arrives as the probe is made waits until it is gone.
TEST(CreationTestProbe, IsNeverLeftBehindByAnEndingSignal) {
  if (std::string why = StraceUnavailable(); !why.empty()) {
    GTEST_SKIP() << why;
  }
  Sandbox sandbox;
  PlacedFiles placed(sandbox);
  placed.Write("kestrix.exe", StandardKey());
  placed.Write("R.TXT", kPlain);
  placed.Write("R.cpt", kOld);
  sandbox.MakeDirectory("sub");
  const std::string prompt = PromptFor("R.cpt");
  RunResult result =
      sandbox.Run(kStrace,
                  {"-qq", "-o", "/dev/null", "-E", kNoLeakCheck, "-P", "sub/", "-e", "trace=openat",
                   "-e", "inject=openat:signal=SIGTERM", kEncryptor, "R.TXT"},
                  RunOptions(Mode::NoTerminal, {WaitFor(prompt), Send("sub/NEW.cpt\n")}));
  EXPECT_TRUE(KilledBy(result, SIGTERM));
  EXPECT_TRUE(DirectoryHoldsNames(sandbox, {}, "sub"));
  EXPECT_TRUE(placed.Unchanged());
}

// Nor does the probe create, open or remove anything under the typed name,
// where another program's file may stand by the time it is made: the name is
// only looked at until the output takes it.
class CreationTestProbeName : public testing::TestWithParam<bool> {};

TEST_P(CreationTestProbeName, IsOnlyLookedAt) {
  if (std::string why = StraceUnavailable(); !why.empty()) {
    GTEST_SKIP() << why;
  }
  const bool typedNameExists = GetParam();
  Sandbox sandbox;
  sandbox.WriteFile("kestrix.exe", StandardKey());
  sandbox.WriteFile("R.TXT", kPlain);
  sandbox.WriteFile("R.cpt", kOld);
  if (typedNameExists) {
    sandbox.WriteFile("NEW.cpt", kOld);
  }
  const std::string log = sandbox.Path() + ".trace";
  RunResult result =
      sandbox.Run(kStrace,
                  {"-qq", "-o", log, "-E", kNoLeakCheck, "-P", sandbox.PathOf("NEW.cpt"), "-P",
                   "NEW.cpt", kEncryptor, "R.TXT"},
                  RunOptions(Mode::NoTerminal, {WaitFor(PromptFor("R.cpt")), Send("NEW.cpt\n")}));
  ASSERT_TRUE(ExitedWith(result, 0));
  EXPECT_TRUE(FileHolds(sandbox, "NEW.cpt", Enciphered()));
  const std::string calls = ReadOutside(log);
  std::filesystem::remove(log);
  // Looks (stat, access, an open for reading), and the publication's link or
  // exchange, only.
  static const std::regex touch(
      R"(^((openat|open)\(.*(O_WRONLY|O_RDWR|O_CREAT|O_TRUNC)|(creat|unlink|unlinkat|truncate|mknodat)\())",
      std::regex::multiline);
  EXPECT_FALSE(std::regex_search(calls, touch)) << calls;
  EXPECT_NE(calls.find("NEW.cpt"), std::string::npos) << "the trace saw nothing of the name";
}

INSTANTIATE_TEST_SUITE_P(Publication, CreationTestProbeName, testing::Bool(),
                         [](const auto &p) { return p.param ? "Existing" : "Free"; });

// ---------------------------------------------------------------------------
// kill -9 at moments spread over a long file: the name holds nothing new, or
// the old file byte for byte, or the complete output.

const size_t kLongSize = 50u << 20;

struct KillCase {
  const char *name;
  const char *program;
  bool replacing; // an old file under the output's name
};

void PrintTo(const KillCase &c, std::ostream *os) {
  *os << c.name;
}

const KillCase kKillCases[] = {
    {"EncryptorNewName", kEncryptor, false},
    {"EncryptorReplace", kEncryptor, true},
    {"DecryptorNewName", kDecryptor, false},
    {"DecryptorReplace", kDecryptor, true},
};

// Starts the program in the directory without a terminal, its standard input
// the answer, its console and output nowhere.
pid_t Start(const std::string &directory, const char *program, const std::string &argument,
            const std::string &answer) {
  int input[2];
  if (pipe(input) != 0) {
    return -1;
  }
  pid_t pid = fork();
  if (pid == 0) {
    setsid();
    dup2(input[0], STDIN_FILENO);
    close(input[0]);
    close(input[1]);
    int null = open("/dev/null", O_WRONLY);
    dup2(null, STDOUT_FILENO);
    dup2(null, STDERR_FILENO);
    if (chdir(directory.c_str()) != 0) {
      _exit(127);
    }
    execl(program, program, argument.c_str(), static_cast<char *>(nullptr));
    _exit(127);
  }
  close(input[0]);
  if (!answer.empty() && write(input[1], answer.data(), answer.size()) < 0) {
    ADD_FAILURE() << "cannot send the answer";
  }
  close(input[1]);
  return pid;
}

// ".kestrix-", 16 hexadecimal digits, ".part".
bool IsHiddenOwnName(const std::string &entry) {
  static const std::regex hidden("\\.kestrix-[0-9a-f]{16}\\.part");
  return std::regex_match(entry, hidden);
}

class KilledOutright : public testing::TestWithParam<KillCase> {};

TEST_P(KilledOutright, NeverLeavesAPartUnderTheName) {
  const KillCase &c = GetParam();
  const bool encrypting = c.program == kEncryptor;
  const std::string plain = SampleString(kLongSize, 8);
  const std::string enciphered = EncipheredForm(StandardKey(), "L.TXT", plain);
  const std::string input = encrypting ? "L.TXT" : "L.cpt";
  const std::string output = encrypting ? "L.cpt" : "$L.TXT";
  const std::string &complete = encrypting ? enciphered : plain;
  const std::string answer = encrypting && c.replacing ? "L.TXT\n" : "";

  // One whole run tells how long a run takes here.
  auto prepare = [&](const Sandbox &sandbox) {
    sandbox.WriteFile("kestrix.exe", StandardKey());
    sandbox.WriteFile(input, encrypting ? plain : enciphered);
    if (c.replacing) {
      sandbox.WriteFile(output, kOld);
    }
  };
  std::chrono::steady_clock::duration whole{};
  {
    Sandbox sandbox;
    prepare(sandbox);
    const auto begin = std::chrono::steady_clock::now();
    pid_t pid = Start(sandbox.Path(), c.program, input, answer);
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    whole = std::chrono::steady_clock::now() - begin;
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    ASSERT_TRUE(FileHolds(sandbox, output, complete));
  }

  int killedBeforeTheEnd = 0;
  for (int point = 1; point <= 20; ++point) {
    SCOPED_TRACE("kill -9 at " + std::to_string(point) + "/21 of a whole run");
    Sandbox sandbox;
    prepare(sandbox);
    pid_t pid = Start(sandbox.Path(), c.program, input, answer);
    std::this_thread::sleep_for(whole * point / 21);
    kill(pid, SIGKILL);
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    killedBeforeTheEnd += WIFSIGNALED(status) ? 1 : 0;
    // A complete output that replaces a name holds a hidden name of its own
    // for the instant between its link and its rename (no call renames an
    // unnamed file over another); a kill there leaves it, whole.
    std::vector<std::string> entries = sandbox.List();
    if (c.replacing) {
      std::erase_if(entries, [&](const std::string &entry) {
        return IsHiddenOwnName(entry) && sandbox.ReadFile(entry) == complete;
      });
    }
    const std::vector<std::string> expected{"kestrix.exe", input, output};
    const std::vector<std::string> expectedWithoutOutput{"kestrix.exe", input};
    std::vector<std::string> sortedExpected = expected, sortedWithout = expectedWithoutOutput;
    std::sort(sortedExpected.begin(), sortedExpected.end());
    std::sort(sortedWithout.begin(), sortedWithout.end());
    ASSERT_TRUE(entries == sortedExpected || entries == sortedWithout)
        << "the directory holds " << testing::PrintToString(entries);
    if (sandbox.Exists(output)) {
      const std::string held = sandbox.ReadFile(output);
      ASSERT_TRUE(held == complete || (c.replacing && held == kOld))
          << "the name holds " << held.size() << " bytes, a part of the " << complete.size()
          << " of the output";
    } else {
      ASSERT_FALSE(c.replacing) << "the old file is gone";
    }
  }
  EXPECT_GE(killedBeforeTheEnd, 10) << "too few kills landed within a run";
}

INSTANTIATE_TEST_SUITE_P(Publication, KilledOutright, testing::ValuesIn(kKillCases),
                         [](const auto &p) { return std::string(p.param.name); });

} // namespace
} // namespace e2e
