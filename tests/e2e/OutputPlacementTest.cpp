// Outputs go only where the user meant: never through a link, never into a
// device, FIFO or directory, never into a file another run has just made, and
// with no more permission than the data had. A default name too long for the
// directory skips its match alone.
#include "RunSupport.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <thread>
#include <vector>

namespace e2e {
namespace {

const std::string kNotRegularOutput =
    " would be restored over something that is not a regular file.\n";
const std::string kTakenMeanwhile = " was not encrypted: its output name was taken meanwhile.\n";

// ---------------------------------------------------------------------------
// The decryptor's "$" name taken by an entry that is no regular file: the
// match is skipped with one line and the run goes on.

struct TakenRestoreCase {
  const char *name;
  bool (*place)(const Sandbox &); // makes "$X.TXT"; false when this system forbids it
};

void PrintTo(const TakenRestoreCase &c, std::ostream *os) {
  *os << c.name;
}

const TakenRestoreCase kTakenRestoreCases[] = {
    {"LinkToFileElsewhere",
     [](const Sandbox &sandbox) {
       sandbox.MakeSymlink("elsewhere/victim", "$X.TXT");
       return true;
     }},
    {"DanglingLink",
     [](const Sandbox &sandbox) {
       sandbox.MakeSymlink("elsewhere/o.TXT", "$X.TXT");
       return true;
     }},
    {"LinkToDevice",
     [](const Sandbox &sandbox) {
       sandbox.MakeSymlink("/dev/full", "$X.TXT");
       return true;
     }},
    {"Fifo",
     [](const Sandbox &sandbox) {
       MakeFifo(sandbox, "$X.TXT");
       return true;
     }},
    {"Directory",
     [](const Sandbox &sandbox) {
       sandbox.MakeDirectory("$X.TXT");
       return true;
     }},
    {"DeviceNode", [](const Sandbox &sandbox) { return MakeNullDevice(sandbox, "$X.TXT"); }},
};

class TakenRestoreName : public testing::TestWithParam<TakenRestoreCase> {};

TEST_P(TakenRestoreName, SkipsTheMatchAndCreatesNothing) {
  const TakenRestoreCase &c = GetParam();
  Sandbox sandbox;
  PlacedFiles placed(sandbox);
  placed.Write("kestrix.exe", StandardKey());
  sandbox.MakeDirectory("elsewhere");
  placed.Write("elsewhere/victim", SampleString(300, 5));
  placed.Write("X.cpt", EncipheredForm(StandardKey(), "X.TXT", SampleString(70000, 1)));
  const std::string y = SampleString(300, 2);
  placed.Write("Y.cpt", EncipheredForm(StandardKey(), "Y.TXT", y));
  if (!c.place(sandbox))
    GTEST_SKIP() << "this system forbids making the entry";
  RunResult result = sandbox.Run(kDecryptor, {"*.cpt"}, RunOptions(Mode::TerminalStdoutPiped));
  EXPECT_TRUE(ConsoleShows(result, Mode::TerminalStdoutPiped,
                           "\nDecrypting X.cpt\nX.cpt" + kNotRegularOutput +
                               "\nDecrypting Y.cpt\n" + DecryptorProgress(306)));
  EXPECT_TRUE(FileHolds(sandbox, "$Y.TXT", y));
  EXPECT_TRUE(DirectoryHoldsNames(
      sandbox, {"$X.TXT", "$Y.TXT", "X.cpt", "Y.cpt", "elsewhere", "kestrix.exe"}));
  EXPECT_TRUE(DirectoryHoldsNames(sandbox, {"victim"}, "elsewhere"));
  EXPECT_TRUE(placed.Unchanged());
}

INSTANTIATE_TEST_SUITE_P(Outputs, TakenRestoreName, testing::ValuesIn(kTakenRestoreCases),
                         [](const auto &p) { return std::string(p.param.name); });

// ---------------------------------------------------------------------------
// FIFOs at the encryptor's prompt, as the default name and as a typed one:
// refused, where writing would hang or lose the data.

TEST(FifoAtPrompt, IsNeverTakenAsTheOutput) {
  Sandbox sandbox;
  PlacedFiles placed(sandbox);
  placed.Write("kestrix.exe", StandardKey());
  const std::string plain = placed.Write("R.TXT", SampleString(70000, 3));
  MakeFifo(sandbox, "R.cpt");
  MakeFifo(sandbox, "PIPE");
  const std::string prompt = PromptFor("R.cpt");
  RunResult result = sandbox.Run(
      kEncryptor, {"R.TXT"},
      RunOptions(Mode::NoTerminal,
                 {WaitFor(prompt), Send("R.TXT\n"), WaitFor(kTryAgain), Send("R.cpt\n"),
                  WaitFor(kTryAgain), Send("PIPE\n"), WaitFor(kTryAgain), Send("NEW.cpt\n")}));
  EXPECT_TRUE(ConsoleShows(result, Mode::NoTerminal,
                           prompt + kTryAgain + kTryAgain + kTryAgain + "\nEncrypting R.TXT\n" +
                               EncryptorProgress(70000, 5)));
  EXPECT_TRUE(FileHolds(sandbox, "NEW.cpt", EncipheredForm(StandardKey(), "R.TXT", plain)));
  EXPECT_TRUE(DirectoryHoldsNames(sandbox, {"NEW.cpt", "PIPE", "R.TXT", "R.cpt", "kestrix.exe"}));
  EXPECT_TRUE(placed.Unchanged());
}

// A read-only default output now brings the prompt up like any taken name,
// and the argument cannot keep a name the user may not write.
TEST(ReadOnlyDefaultAtPrompt, ArgumentIsRefused) {
  if (std::string why = UnprivilegedUnavailable(); !why.empty())
    GTEST_SKIP() << why;
  Sandbox sandbox;
  PlacedFiles placed(sandbox);
  placed.Write("kestrix.exe", StandardKey());
  const std::string plain = placed.Write("X.TXT", SampleString(20000, 5));
  placed.Write("X.cpt", SampleString(300, 99));
  sandbox.SetMode("X.cpt", 0444);
  const std::string prompt = PromptFor("X.cpt");
  RunResult result =
      sandbox.Run(kEncryptor, {"X.TXT"},
                  RunOptions(Mode::NoTerminal, {WaitFor(prompt), Send("X.TXT\n"),
                                                WaitFor(kTryAgain), Send("NEW.cpt\n")})
                      .AsNobody());
  EXPECT_TRUE(
      ConsoleShows(result, Mode::NoTerminal,
                   prompt + kTryAgain + "\nEncrypting X.TXT\n" + EncryptorProgress(20000, 5)));
  EXPECT_TRUE(FileHolds(sandbox, "NEW.cpt", EncipheredForm(StandardKey(), "X.TXT", plain)));
  EXPECT_TRUE(DirectoryHoldsNames(sandbox, {"NEW.cpt", "X.TXT", "X.cpt", "kestrix.exe"}));
  EXPECT_TRUE(placed.Unchanged());
}

// ---------------------------------------------------------------------------
// Two encryptors started at once on R.TXT and R.DOC in one directory: R.cpt
// is the whole output of one of them. The other either found it taken and
// asked (its answer, waiting on its standard input, names its own output), or
// found the name taken only when its own output was complete, and refused its
// match without touching R.cpt.

TEST(ConcurrentRuns, EachOutputIsWrittenByOneRunAlone) {
  const std::string key = StandardKey();
  const std::string txt = SampleString(1000000, 1), doc = SampleString(1000000, 2);
  const std::string txtEnciphered = EncipheredForm(key, "R.TXT", txt);
  const std::string docEnciphered = EncipheredForm(key, "R.DOC", doc);
  for (int trials = 0; trials < 10; ++trials) {
    SCOPED_TRACE("trial " + std::to_string(trials + 1));
    Sandbox sandbox;
    sandbox.WriteFile("kestrix.exe", key);
    sandbox.WriteFile("R.TXT", txt);
    sandbox.WriteFile("R.DOC", doc);
    RunResult txtRun, docRun;
    std::thread other([&] {
      docRun =
          sandbox.Run(kEncryptor, {"R.DOC"}, RunOptions(Mode::NoTerminal).InputWaiting("D.cpt\n"));
    });
    txtRun =
        sandbox.Run(kEncryptor, {"R.TXT"}, RunOptions(Mode::NoTerminal).InputWaiting("T.cpt\n"));
    other.join();
    ASSERT_TRUE(ExitedWith(txtRun, 0));
    ASSERT_TRUE(ExitedWith(docRun, 0));
    const bool txtWon = sandbox.ReadFile("R.cpt") == txtEnciphered;
    ASSERT_TRUE(txtWon || FileHolds(sandbox, "R.cpt", docEnciphered));
    const RunResult &lost = txtWon ? docRun : txtRun;
    const std::string lostName = txtWon ? "R.DOC" : "R.TXT";
    const std::string lostOutput = txtWon ? "D.cpt" : "T.cpt";
    if (lost.stderr_.find(PromptFor("R.cpt")) != std::string::npos) {
      ASSERT_TRUE(FileHolds(sandbox, lostOutput, txtWon ? docEnciphered : txtEnciphered));
      ASSERT_TRUE(
          DirectoryHoldsNames(sandbox, {"R.DOC", "R.TXT", "R.cpt", lostOutput, "kestrix.exe"}));
    } else {
      EXPECT_NE(lost.stderr_.find("\n" + lostName + kTakenMeanwhile), std::string::npos)
          << Printable(lost.stderr_);
      ASSERT_TRUE(DirectoryHoldsNames(sandbox, {"R.DOC", "R.TXT", "R.cpt", "kestrix.exe"}));
    }
  }
}

// ---------------------------------------------------------------------------
// Permission bits and times travel with the data. The umask is the test's own
// for the case, so that what it takes away is known.

struct ModeCase {
  const char *name;
  const char *program;
  unsigned inputMode;
  int existingMode; // of an output already there, which the run replaces; -1: none
  unsigned umaskBits;
  unsigned outputMode;
};

void PrintTo(const ModeCase &c, std::ostream *os) {
  *os << c.name;
}

const ModeCase kModeCases[] = {
    {"EncryptorNewOutputOfPrivateFile", kEncryptor, 0600, -1, 022, 0600},
    {"EncryptorNewOutputUmaskApplies", kEncryptor, 0666, -1, 027, 0640},
    {"EncryptorNewOutputOfReadOnlyFile", kEncryptor, 0440, -1, 022, 0440},
    {"EncryptorReplacedOutputLosesBits", kEncryptor, 0600, 0666, 022, 0600},
    {"EncryptorReplacedOutputGainsNone", kEncryptor, 0666, 0640, 0, 0640},
    {"DecryptorNewOutputOfPrivateFile", kDecryptor, 0600, -1, 022, 0600},
    {"DecryptorReplacedOutputLosesBits", kDecryptor, 0640, 0644, 022, 0640},
};

constexpr struct timespec kOldTime = {978352496, 123456789}; // 2001-01-01, with nanoseconds

class OutputModeAndTime : public testing::TestWithParam<ModeCase> {};

TEST_P(OutputModeAndTime, FollowTheInput) {
  const ModeCase &c = GetParam();
  const bool encrypting = c.program == kEncryptor;
  Sandbox sandbox;
  sandbox.WriteFile("kestrix.exe", StandardKey());
  const std::string plain = SampleString(20000, 7);
  const std::string input = encrypting ? "R.TXT" : "R.cpt";
  const std::string output = encrypting ? "R.cpt" : "$R.TXT";
  sandbox.WriteFile(input, encrypting ? plain : EncipheredForm(StandardKey(), "R.TXT", plain));
  sandbox.SetMode(input, c.inputMode);
  const struct timespec times[2] = {kOldTime, kOldTime};
  ASSERT_EQ(utimensat(AT_FDCWD, sandbox.PathOf(input).c_str(), times, 0), 0);
  std::vector<Action> script;
  if (c.existingMode >= 0) {
    sandbox.WriteFile(output, SampleString(300, 99));
    sandbox.SetMode(output, static_cast<unsigned>(c.existingMode));
    if (encrypting)
      script = {WaitFor(PromptFor("R.cpt")), Send("R.TXT\n")};
  }
  const mode_t before = umask(c.umaskBits);
  RunResult result = sandbox.Run(c.program, {input}, RunOptions(Mode::NoTerminal, script));
  umask(before);
  ASSERT_TRUE(ExitedWith(result, 0));
  EXPECT_TRUE(FileHolds(sandbox, output,
                        encrypting ? EncipheredForm(StandardKey(), "R.TXT", plain) : plain));
  struct stat st {};
  ASSERT_EQ(lstat(sandbox.PathOf(output).c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, c.outputMode) << std::oct << "mode 0" << (st.st_mode & 07777);
  EXPECT_EQ(st.st_mtim.tv_sec, kOldTime.tv_sec);
  EXPECT_EQ(st.st_mtim.tv_nsec, kOldTime.tv_nsec);
}

INSTANTIATE_TEST_SUITE_P(Outputs, OutputModeAndTime, testing::ValuesIn(kModeCases),
                         [](const auto &p) { return std::string(p.param.name); });

// Standard output keeps its own mode and time.
TEST(StandardOutputAsOutput, KeepsItsModeAndTime) {
  Sandbox sandbox;
  sandbox.WriteFile("kestrix.exe", StandardKey());
  const std::string plain = SampleString(20000, 7);
  sandbox.WriteFile("R.TXT", plain);
  sandbox.SetMode("R.TXT", 0600);
  const struct timespec times[2] = {kOldTime, kOldTime};
  ASSERT_EQ(utimensat(AT_FDCWD, sandbox.PathOf("R.TXT").c_str(), times, 0), 0);
  sandbox.WriteFile("R.cpt", SampleString(300, 99));
  sandbox.WriteFile("out.bin", "");
  sandbox.SetMode("out.bin", 0664);
  RunResult result =
      sandbox.Run(kEncryptor, {"R.TXT"},
                  RunOptions(Mode::TerminalStdoutPiped,
                             {WaitFor(OnScreen(PromptFor("R.cpt"))), WaitForRawInput(), Send("\r")})
                      .StdoutTo("out.bin"));
  ASSERT_TRUE(ExitedWith(result, 0));
  EXPECT_TRUE(FileHolds(sandbox, "out.bin", EncipheredForm(StandardKey(), "R.TXT", plain)));
  struct stat st {};
  ASSERT_EQ(stat(sandbox.PathOf("out.bin").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0664u);
  EXPECT_NE(st.st_mtim.tv_sec, kOldTime.tv_sec);
}

// A round trip gives the restored file the plain file's time.
TEST(RoundTripTime, RestoredFileHasThePlainFilesTime) {
  Sandbox sandbox;
  sandbox.WriteFile("kestrix.exe", StandardKey());
  const std::string plain = SampleString(40000, 8);
  sandbox.WriteFile("R.TXT", plain);
  const struct timespec times[2] = {kOldTime, kOldTime};
  ASSERT_EQ(utimensat(AT_FDCWD, sandbox.PathOf("R.TXT").c_str(), times, 0), 0);
  ASSERT_TRUE(ExitedWith(sandbox.Run(kEncryptor, {"R.TXT"}, RunOptions(Mode::NoTerminal)), 0));
  ASSERT_TRUE(ExitedWith(sandbox.Run(kDecryptor, {"R.cpt"}, RunOptions(Mode::NoTerminal)), 0));
  EXPECT_TRUE(FileHolds(sandbox, "$R.TXT", plain));
  struct stat st {};
  ASSERT_EQ(stat(sandbox.PathOf("$R.TXT").c_str(), &st), 0);
  EXPECT_EQ(st.st_mtim.tv_sec, kOldTime.tv_sec);
  EXPECT_EQ(st.st_mtim.tv_nsec, kOldTime.tv_nsec);
}

// ---------------------------------------------------------------------------
// A found name whose default output name ("name part" + ".cpt") is longer
// than the directory allows: that match alone is skipped.

class LongDefaultName : public testing::TestWithParam<std::string> {};

TEST_P(LongDefaultName, SkipsThatMatchAndGoesOn) {
  Sandbox sandbox;
  if (pathconf(sandbox.Path().c_str(), _PC_NAME_MAX) != 255)
    GTEST_SKIP() << "names here are not limited to 255 bytes";
  const std::string &longName = GetParam();
  PlacedFiles placed(sandbox);
  placed.Write("kestrix.exe", StandardKey());
  const std::string first = placed.Write("xA.TXT", SampleString(300, 1));
  placed.Write(longName, SampleString(300, 2));
  const std::string last = placed.Write("xz.TXT", SampleString(300, 3));
  RunResult result = sandbox.Run(kEncryptor, {"x*"}, RunOptions(Mode::TerminalStdoutPiped));
  EXPECT_TRUE(ConsoleShows(result, Mode::TerminalStdoutPiped,
                           "\nEncrypting xA.TXT\n" + EncryptorProgress(300, 6) + longName +
                               " has a name too long for its .cpt file; it is not encrypted.\n" +
                               "\nEncrypting xz.TXT\n" + EncryptorProgress(300, 6)));
  EXPECT_TRUE(FileHolds(sandbox, "xA.cpt", EncipheredForm(StandardKey(), "xA.TXT", first)));
  EXPECT_TRUE(FileHolds(sandbox, "xz.cpt", EncipheredForm(StandardKey(), "xz.TXT", last)));
  std::vector<std::string> names = placed.Names();
  names.insert(names.end(), {"xA.cpt", "xz.cpt"});
  EXPECT_TRUE(DirectoryHoldsNames(sandbox, names));
  EXPECT_TRUE(placed.Unchanged());
}

INSTANTIATE_TEST_SUITE_P(Outputs, LongDefaultName,
                         testing::Values(std::string(252, 'x'), std::string(253, 'x'),
                                         std::string(252, 'x') + ".T"),
                         [](const auto &p) { return std::to_string(p.param.size()) + "Bytes"; });

} // namespace
} // namespace e2e
