// An output is anchored to the file it replaces and to its directory, as
// they were when the name was accepted: what another user swaps in under the
// name for a while lends the output none of its owner or bits, and a
// directory part swapped for a link afterwards never sends the output into
// the link's target. Each change falls at a call of the program's own,
// counted on a traced run of the same script, never at a moment.
#include "RunSupport.h"

#include <signal.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <filesystem>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

namespace e2e {
namespace {

// Where a run stops: the open of its own file (the last open, before the
// output is named, of a file without a name or under a hidden name), and the
// last write before the output is named (the last block's, or a console
// write after it); each counted among the calls of its name, 0 when none.
struct StopPoints {
  int ownFileOpen = 0;
  int lastWrite = 0;
};

const std::string kStopCalls = "openat,write";

StopPoints CountStopPoints(const std::function<void(const Sandbox &)> &setUp, const char *program,
                           const std::string &argument, const std::string &answers) {
  Sandbox sandbox;
  setUp(sandbox);
  const std::string log = sandbox.PathOf("../calls.log");
  sandbox.Run(kStrace,
              {"-qq", "-o", log, "-E", kNoLeakCheck, "-e",
               "trace=" + kStopCalls + "," + kNamingCalls, program, argument},
              RunOptions(Mode::NoTerminal).InputWaiting(answers));
  std::istringstream lines(ReadOutside(log));
  std::filesystem::remove(log);
  static const std::regex ownFile(
      R"(^openat\(.*(O_TMPFILE|\.kestrix-[0-9a-f]{16}\.part.*O_CREAT))");
  StopPoints points;
  int opens = 0, writes = 0;
  for (std::string line; std::getline(lines, line);) {
    if (line.rfind("write(", 0) == 0) {
      points.lastWrite = ++writes;
    } else if (line.rfind("openat(", 0) == 0) {
      ++opens;
      if (std::regex_search(line, ownFile))
        points.ownFileOpen = opens;
    } else if (line.find('(') != std::string::npos && line[0] != '-') {
      return points; // the first naming call
    }
  }
  return {};
}

// The program under strace, stopped by SIGSTOP just after its own file is
// made (the first stop) and, where the point is given, after its last write
// before the naming (the second); with -D strace runs beside it, so that the
// stopped program is the harness's own child.
std::vector<std::string> StoppedAt(const StopPoints &points, const char *program,
                                   const std::string &argument) {
  std::vector<std::string> arguments = {
      "-D", "-qq",
      "-o", "/dev/null",
      "-E", kNoLeakCheck,
      "-e", "trace=" + kStopCalls,
      "-e", "inject=openat:signal=SIGSTOP:when=" + std::to_string(points.ownFileOpen)};
  if (points.lastWrite > 0) {
    arguments.insert(arguments.end(), {"-e", "inject=write:signal=SIGSTOP:when=" +
                                                 std::to_string(points.lastWrite)});
  }
  arguments.insert(arguments.end(), {program, argument});
  return arguments;
}

struct stat Stat(const Sandbox &sandbox, const std::string &name) {
  struct stat st {};
  EXPECT_EQ(lstat(sandbox.PathOf(name).c_str(), &st), 0) << name;
  return st;
}

const std::string kPlain = SampleString(20000, 41);
std::string Enciphered() {
  return EncipheredForm(StandardKey(), "x.TXT", kPlain);
}
const std::string kOld = SampleString(300, 97);
const char *const kTakenMeanwhile =
    "x.TXT was not encrypted: its output name was taken meanwhile.\n";

// ---------------------------------------------------------------------------
// Root replaces a private file of its own: x.bin, the answer at the prompt,
// or the decryptor's $x.TXT. Another user puts a file of theirs, open to
// all, under that name as the run makes its own file, and the real one back
// before the publication: the output never carries that user's owner, bits
// or attributes. It is root's and private, or the match is refused with the old file
// left as it was, or the prompt asks again (the second answer then names the
// output).

struct AcceptedSwapCase {
  const char *name;
  const char *program;
  const char *input;
  const char *accepted; // root's file, which the run replaces
  const char *refusal;
};

void PrintTo(const AcceptedSwapCase &c, std::ostream *os) {
  *os << c.name;
}

const AcceptedSwapCase kAcceptedSwapCases[] = {
    {"EncryptorAnswer", kEncryptor, "x.TXT", "x.bin", kTakenMeanwhile},
    {"DecryptorName", kDecryptor, "x.cpt", "$x.TXT",
     "x.cpt was not restored: its output name was taken meanwhile.\n"},
};

class AcceptedFileSwapped : public testing::TestWithParam<AcceptedSwapCase> {};

TEST_P(AcceptedFileSwapped, LendsTheOutputNoneOfItsProtections) {
  const AcceptedSwapCase &c = GetParam();
  if (std::string why = StraceUnavailable(); !why.empty())
    GTEST_SKIP() << why;
  if (geteuid() != 0)
    GTEST_SKIP() << "the tests do not run as root, so they cannot make another user's file";
  const bool encrypting = c.program == kEncryptor;
  const std::string accepted = c.accepted, real = "x.real";
  const std::string root = "root's own\n", theirs = "another user's\n";
  auto setUp = [&](const Sandbox &sandbox) {
    sandbox.WriteFile(kKeyName, StandardKey());
    sandbox.WriteFile(c.input, encrypting ? kPlain : Enciphered());
    sandbox.SetMode(c.input, 0644);
    if (encrypting)
      sandbox.WriteFile("x.cpt", kOld);
    sandbox.WriteFile(accepted, root);
    sandbox.SetMode(accepted, 0600);
  };
  const std::string answers = encrypting ? "x.bin\nALT.bin\n" : "";
  const StopPoints points = CountStopPoints(setUp, c.program, c.input, answers);
  ASSERT_GT(points.ownFileOpen, 0) << "the traced run made no own file";
  ASSERT_GT(points.lastWrite, 0) << "no write came before the output was named";

  Sandbox sandbox;
  setUp(sandbox);
  bool swapped = false;
  RunResult result = sandbox.Run(
      kStrace, StoppedAt(points, c.program, c.input),
      RunOptions(Mode::NoTerminal,
                 {AtStop(1,
                         [&] {
                           std::filesystem::rename(sandbox.PathOf(accepted), sandbox.PathOf(real));
                           sandbox.WriteFile(accepted, theirs);
                           ASSERT_EQ(lchown(sandbox.PathOf(accepted).c_str(), 1000, 1000), 0);
                           sandbox.SetMode(accepted, 0666);
                           lsetxattr(sandbox.PathOf(accepted).c_str(), "user.note", theirs.data(),
                                     theirs.size(), 0);
                           swapped = true;
                         }),
                  AtStop(2,
                         [&] {
                           if (sandbox.Exists(real))
                             std::filesystem::rename(sandbox.PathOf(real),
                                                     sandbox.PathOf(accepted));
                         })})
          .InputWaiting(answers));
  ASSERT_TRUE(ExitedWith(result, 0)) << result.stdout_ << Printable(result.stderr_);
  ASSERT_TRUE(swapped) << "the run never stopped at its own file";
  if (sandbox.Exists(real)) {
    // Refused before its last write: the real file goes back now.
    std::filesystem::rename(sandbox.PathOf(real), sandbox.PathOf(accepted));
  }
  const std::string output = encrypting ? Enciphered() : kPlain;
  const struct stat st = Stat(sandbox, accepted);
  const std::string held = sandbox.ReadFile(accepted);
  std::vector<std::string> names = {c.input, accepted, kKeyName};
  if (encrypting)
    names.push_back("x.cpt");
  if (held == output) {
    EXPECT_EQ(st.st_uid, 0u);
    EXPECT_EQ(st.st_gid, 0u);
    EXPECT_EQ(st.st_mode & 07777, 0600u) << std::oct << "mode 0" << (st.st_mode & 07777);
    EXPECT_LT(lgetxattr(sandbox.PathOf(accepted).c_str(), "user.note", nullptr, 0), 0)
        << "the output has the other user's attribute";
  } else {
    EXPECT_EQ(held, root) << accepted << " holds neither the output nor root's file";
    const bool refused = result.stderr_.find(c.refusal) != std::string::npos;
    // Asked again: "Try again." at the answer, or the whole prompt once more
    // when the name was found taken at the creation.
    const std::string prompt = "x.cpt already exists.";
    const size_t first = result.stderr_.find(prompt);
    const bool askedAgain =
        encrypting && (result.stderr_.find(kTryAgain) != std::string::npos ||
                       (first != std::string::npos &&
                        result.stderr_.find(prompt, first + 1) != std::string::npos));
    EXPECT_TRUE(refused || askedAgain) << Printable(result.stderr_);
    if (askedAgain) {
      EXPECT_TRUE(FileHolds(sandbox, "ALT.bin", output));
      names.push_back("ALT.bin");
    }
  }
  EXPECT_TRUE(DirectoryHoldsNames(sandbox, names));
  if (encrypting) {
    // An assertion ends in an else of its own: the braces keep it apart.
    EXPECT_TRUE(FileHolds(sandbox, "x.cpt", kOld));
  }
}

INSTANTIATE_TEST_SUITE_P(Publication, AcceptedFileSwapped, testing::ValuesIn(kAcceptedSwapCases),
                         [](const auto &p) { return std::string(p.param.name); });

// ---------------------------------------------------------------------------
// The answer is sub/x.cpt. As the run makes its own file, sub is renamed away
// and a link to another directory takes its name: nothing appears in that
// directory; the output lands in the directory the answer named (now
// sub.old), or the match is refused.

struct DirectorySwapCase {
  const char *name;
  bool replacing; // an old sub/x.cpt, and a file of the link's target under that name
};

void PrintTo(const DirectorySwapCase &c, std::ostream *os) {
  *os << c.name;
}

const DirectorySwapCase kDirectorySwapCases[] = {{"NewName", false}, {"Replace", true}};

class DirectorySwappedForLink : public testing::TestWithParam<DirectorySwapCase> {};

TEST_P(DirectorySwappedForLink, NeverSendsTheOutputThere) {
  const DirectorySwapCase &c = GetParam();
  if (std::string why = StraceUnavailable(); !why.empty())
    GTEST_SKIP() << why;
  const std::string victim = "a file of the link's target\n";
  auto setUp = [&](const Sandbox &sandbox) {
    sandbox.WriteFile(kKeyName, StandardKey());
    sandbox.WriteFile("x.TXT", kPlain);
    sandbox.WriteFile("x.cpt", kOld);
    sandbox.MakeDirectory("sub");
    sandbox.MakeDirectory("other");
    if (c.replacing) {
      sandbox.WriteFile("sub/x.cpt", kOld);
      sandbox.WriteFile("other/x.cpt", victim);
    }
  };
  const std::string answers = "sub/x.cpt\n";
  const StopPoints points = CountStopPoints(setUp, kEncryptor, "x.TXT", answers);
  ASSERT_GT(points.ownFileOpen, 0) << "the traced run made no own file";

  Sandbox sandbox;
  setUp(sandbox);
  bool swapped = false;
  RunResult result = sandbox.Run(
      kStrace, StoppedAt({points.ownFileOpen, 0}, kEncryptor, "x.TXT"),
      RunOptions(Mode::NoTerminal, {AtStop(1,
                                           [&] {
                                             std::filesystem::rename(sandbox.PathOf("sub"),
                                                                     sandbox.PathOf("sub.old"));
                                             sandbox.MakeSymlink("other", "sub");
                                             swapped = true;
                                           })})
          .InputWaiting(answers));
  ASSERT_TRUE(ExitedWith(result, 0)) << result.stdout_ << Printable(result.stderr_);
  ASSERT_TRUE(swapped) << "the run never stopped at its own file";
  if (c.replacing) {
    EXPECT_TRUE(DirectoryHoldsNames(sandbox, {"x.cpt"}, "other"));
    EXPECT_TRUE(FileHolds(sandbox, "other/x.cpt", victim));
  } else {
    EXPECT_TRUE(DirectoryHoldsNames(sandbox, {}, "other"));
  }
  const bool refused = result.stderr_.find("x.TXT was not encrypted: ") != std::string::npos;
  if (refused) {
    EXPECT_TRUE(DirectoryHoldsNames(
        sandbox, c.replacing ? std::vector<std::string>{"x.cpt"} : std::vector<std::string>{},
        "sub.old"));
  } else {
    EXPECT_TRUE(FileHolds(sandbox, "sub.old/x.cpt", Enciphered())) << Printable(result.stderr_);
    EXPECT_TRUE(DirectoryHoldsNames(sandbox, {"x.cpt"}, "sub.old"));
  }
  EXPECT_TRUE(
      DirectoryHoldsNames(sandbox, {"other", "sub", "sub.old", "x.TXT", "x.cpt", kKeyName}));
  EXPECT_TRUE(FileHolds(sandbox, "x.cpt", kOld));
}

INSTANTIATE_TEST_SUITE_P(Publication, DirectorySwappedForLink,
                         testing::ValuesIn(kDirectorySwapCases),
                         [](const auto &p) { return std::string(p.param.name); });

} // namespace
} // namespace e2e
