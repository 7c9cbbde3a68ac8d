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
#include <cstdlib>
#include <functional>
#include <map>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

namespace e2e {
namespace {

// A run of the script under strace, its writes and naming calls logged: the
// number of the last write before the first naming call, 0 when there is none.
// That write is the last block's, or a console write after it.
int LastWriteBeforeNaming(const std::function<void(const Sandbox &)> &setUp, const char *program,
                          const std::string &argument, std::vector<Action> script) {
  Sandbox sandbox;
  setUp(sandbox);
  const std::string log = sandbox.PathOf("../calls.log");
  sandbox.Run(kStrace,
              {"-qq", "-o", log, "-E", kNoLeakCheck, "-e", "trace=write," + kNamingCalls, program,
               argument},
              RunOptions(Mode::Terminal, std::move(script)));
  std::istringstream lines(ReadOutside(log));
  int writes = 0;
  for (std::string line; std::getline(lines, line);)
    if (line.rfind("write(", 0) == 0)
      ++writes;
    else if (line.find('(') != std::string::npos && line[0] != '-')
      return writes;
  return 0;
}

// The program under strace, stopped by SIGSTOP at its N-th write: after it
// when it writes to a file, before it (the write then starts again) when it
// writes to the terminal. With -D strace runs beside it, so that the stopped
// program is the harness's own child, which SendSignal(SIGCONT) lets go on.
std::vector<std::string> StoppedAtWrite(int nth, const char *program, const std::string &argument) {
  return {"-D",    "-qq",
          "-o",    "/dev/null",
          "-E",    kNoLeakCheck,
          "-e",    "trace=write",
          "-e",    "inject=write:signal=SIGSTOP:when=" + std::to_string(nth),
          program, argument};
}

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
  if (lstat(sandbox.PathOf(name).c_str(), &st) != 0)
    return "<missing>";
  if (S_ISFIFO(st.st_mode))
    return kFifoEntry;
  if (S_ISDIR(st.st_mode))
    return kDirectoryEntry;
  if (S_ISLNK(st.st_mode))
    return LinkEntry(std::filesystem::read_symlink(sandbox.PathOf(name)).string());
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
  if (std::string why = StraceUnavailable(); !why.empty())
    GTEST_SKIP() << why;
  const bool encrypting = c.program == kEncryptor;
  const std::string input = encrypting ? "R.TXT" : "R.cpt";
  auto setUp = [&](const Sandbox &sandbox) {
    sandbox.WriteFile("kestrix.exe", StandardKey());
    sandbox.WriteFile(input, encrypting ? kPlain : Enciphered());
    if (c.outputExists)
      sandbox.WriteFile(c.outputName, kOld);
  };
  std::string console;
  std::vector<Action> script;
  if (c.outputExists && encrypting) {
    // The argument itself keeps the default name, which is replaced.
    console = PromptFor("R.cpt") + "R.TXT\n";
    script = {WaitFor(OnScreen(PromptFor("R.cpt"))), WaitForRawInput(), Send("R.TXT\r")};
  }
  console += encrypting ? Encrypting(input) + EncryptorProgress(kPlain.size(), 5)
                        : Decrypting(input) + DecryptorProgress(Enciphered().size());
  if (c.refused)
    console += "\n" + input + (encrypting ? kEncryptorRefusal : kDecryptorRefusal);
  // The run stops after its last block, before the output is published; the
  // name changes, and the run goes on.
  const int lastWrite = LastWriteBeforeNaming(setUp, c.program, input, script);
  ASSERT_GT(lastWrite, 0) << "no write came before the output was named";

