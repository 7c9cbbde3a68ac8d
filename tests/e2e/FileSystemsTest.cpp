// The file systems people carry files on: FAT, exFAT and NTFS, as a stick is
// mounted through FUSE or through the kernel's own driver. None has the
// rename flags, FAT and exFAT no hard links, none owners or modes of its own,
// and each refuses some names; every run works there as on ext4: new
// outputs, replaces, the prompt and pattern runs, with nothing of a run's own
// left behind. A name the file system refuses refuses that one match, and the
// run goes on. And a name marked append-only or immutable (on the scratch
// directory, or an ext4 image where that keeps no marks) refuses its match
// with nothing left under a hidden name.
#include "LoopFileSystem.h"
#include "RunSupport.h"

#include <sys/stat.h>

#include <cstdlib>
#include <memory>
#include <regex>
#include <string>
#include <vector>

namespace e2e {
namespace {

struct FileSystemCase {
  Format format;
  Driver driver;
};

std::string CaseName(const testing::TestParamInfo<FileSystemCase> &p) {
  return FormatName(p.param.format) + DriverName(p.param.driver);
}

void PrintTo(const FileSystemCase &c, std::ostream *os) {
  *os << FormatName(c.format) << DriverName(c.driver);
}

const FileSystemCase kCarriedFileSystems[] = {
    {Format::Fat, Driver::Fuse},   {Format::Exfat, Driver::Fuse},   {Format::Ntfs, Driver::Fuse},
    {Format::Fat, Driver::Kernel}, {Format::Exfat, Driver::Kernel}, {Format::Ntfs, Driver::Kernel},
};

// A test's sandbox on a file system of its own, made for the case.
class OnFileSystem : public testing::TestWithParam<FileSystemCase> {
protected:
  void SetUp() override {
    mount_ = std::make_unique<LoopFileSystem>(GetParam().format, GetParam().driver);
    if (!mount_->Unavailable().empty())
      GTEST_SKIP() << mount_->Unavailable();
    sandbox_ = std::make_unique<Sandbox>(mount_->Path());
    sandbox_->WriteFile(kKeyName, StandardKey());
  }
  void TearDown() override {
    sandbox_.reset(); // emptied before the file system goes
    mount_.reset();
  }
  // The sandbox on the case's file system.
  const Sandbox &Box() const { return *sandbox_; }

private:
  std::unique_ptr<LoopFileSystem> mount_;
  std::unique_ptr<Sandbox> sandbox_;
};

// A few blocks, the last one short.
const size_t kSize = 3 * kBlockSize + 1234;

std::string Enciphered(const std::string &foundName, const std::string &plain) {
  return EncipheredForm(StandardKey(), foundName, plain);
}

const std::string kOld = SampleString(300, 98);

// ---------------------------------------------------------------------------
// The main paths.

TEST_P(OnFileSystem, NewOutputsMakeTheRoundTrip) {
  const std::string plain = Box().WriteFileOfSize("R.TXT", kSize, 1);
  RunResult encrypted = Box().Run(kEncryptor, {"R.TXT"}, RunOptions(Mode::NoTerminal));
  EXPECT_TRUE(
      ConsoleShows(encrypted, Mode::NoTerminal, Encrypting("R.TXT") + EncryptorProgress(kSize, 5)));
  EXPECT_TRUE(FileHolds(Box(), "R.cpt", Enciphered("R.TXT", plain)));
  EXPECT_TRUE(DirectoryHoldsNames(Box(), {"R.TXT", "R.cpt", kKeyName}));

  RunResult restored = Box().Run(kDecryptor, {"R.cpt"}, RunOptions(Mode::NoTerminal));
  EXPECT_TRUE(
      ConsoleShows(restored, Mode::NoTerminal, Decrypting("R.cpt") + DecryptorProgress(kSize + 6)));
  EXPECT_TRUE(FileHolds(Box(), "$R.TXT", plain));
  EXPECT_TRUE(DirectoryHoldsNames(Box(), {"$R.TXT", "R.TXT", "R.cpt", kKeyName}));
}

TEST_P(OnFileSystem, RestoreReplacesAnOldFile) {
  const std::string plain = SampleString(kSize, 2);
  Box().WriteFile("R.cpt", Enciphered("R.TXT", plain));
  Box().WriteFile("$R.TXT", kOld);
  RunResult result = Box().Run(kDecryptor, {"R.cpt"}, RunOptions(Mode::NoTerminal));
  EXPECT_TRUE(
      ConsoleShows(result, Mode::NoTerminal, Decrypting("R.cpt") + DecryptorProgress(kSize + 6)));
  EXPECT_TRUE(FileHolds(Box(), "$R.TXT", plain));
  EXPECT_TRUE(DirectoryHoldsNames(Box(), {"$R.TXT", "R.cpt", kKeyName}));
}

// The prompt answered with another existing file's name, then with the
// argument itself (which keeps the default name): each is replaced.
TEST_P(OnFileSystem, PromptReplacesTheNamedFile) {
  const std::string plain = Box().WriteFileOfSize("R.TXT", kSize, 3);
  Box().WriteFile("R.cpt", kOld);
  Box().WriteFile("OLD.BIN", kOld);
  const std::string prompt = PromptFor("R.cpt");
  const std::string console = prompt + Encrypting("R.TXT") + EncryptorProgress(kSize, 5);
  RunResult typed = Box().Run(kEncryptor, {"R.TXT"},
                              RunOptions(Mode::NoTerminal, {WaitFor(prompt), Send("OLD.BIN\n")}));
  EXPECT_TRUE(ConsoleShows(typed, Mode::NoTerminal, console));
  EXPECT_TRUE(FileHolds(Box(), "OLD.BIN", Enciphered("R.TXT", plain)));
  EXPECT_TRUE(FileHolds(Box(), "R.cpt", kOld));

  RunResult argument = Box().Run(kEncryptor, {"R.TXT"},
                                 RunOptions(Mode::NoTerminal, {WaitFor(prompt), Send("R.TXT\n")}));
  EXPECT_TRUE(ConsoleShows(argument, Mode::NoTerminal, console));
  EXPECT_TRUE(FileHolds(Box(), "R.cpt", Enciphered("R.TXT", plain)));
  EXPECT_TRUE(DirectoryHoldsNames(Box(), {"OLD.BIN", "R.TXT", "R.cpt", kKeyName}));
}

// Every match of a pattern, each new, then restored with one of the names
// taken by an old file.
TEST_P(OnFileSystem, PatternRunsVisitEveryMatch) {
  const std::vector<std::string> parts = {"A", "B", "C"};
  std::vector<std::string> plains;
  for (unsigned i = 0; i < 3; ++i)
    plains.push_back(Box().WriteFileOfSize(parts[i] + ".TXT", kSize, 10 + i));
  RunResult encrypted = Box().Run(kEncryptor, {"*.TXT"}, RunOptions(Mode::NoTerminal));
  std::string console;
  for (const char *name : {"A.TXT", "B.TXT", "C.TXT"})
    console += Encrypting(name) + EncryptorProgress(kSize, 5);
  EXPECT_TRUE(ConsoleShows(encrypted, Mode::NoTerminal, console));

  Box().WriteFile("$B.TXT", kOld);
  RunResult restored = Box().Run(kDecryptor, {"*.cpt"}, RunOptions(Mode::NoTerminal));
  console.clear();
  for (const char *name : {"A.cpt", "B.cpt", "C.cpt"})
    console += Decrypting(name) + DecryptorProgress(kSize + 6);
  EXPECT_TRUE(ConsoleShows(restored, Mode::NoTerminal, console));
  for (unsigned i = 0; i < 3; ++i) {
    const std::string &part = parts[i];
    EXPECT_TRUE(FileHolds(Box(), part + ".cpt", Enciphered(part + ".TXT", plains[i])));
    EXPECT_TRUE(FileHolds(Box(), "$" + part + ".TXT", plains[i]));
  }
  EXPECT_TRUE(DirectoryHoldsNames(Box(), {"$A.TXT", "$B.TXT", "$C.TXT", "A.TXT", "A.cpt", "B.TXT",
                                          "B.cpt", "C.TXT", "C.cpt", kKeyName}));
}

INSTANTIATE_TEST_SUITE_P(Carried, OnFileSystem, testing::ValuesIn(kCarriedFileSystems), CaseName);

// ---------------------------------------------------------------------------
// Names these file systems refuse (NTFS mounted with windows_names, as
// desktop Linux mounts a stick): a stored name that cannot be restored
// refuses its match alone; a typed one at the prompt is asked again or
// refused at the publication.

// The console of a pattern run, cut into the part of each match: from its
// "\nDecrypting NAME\n" (or "\nEncrypting") to the next.
std::map<std::string, std::string> PartsByMatch(const std::string &console,
                                                const std::string &verb) {
  std::map<std::string, std::string> parts;
  const std::regex header("\n" + verb + " ([^\n]*)\n");
  std::vector<std::pair<std::string, size_t>> starts;
  for (auto it = std::sregex_iterator(console.begin(), console.end(), header);
       it != std::sregex_iterator(); ++it)
    starts.emplace_back((*it)[1].str(), static_cast<size_t>(it->position()));
  for (size_t i = 0; i < starts.size(); ++i) {
    const size_t end = i + 1 < starts.size() ? starts[i + 1].second : console.size();
    parts[starts[i].first] = console.substr(starts[i].second, end - starts[i].second);
  }
  return parts;
}

class WithRefusedNames : public OnFileSystem {};

// Enciphered where those names are fine (the scratch directory), then
// carried over under names every file system takes: 1.cpt and the last hold
// ordinary names, those between them names the file system refuses (Windows'
// reserved characters everywhere; a trailing blank too on NTFS, where FAT
// may keep it or drop it).
TEST_P(WithRefusedNames, StoredNameItRefusesSkipsThatMatchAlone) {
  std::vector<std::string> stored = {"G1.TXT", "a:b", "what?", "q\"t"};
  if (GetParam().format == Format::Ntfs)
    stored.push_back("tb ");
  stored.push_back("GZ.TXT");
  std::vector<std::string> plains;
  {
    Sandbox scratch;
    scratch.WriteFile(kKeyName, StandardKey());
    for (size_t i = 0; i < stored.size(); ++i) {
      plains.push_back(scratch.WriteFileOfSize(stored[i], kSize, static_cast<unsigned>(20 + i)));
      ASSERT_TRUE(ExitedWith(scratch.Run(kEncryptor, {stored[i]}, RunOptions(Mode::NoTerminal)), 0))
          << stored[i];
      const std::string enciphered = scratch.ReadFile(DefaultOutputName(stored[i]));
      ASSERT_EQ(enciphered, Enciphered(stored[i], plains[i])) << stored[i];
      Box().WriteFile(std::to_string(i + 1) + ".cpt", enciphered);
    }
  }
  RunResult result = Box().Run(kDecryptor, {"*.cpt"}, RunOptions(Mode::NoTerminal));
  ASSERT_TRUE(ExitedWith(result, 0)) << result.stdout_ << Printable(result.stderr_);
  const std::map<std::string, std::string> parts = PartsByMatch(result.stderr_, "Decrypting");
  for (size_t i = 0; i < stored.size(); ++i) {
    const std::string found = std::to_string(i + 1) + ".cpt";
    ASSERT_EQ(parts.count(found), 1u) << found << " was never visited: " << result.stderr_;
    const std::string refusal =
        found + " would be restored under a name this system cannot have.\n";
    const bool unnamable = i != 0 && i + 1 != stored.size();
    EXPECT_EQ(parts.at(found).find(refusal) != std::string::npos, unnamable)
        << Printable(parts.at(found));
  }
  EXPECT_TRUE(FileHolds(Box(), "$G1.TXT", plains.front()));
  EXPECT_TRUE(FileHolds(Box(), "$GZ.TXT", plains.back()));
  std::vector<std::string> names = {"$G1.TXT", "$GZ.TXT", kKeyName};
  for (size_t i = 0; i < stored.size(); ++i)
    names.push_back(std::to_string(i + 1) + ".cpt");
  EXPECT_TRUE(DirectoryHoldsNames(Box(), names));
}

// "q:r" typed at the prompt: "Try again." where the program knows before it
// writes (the second answer then names the output), or the match refused at
// its publication; either way the run goes on to Z.TXT.
TEST_P(WithRefusedNames, TypedNameItRefusesIsAskedAgainOrRefused) {
  const std::string r = Box().WriteFileOfSize("R.TXT", kSize, 4);
  const std::string z = Box().WriteFileOfSize("Z.TXT", kSize, 5);
  Box().WriteFile("R.cpt", kOld);
  RunResult result =
      Box().Run(kEncryptor, {"*.TXT"}, RunOptions(Mode::NoTerminal).InputWaiting("q:r\nS.cpt\n"));
  ASSERT_TRUE(ExitedWith(result, 0)) << result.stdout_ << Printable(result.stderr_);
  const std::string asked = PromptFor("R.cpt");
  const std::string later = Encrypting("Z.TXT") + EncryptorProgress(kSize, 5);
  const std::string askedAgain =
      asked + kTryAgain + Encrypting("R.TXT") + EncryptorProgress(kSize, 5) + later;
  const std::string refused = asked + Encrypting("R.TXT") + EncryptorProgress(kSize, 5) +
                              "\nR.TXT was not encrypted: its output name is one this system "
                              "cannot have.\n" +
                              later;
  const std::string console = WithoutRedraws(result.stderr_);
  EXPECT_TRUE(console == WithoutRedraws(askedAgain) || console == WithoutRedraws(refused))
      << Printable(result.stderr_);
  EXPECT_TRUE(FileHolds(Box(), "R.cpt", kOld));
  EXPECT_TRUE(FileHolds(Box(), "Z.cpt", Enciphered("Z.TXT", z)));
  std::vector<std::string> names = {"R.TXT", "R.cpt", "Z.TXT", "Z.cpt", kKeyName};
  if (Box().Exists("S.cpt")) {
    EXPECT_TRUE(FileHolds(Box(), "S.cpt", Enciphered("R.TXT", r)));
    names.push_back("S.cpt");
  }
  EXPECT_TRUE(DirectoryHoldsNames(Box(), names));
}

INSTANTIATE_TEST_SUITE_P(Carried, WithRefusedNames, testing::ValuesIn(kCarriedFileSystems),
                         CaseName);

// ---------------------------------------------------------------------------
// Append-only and immutable: a directory that takes new entries but gives
// none up, a file that cannot be replaced. The match is refused, nothing of
// it stays under a hidden name (which the search would then hide from every
// later run), and the later matches go on.

struct MarkedCase {
  const char *name;
  const char *marked; // the entry chattr marks: "" the directory
  const char *flag;   // chattr's letter
};

void PrintTo(const MarkedCase &c, std::ostream *os) {
  *os << c.name;
}

const MarkedCase kMarkedCases[] = {
    {"AppendOnlyDirectory", "", "a"},
    {"ImmutableFile", "$a.txt", "i"},
    {"AppendOnlyFile", "$a.txt", "a"},
};

bool Chattr(const std::string &change, const std::string &path) {
  const std::string command = "chattr " + change + " '" + path + "' >/dev/null 2>&1";
  return std::system(command.c_str()) == 0;
}

// Takes the mark off again, so that the sandbox can be emptied.
class Unmark {
public:
  Unmark(std::string path, std::string flag) : path_(std::move(path)), flag_(std::move(flag)) {}
  ~Unmark() { Chattr("-" + flag_, path_); }
  Unmark(const Unmark &) = delete;
  Unmark &operator=(const Unmark &) = delete;

private:
  std::string path_, flag_;
};

class MarkedName : public testing::TestWithParam<MarkedCase> {};

TEST_P(MarkedName, RefusesItsMatchAndLeavesNothingBehind) {
  const MarkedCase &c = GetParam();
  if (geteuid() != 0)
    GTEST_SKIP() << "the tests do not run as root, so they cannot mark files";
  if (std::system("command -v chattr >/dev/null 2>&1") != 0)
    GTEST_SKIP() << "chattr is not installed (package e2fsprogs)";
  // The scratch directory where it keeps the marks, else an ext4 image.
  std::unique_ptr<LoopFileSystem> ext4; // (outlives the sandbox on it)
  std::unique_ptr<Sandbox> owned = std::make_unique<Sandbox>();
  {
    owned->WriteFile("probe", "");
    const bool marks = Chattr("+a", owned->PathOf("probe"));
    Chattr("-a", owned->PathOf("probe"));
    Remove(*owned, "probe");
    if (!marks) {
      owned.reset();
      ext4 = std::make_unique<LoopFileSystem>(Format::Ext4, Driver::Kernel);
      if (!ext4->Unavailable().empty())
        GTEST_SKIP() << "the scratch directory keeps no chattr marks, and " << ext4->Unavailable();
      owned = std::make_unique<Sandbox>(ext4->Path());
    }
  }
  const Sandbox &sandbox = *owned;
  PlacedFiles placed(sandbox);
  placed.Write(kKeyName, StandardKey());
  const std::string a = SampleString(kSize, 30), b = SampleString(kSize, 31);
  placed.Write("a.cpt", Enciphered("a.txt", a));
  placed.Write("b.cpt", Enciphered("b.txt", b));
  placed.Write("$a.txt", kOld);
  const std::string marked = sandbox.PathOf(c.marked);
  ASSERT_TRUE(Chattr("+" + std::string(c.flag), marked));
  RunResult result;
  {
    Unmark unmark(marked, c.flag);
    result = sandbox.Run(kDecryptor, {"*.cpt"}, RunOptions(Mode::NoTerminal));
  }
  ASSERT_TRUE(ExitedWith(result, 0)) << result.stdout_ << Printable(result.stderr_);
  const std::map<std::string, std::string> parts = PartsByMatch(result.stderr_, "Decrypting");
  ASSERT_EQ(parts.count("a.cpt"), 1u) << Printable(result.stderr_);
  EXPECT_NE(parts.at("a.cpt").find("a.cpt was not restored: its output name cannot be replaced.\n"),
            std::string::npos)
      << Printable(result.stderr_);
  ASSERT_EQ(parts.count("b.cpt"), 1u) << Printable(result.stderr_);
  EXPECT_EQ(parts.at("b.cpt"), WithoutRedraws(Decrypting("b.cpt") + DecryptorProgress(kSize + 6)));
  EXPECT_TRUE(FileHolds(sandbox, "$b.txt", b));
  EXPECT_TRUE(DirectoryHoldsNames(sandbox, {"$a.txt", "$b.txt", "a.cpt", "b.cpt", kKeyName}));
  EXPECT_TRUE(placed.Unchanged());
}

INSTANTIATE_TEST_SUITE_P(Chattr, MarkedName, testing::ValuesIn(kMarkedCases),
                         [](const auto &p) { return std::string(p.param.name); });

} // namespace
} // namespace e2e