  Sandbox sandbox;
  setUp(sandbox);
  PlacedFiles placed(sandbox);
  placed.Write("kestrix.exe", StandardKey());
  placed.Write(input, encrypting ? kPlain : Enciphered());
  script.push_back(WaitForStop());
  script.push_back(Call([&] {
    EXPECT_TRUE(c.outputExists ? sandbox.ReadFile(c.outputName) == kOld
                               : !sandbox.Exists(c.outputName))
        << "the output was published before the stop";
    c.change(sandbox);
  }));
  script.push_back(SendSignal(SIGCONT));
  RunResult result = sandbox.Run(kStrace, StoppedAtWrite(lastWrite, c.program, input),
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
  if (std::string why = StraceUnavailable(); !why.empty())
    GTEST_SKIP() << why;
  const std::string a = SampleString(3000, 1), b = SampleString(3000, 2);
  auto setUp = [&](const Sandbox &sandbox) {
    sandbox.WriteFile("kestrix.exe", StandardKey());
    sandbox.WriteFile("A.cpt", EncipheredForm(StandardKey(), "A.TXT", a));
    sandbox.WriteFile("B.cpt", EncipheredForm(StandardKey(), "B.TXT", b));
  };
  const int lastWrite = LastWriteBeforeNaming(setUp, kDecryptor, "*.cpt", {});
  ASSERT_GT(lastWrite, 0) << "no write came before the output was named";
  Sandbox sandbox;
  setUp(sandbox);
  PlacedFiles placed(sandbox);
  placed.Write("kestrix.exe", StandardKey());
  placed.Write("A.cpt", EncipheredForm(StandardKey(), "A.TXT", a));
  placed.Write("B.cpt", EncipheredForm(StandardKey(), "B.TXT", b));
  RunResult result = sandbox.Run(
      kStrace, StoppedAtWrite(lastWrite, kDecryptor, "*.cpt"),
      RunOptions(Mode::Terminal, {WaitForStop(), Call([&] { sandbox.MakeDirectory("$A.TXT"); }),
                                  SendSignal(SIGCONT)}));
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
  if (std::string why = StraceUnavailable(); !why.empty())
    GTEST_SKIP() << why;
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
  if (std::string why = StraceUnavailable(); !why.empty())
    GTEST_SKIP() << why;
  const bool typedNameExists = GetParam();
  Sandbox sandbox;
  sandbox.WriteFile("kestrix.exe", StandardKey());
  sandbox.WriteFile("R.TXT", kPlain);
  sandbox.WriteFile("R.cpt", kOld);
  if (typedNameExists)
    sandbox.WriteFile("NEW.cpt", kOld);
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
// kill -9 at every call a run makes on its files, placed by the run's own
// count of that call: the name holds nothing new, or the old file byte for
// byte, or the complete output.

// The calls through which a run opens, fills, names and closes its output.
const std::string kOutputCalls = "openat,write,fchmod,ftruncate,fallocate,utimensat,"
                                 "sync_file_range,fsync,fdatasync,fchown,fsetxattr,linkat,"
                                 "rename,renameat,renameat2,unlink,unlinkat,close";

// A few transfers, so that a kill falls before, between and after them.
const size_t kLongSize = 3 * kTransferSize + 6 * kBlockSize + 1234;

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

// Starts the command in the directory without a terminal, its standard input
// the answer, its console and output nowhere.
pid_t Start(const std::string &directory, const std::vector<std::string> &command,
            const std::string &answer) {
  std::vector<char *> argv;
  std::vector<std::string> words = CommandHere(command.front(), command);
  const std::string file = words.front();
  words.erase(words.begin());
  for (std::string &word : words)
    argv.push_back(word.data());
  argv.push_back(nullptr);
  int input[2];
  if (pipe(input) != 0)
    return -1;
  pid_t pid = fork();
  if (pid == 0) {
    setsid();
    dup2(input[0], STDIN_FILENO);
    close(input[0]);
    close(input[1]);
    int null = open("/dev/null", O_WRONLY);
    dup2(null, STDOUT_FILENO);
    dup2(null, STDERR_FILENO);
    if (chdir(directory.c_str()) != 0)
      _exit(127);
    execv(file.c_str(), argv.data());
    _exit(127);
  }
  close(input[0]);
  if (!answer.empty() && write(input[1], answer.data(), answer.size()) < 0)
    ADD_FAILURE() << "cannot send the answer";
  close(input[1]);
  return pid;
}

// ".kestrix-", 16 hexadecimal digits, ".part".
bool IsHiddenOwnName(const std::string &entry) {
  static const std::regex hidden("\\.kestrix-[0-9a-f]{16}\\.part");
  return std::regex_match(entry, hidden);
}

// How often a whole run made each call, from strace's log of it.
std::map<std::string, int> CountCalls(const std::string &log) {
  std::map<std::string, int> counts;
  static const std::regex call("^([a-z0-9_]+)\\(");
  std::istringstream lines(log);
  std::smatch match;
  for (std::string line; std::getline(lines, line);)
    if (std::regex_search(line, match, call))
      ++counts[match[1]];
  return counts;
}

class KilledOutright : public testing::TestWithParam<KillCase> {};

TEST_P(KilledOutright, NeverLeavesAPartUnderTheName) {
  const KillCase &c = GetParam();
  if (std::string why = StraceUnavailable(); !why.empty())
    GTEST_SKIP() << why;
  const bool encrypting = c.program == kEncryptor;
  const std::string plain = SampleString(kLongSize, 8);
  const std::string enciphered = EncipheredForm(StandardKey(), "L.TXT", plain);
  const std::string input = encrypting ? "L.TXT" : "L.cpt";
  const std::string output = encrypting ? "L.cpt" : "$L.TXT";
  const std::string &complete = encrypting ? enciphered : plain;
  const std::string answer = encrypting && c.replacing ? "L.TXT\n" : "";
  auto prepare = [&](const Sandbox &sandbox) {
    sandbox.WriteFile("kestrix.exe", StandardKey());
    sandbox.WriteFile(input, encrypting ? plain : enciphered);
    if (c.replacing)
      sandbox.WriteFile(output, kOld);
  };
  auto runToEnd = [&](const Sandbox &sandbox, const std::vector<std::string> &command) {
    pid_t pid = Start(sandbox.Path(), command, answer);
    int status = 0;
    EXPECT_EQ(waitpid(pid, &status, 0), pid);
    return status;
  };

  // One whole run, traced, tells which calls a run makes and how often.
  std::map<std::string, int> counts;
  {
    Sandbox sandbox;
    prepare(sandbox);
    const std::string log = sandbox.PathOf("../calls.log");
    int status = runToEnd(sandbox, {kStrace, "-qq", "-o", log, "-E", kNoLeakCheck, "-e",
                                    "trace=" + kOutputCalls, c.program, input});
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    ASSERT_TRUE(FileHolds(sandbox, output, complete));
    counts = CountCalls(ReadOutside(log));
    std::filesystem::remove(log);
  }
  ASSERT_GT(counts["write"], 3) << "a traced run wrote fewer times than it has transfers";

  int kills = 0;
  for (const auto &[call, count] : counts) {
    for (int nth = 1; nth <= count; ++nth) {
      SCOPED_TRACE("kill -9 at " + call + " " + std::to_string(nth) + " of " +
                   std::to_string(count));
      Sandbox sandbox;
      prepare(sandbox);
      int status = runToEnd(
          sandbox,
          {kStrace, "-qq", "-o", "/dev/null", "-E", kNoLeakCheck, "-e", "trace=" + call, "-e",
           "inject=" + call + ":signal=SIGKILL:when=" + std::to_string(nth), c.program, input});
      ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL)
          << "the run was not killed at its call";
      ++kills;
      // A complete output that replaces a name holds a hidden name of its own
      // for the instant between its link and the exchange (no call exchanges
      // an unnamed file with another), and the old file holds it from the
      // exchange until it is removed; a kill there leaves that file, whole.
      std::vector<std::string> entries = sandbox.List();
      if (c.replacing) {
        std::erase_if(
            entries,
            [&](const std::string &entry) {
              if (!IsHiddenOwnName(entry))
                return false;
              const std::string held = sandbox.ReadFile(entry);
              return held == complete || held == kOld;
            });
      }
      std::vector<std::string> withOutput{"kestrix.exe", input, output};
      std::vector<std::string> withoutOutput{"kestrix.exe", input};
      std::sort(withOutput.begin(), withOutput.end());
      std::sort(withoutOutput.begin(), withoutOutput.end());
      ASSERT_TRUE(entries == withOutput || entries == withoutOutput)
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
  }
  EXPECT_GT(kills, 0);
}

INSTANTIATE_TEST_SUITE_P(Publication, KilledOutright, testing::ValuesIn(kKillCases),
                         [](const auto &p) { return std::string(p.param.name); });

} // namespace
} // namespace e2e
