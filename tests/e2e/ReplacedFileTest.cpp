// What a replace keeps, and what it never takes. A replacing output is never
// more accessible than the file it replaces (no set-user-ID, set-group-ID or
// sticky bit; the owner, the group, the access ACL and the user. attributes
// where they can be kept, the bits of a class that cannot be kept cleared); a
// name that the system will not let this user replace refuses that match
// alone; a restored file is known by its own identity, whatever inode numbers
// other runs' files reuse; and without /proc the hidden name is trusted only
// while it holds the run's own file.
#include "RunSupport.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <optional>
#include <regex>
#include <string>
#include <vector>

namespace e2e {
namespace {

const char *const kSetpriv = "/usr/bin/setpriv";

// The runs as other users need root to set them up and setpriv to become them.
std::string OtherUsersUnavailable() {
  if (geteuid() != 0)
    return "the tests do not run as root, so they cannot run as other users";
  if (access(kSetpriv, X_OK) != 0)
    return "setpriv is not installed";
  return "";
}

struct User {
  unsigned uid;
  unsigned gid;
  std::string groups; // setpriv's --groups list; empty: none
};

// The program as the user; root runs it as it is.
std::pair<std::string, std::vector<std::string>>
As(const std::optional<User> &user, const char *program, std::vector<std::string> arguments) {
  if (!user)
    return {program, arguments};
  std::vector<std::string> all = {"--reuid=" + std::to_string(user->uid),
                                  "--regid=" + std::to_string(user->gid)};
  all.push_back(user->groups.empty() ? "--clear-groups" : "--groups=" + user->groups);
  all.push_back("--");
  all.push_back(program);
  all.insert(all.end(), arguments.begin(), arguments.end());
  return {kSetpriv, all};
}

// The sandbox open to every user, as a shared directory is.
void OpenToAll(const Sandbox &sandbox, unsigned mode = 0777) {
  chmod(std::filesystem::path(sandbox.Path()).parent_path().c_str(), 0755);
  sandbox.SetMode("", mode);
}

void Own(const Sandbox &sandbox, const std::string &name, unsigned uid, unsigned gid,
         unsigned mode) {
  ASSERT_EQ(lchown(sandbox.PathOf(name).c_str(), uid, gid), 0) << name;
  ASSERT_EQ(chmod(sandbox.PathOf(name).c_str(), mode), 0)
      << name; // after chown, which clears setuid
}

struct stat Stat(const Sandbox &sandbox, const std::string &name) {
  struct stat st {};
  EXPECT_EQ(lstat(sandbox.PathOf(name).c_str(), &st), 0) << name;
  return st;
}

const std::string kPlain = SampleString(20000, 21);
const std::string kOld = SampleString(300, 98);

// The files of one replace: the key, the input and the old file under the
// output's name, which every user may read.
struct ReplaceSetUp {
  std::string input, output;
  std::vector<std::string> script;
};

ReplaceSetUp LayOut(const Sandbox &sandbox, const char *program, unsigned inputMode = 0777) {
  const bool encrypting = program == kEncryptor;
  ReplaceSetUp setUp{encrypting ? "R.TXT" : "R.cpt", encrypting ? "R.cpt" : "$R.TXT", {}};
  sandbox.WriteFile("kestrix.exe", StandardKey());
  sandbox.WriteFile(setUp.input,
                    encrypting ? kPlain : EncipheredForm(StandardKey(), "R.TXT", kPlain));
  sandbox.SetMode("kestrix.exe", 0644);
  // The input's bits are the most a replaced file keeps: all (by default), so
  // that the old file's decide.
  sandbox.SetMode(setUp.input, inputMode);
  sandbox.WriteFile(setUp.output, kOld);
  return setUp;
}

RunResult RunReplace(const Sandbox &sandbox, const char *program, const ReplaceSetUp &setUp,
                     const std::optional<User> &user) {
  const bool encrypting = program == kEncryptor;
  std::vector<Action> script;
  if (encrypting) {
    // The argument itself keeps the default name, which is replaced.
    script = {WaitFor(PromptFor("R.cpt")), Send("R.TXT\n")};
  }
  auto [executable, arguments] = As(user, program, {setUp.input});
  return sandbox.Run(executable, arguments, RunOptions(Mode::NoTerminal, script));
}

std::string Restored(const char *program) {
  return program == kEncryptor ? EncipheredForm(StandardKey(), "R.TXT", kPlain) : kPlain;
}

// ---------------------------------------------------------------------------
// Owner, group and bits.

struct OwnerCase {
  const char *name;
  const char *program;
  std::optional<User> runner; // none: root
  unsigned oldUid, oldGid, oldMode;
  unsigned uid, gid, mode; // the replaced file's, afterwards
  unsigned inputMode;      // the input's bits
};

void PrintTo(const OwnerCase &c, std::ostream *os) {
  *os << c.name;
}

const OwnerCase kOwnerCases[] = {
    // Root keeps the user's file the user's, and never makes it set-user-ID
    // root: the special bits go.
    {"RootKeepsOwnerDropsSetuid", kDecryptor, std::nullopt, 1000, 1000, 04755, 1000, 1000, 0755,
     0777},
    {"RootKeepsOwnerDropsSetuidEncrypting", kEncryptor, std::nullopt, 1000, 1000, 04755, 1000, 1000,
     0755, 0777},
    {"RootDropsSetgidAndSticky", kDecryptor, std::nullopt, 1000, 1001, 03775, 1000, 1001, 0775,
     0777},
    // Nor when the input carries them too: the input's bits narrow the old
    // file's, and never bring a special bit back.
    {"RootDropsSetuidOfInputAndOldFile", kDecryptor, std::nullopt, 1000, 1000, 04755, 1000, 1000,
     0755, 07777},
    {"RootDropsSetuidOfInputAndOldFileEncrypting", kEncryptor, std::nullopt, 1000, 1000, 06775,
     1000, 1000, 0775, 07777},
    // A user keeps a group they are a member of.
    {"UserKeepsAGroupOfTheirs", kDecryptor, User{1000, 100, "1000"}, 1000, 1000, 0640, 1000, 1000,
     0640, 0777},
    // A group the user cannot give: the new group gets nothing.
    {"UserOutsideTheGroupClearsGroupBits", kDecryptor, User{1000, 100, ""}, 1000, 1000, 0664, 1000,
     100, 0604, 0777},
    // Another user's file, writable through the group: the owner cannot be
    // kept, so the owner's bits go.
    {"UserNotTheOwnerClearsOwnerBits", kDecryptor, User{1000, 1000, "1000"}, 1001, 1000, 0664, 1000,
     1000, 0064, 0777},
};

class ReplacedOwnerAndBits : public testing::TestWithParam<OwnerCase> {};

TEST_P(ReplacedOwnerAndBits, NeverWidenAccess) {
  const OwnerCase &c = GetParam();
  if (std::string why = OtherUsersUnavailable(); !why.empty())
    GTEST_SKIP() << why;
  Sandbox sandbox;
  OpenToAll(sandbox);
  const ReplaceSetUp setUp = LayOut(sandbox, c.program, c.inputMode);
  Own(sandbox, setUp.output, c.oldUid, c.oldGid, c.oldMode);
  RunResult result = RunReplace(sandbox, c.program, setUp, c.runner);
  ASSERT_TRUE(ExitedWith(result, 0)) << result.stderr_;
  EXPECT_TRUE(FileHolds(sandbox, setUp.output, Restored(c.program)));
  const struct stat st = Stat(sandbox, setUp.output);
  EXPECT_EQ(st.st_mode & 07777, c.mode) << std::oct << "mode 0" << (st.st_mode & 07777);
  EXPECT_EQ(st.st_uid, c.uid);
  EXPECT_EQ(st.st_gid, c.gid);
  EXPECT_TRUE(DirectoryHoldsNames(sandbox, {"kestrix.exe", setUp.input, setUp.output}));
}

INSTANTIATE_TEST_SUITE_P(Replace, ReplacedOwnerAndBits, testing::ValuesIn(kOwnerCases),
                         [](const auto &p) { return std::string(p.param.name); });

// ---------------------------------------------------------------------------
// The access ACL and the user. attributes.

const char *const kAclName = "system.posix_acl_access";

std::optional<std::string> Attribute(const Sandbox &sandbox, const std::string &name,
                                     const char *attribute) {
  char value[4096];
  ssize_t size = lgetxattr(sandbox.PathOf(name).c_str(), attribute, value, sizeof value);
  if (size < 0)
    return std::nullopt;
  return std::string(value, static_cast<size_t>(size));
}

// Empty when setfacl works on the sandbox's file system.
std::string AclsUnavailable(const Sandbox &sandbox) {
  if (std::system("command -v setfacl >/dev/null 2>&1") != 0)
    return "setfacl is not installed (package acl)";
  sandbox.WriteFile("probe", "");
  const std::string command = "setfacl -m u:1001:r '" + sandbox.PathOf("probe") + "' 2>/dev/null";
  const bool works = std::system(command.c_str()) == 0;
  Remove(sandbox, "probe");
  return works ? "" : "this file system keeps no ACLs";
}

bool SetFacl(const Sandbox &sandbox, const std::string &options, const std::string &name) {
  const std::string command = "setfacl " + options + " '" + sandbox.PathOf(name) + "'";
  return std::system(command.c_str()) == 0;
}

class ReplacedAcl : public testing::TestWithParam<const char *> {};

// The old file's ACL gave the owning group nothing and one other user read
// access; the replaced file has that ACL, byte for byte, and the attribute.
TEST_P(ReplacedAcl, AndAttributesAreKept) {
  const char *program = GetParam();
  Sandbox sandbox;
  if (std::string why = AclsUnavailable(sandbox); !why.empty())
    GTEST_SKIP() << why;
  const ReplaceSetUp setUp = LayOut(sandbox, program);
  sandbox.SetMode(setUp.output, 0640);
  ASSERT_TRUE(SetFacl(sandbox, "-m u:1001:r,g::-,m::r,o::-", setUp.output));
  const std::string note = "kept with the file";
  if (lsetxattr(sandbox.PathOf(setUp.output).c_str(), "user.note", note.data(), note.size(), 0) !=
      0)
    GTEST_SKIP() << "this file system keeps no user. attributes";
  const std::optional<std::string> acl = Attribute(sandbox, setUp.output, kAclName);
  ASSERT_TRUE(acl.has_value());
  ASSERT_TRUE(ExitedWith(RunReplace(sandbox, program, setUp, std::nullopt), 0));
  EXPECT_TRUE(FileHolds(sandbox, setUp.output, Restored(program)));
  EXPECT_EQ(Attribute(sandbox, setUp.output, kAclName), acl);
  EXPECT_EQ(Attribute(sandbox, setUp.output, "user.note"), note);
  EXPECT_EQ(Stat(sandbox, setUp.output).st_mode & 07777, 0640u);
}

// A directory's default ACL, which the own file takes as it is made, adds no
// reader that the old file did not have.
TEST_P(ReplacedAcl, OfTheDirectoryAddsNoReader) {
  const char *program = GetParam();
  Sandbox sandbox;
  if (std::string why = AclsUnavailable(sandbox); !why.empty())
    GTEST_SKIP() << why;
  const ReplaceSetUp setUp = LayOut(sandbox, program);
  sandbox.SetMode(setUp.output, 0640);
  ASSERT_TRUE(SetFacl(sandbox, "-d -m u:1001:rw", ""));
  ASSERT_FALSE(Attribute(sandbox, setUp.output, kAclName).has_value());
  ASSERT_TRUE(ExitedWith(RunReplace(sandbox, program, setUp, std::nullopt), 0));
  EXPECT_TRUE(FileHolds(sandbox, setUp.output, Restored(program)));
  EXPECT_FALSE(Attribute(sandbox, setUp.output, kAclName).has_value());
  EXPECT_EQ(Stat(sandbox, setUp.output).st_mode & 07777, 0640u);
}

INSTANTIATE_TEST_SUITE_P(Replace, ReplacedAcl, testing::Values(kEncryptor, kDecryptor),
                         [](const auto &p) {
                           return std::string(p.param == kEncryptor ? "Encryptor" : "Decryptor");
                         });

// ---------------------------------------------------------------------------
// A sticky directory: another user's file there is not this user's to
// replace. The prompt asks again; a restore refuses that match and goes on.

const User kUser{1000, 1000, "1000"};
const unsigned kOtherUser = 65534;

TEST(StickyDirectory, PromptAsksAgain) {
  if (std::string why = OtherUsersUnavailable(); !why.empty())
    GTEST_SKIP() << why;
  Sandbox sandbox;
  OpenToAll(sandbox, 01777);
  const ReplaceSetUp setUp = LayOut(sandbox, kEncryptor);
  Own(sandbox, "R.cpt", kOtherUser, kOtherUser, 0666);
  const std::string prompt = PromptFor("R.cpt");
  auto [executable, arguments] = As(kUser, kEncryptor, {"R.TXT"});
  RunResult result =
      sandbox.Run(executable, arguments,
                  RunOptions(Mode::NoTerminal, {WaitFor(prompt), Send("R.TXT\n"),
                                                WaitFor(kTryAgain), Send("S.cpt\n")}));
  ASSERT_TRUE(ExitedWith(result, 0));
  EXPECT_EQ(result.stderr_, prompt + kTryAgain + Encrypting("R.TXT"));
  EXPECT_TRUE(FileHolds(sandbox, "R.cpt", kOld));
  EXPECT_TRUE(FileHolds(sandbox, "S.cpt", Restored(kEncryptor)));
}

TEST(StickyDirectory, RestoreRefusesThatMatchAndGoesOn) {
  if (std::string why = OtherUsersUnavailable(); !why.empty())
    GTEST_SKIP() << why;
  Sandbox sandbox;
  OpenToAll(sandbox, 01777);
  PlacedFiles placed(sandbox);
  placed.Write("kestrix.exe", StandardKey());
  const std::string a = SampleString(3000, 1), b = SampleString(3000, 2);
  placed.Write("A.cpt", EncipheredForm(StandardKey(), "A.TXT", a));
  placed.Write("B.cpt", EncipheredForm(StandardKey(), "B.TXT", b));
  placed.Write("$A.TXT", kOld);
  Own(sandbox, "$A.TXT", kOtherUser, kOtherUser, 0666);
  for (const char *name : {"kestrix.exe", "A.cpt", "B.cpt"})
    sandbox.SetMode(name, 0644);
  auto [executable, arguments] = As(kUser, kDecryptor, {"*.cpt"});
  RunResult result = sandbox.Run(executable, arguments, RunOptions(Mode::NoTerminal));
  ASSERT_TRUE(ExitedWith(result, 0));
  EXPECT_EQ(result.stderr_, Decrypting("A.cpt") +
                                "A.cpt was not restored: its output name cannot be replaced.\n" +
                                Decrypting("B.cpt"));
  EXPECT_TRUE(FileHolds(sandbox, "$B.TXT", b));
  EXPECT_TRUE(placed.Unchanged());
}

// ---------------------------------------------------------------------------
// Three restores at once over the same 200 files in one directory: each run
// replaces the others' outputs, and the file system reuses the inode numbers
// of the files so removed. A run's "restored over a file this run has
// restored" must mean its own file, never another run's that took a number
// it once had. (That another run replaced a name since it was accepted is a
// true refusal: "taken meanwhile".)
TEST(ConcurrentRestores, NeverTakeAnotherRunsFileForTheirOwn) {
  Sandbox sandbox;
  sandbox.WriteFile("kestrix.exe", StandardKey());
  const unsigned files = 200;
  std::vector<std::string> plains;
  for (unsigned i = 0; i < files; ++i) {
    plains.push_back(SampleString(200, 100 + i));
    const std::string name = std::string("F").append(std::to_string(1000 + i));
    sandbox.WriteFile(name + ".cpt", EncipheredForm(StandardKey(), name, plains.back()));
  }
  const unsigned runs = 3;
  const std::string logs = sandbox.Path() + ".console";
  std::vector<pid_t> pids;
  for (unsigned run = 0; run < runs; ++run) {
    pid_t pid = fork();
    if (pid == 0) {
      setsid();
      const std::string log = logs + std::to_string(run);
      int console = open(log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
      int null = open("/dev/null", O_RDWR);
      dup2(null, STDIN_FILENO);
      dup2(null, STDOUT_FILENO);
      dup2(console, STDERR_FILENO);
      if (chdir(sandbox.Path().c_str()) != 0)
        _exit(127);
      execl(kDecryptor, kDecryptor, "*.cpt", static_cast<char *>(nullptr));
      _exit(127);
    }
    pids.push_back(pid);
  }
  for (unsigned run = 0; run < runs; ++run) {
    int status = 0;
    ASSERT_EQ(waitpid(pids[run], &status, 0), pids[run]);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "run " << run;
    const std::string log = logs + std::to_string(run);
    const std::string console = ReadOutside(log);
    std::filesystem::remove(log);
    EXPECT_EQ(console.find("a file this run has restored"), std::string::npos)
        << "run " << run << ":\n"
        << WithoutRedraws(console);
  }
  for (unsigned i = 0; i < files; ++i) {
    const std::string name = "$F" + std::to_string(1000 + i);
    EXPECT_TRUE(FileHolds(sandbox, name, plains[i]));
  }
}

// ---------------------------------------------------------------------------
// Without /proc an unnamed file cannot be linked, and every own file has a
// hidden name, which another program can reach. What it puts under that name
// while the output is published is neither published nor removed.

const char *const kStrace = "/usr/bin/strace";

std::string HiddenNamesUnavailable() {
#if defined(__SANITIZE_ADDRESS__)
  // (The test is built as the programs are.)
  return "a sanitized program cannot run without /proc";
#endif
  if (geteuid() != 0)
    return "the tests do not run as root, so they cannot hide /proc";
  if (access(kStrace, X_OK) != 0)
    return "strace is not installed";
  if (std::system("unshare --mount --propagation private sh -c "
                  "'mount -t tmpfs none /proc' >/dev/null 2>&1") != 0)
    return "no mount namespace to hide /proc in";
  return "";
}

bool IsHiddenOwnName(const std::string &entry) {
  static const std::regex hidden("\\.kestrix-[0-9a-f]{16}\\.part");
  return std::regex_match(entry, hidden);
}

struct HiddenCase {
  const char *name;
  const char *program;
  bool replacing;
};

void PrintTo(const HiddenCase &c, std::ostream *os) {
  *os << c.name;
}

const HiddenCase kHiddenCases[] = {
    {"EncryptorNewName", kEncryptor, false},
    {"DecryptorNewName", kDecryptor, false},
    {"EncryptorReplace", kEncryptor, true},
    {"DecryptorReplace", kDecryptor, true},
};

class HiddenNameTaken : public testing::TestWithParam<HiddenCase> {};

TEST_P(HiddenNameTaken, IsNeitherPublishedNorRemoved) {
  const HiddenCase &c = GetParam();
  if (std::string why = HiddenNamesUnavailable(); !why.empty())
    GTEST_SKIP() << why;
  const bool encrypting = c.program == kEncryptor;
  Sandbox sandbox;
  sandbox.WriteFile("kestrix.exe", StandardKey());
  const std::string input = encrypting ? "R.TXT" : "R.cpt";
  const std::string output = encrypting ? "R.cpt" : "$R.TXT";
  sandbox.WriteFile(input, encrypting ? kPlain : EncipheredForm(StandardKey(), "R.TXT", kPlain));
  std::vector<Action> script;
  if (c.replacing) {
    sandbox.WriteFile(output, kOld);
    if (encrypting)
      script = {WaitFor(OnScreen(PromptFor("R.cpt"))), WaitForRawInput(), Send("R.TXT\r")};
  }
  const std::string theirs = "another program's file\n";
  std::string hidden;
  script.push_back(WaitFor("100% done!"));
  script.push_back(Call([&] {
    for (const std::string &entry : sandbox.List())
      if (IsHiddenOwnName(entry))
        hidden = entry;
    sandbox.WriteFile("theirs.tmp", theirs);
    std::filesystem::rename(sandbox.PathOf("theirs.tmp"), sandbox.PathOf(hidden));
  }));
  const std::string calls = "linkat,link,rename,renameat,renameat2";
  RunResult result = sandbox.Run(
      "/usr/bin/unshare",
      {"--mount", "--propagation", "private", "sh", "-c",
       "mount -t tmpfs none /proc && exec \"$0\" \"$@\"", kStrace, "-qq", "-o", "/dev/null", "-E",
       "ASAN_OPTIONS=detect_leaks=0:abort_on_error=0", "-e", "trace=" + calls, "-e",
       "inject=" + calls + ":delay_enter=500000", c.program, input},
      RunOptions(Mode::Terminal, script));
  ASSERT_TRUE(ExitedWith(result, 0)) << result.screen;
  ASSERT_FALSE(hidden.empty()) << "the run made no hidden name";
  EXPECT_NE(WithLineFeeds(result.screen)
                .find(input + " was not " + (encrypting ? "encrypted" : "restored") +
                      ": its output name was taken meanwhile."),
            std::string::npos)
      << Printable(result.screen);
  EXPECT_TRUE(FileHolds(sandbox, hidden, theirs));
  if (c.replacing) {
    // An assertion ends in an else of its own: the braces keep it apart.
    EXPECT_TRUE(FileHolds(sandbox, output, kOld));
  }
  std::vector<std::string> names = {"kestrix.exe", input, hidden};
  if (c.replacing)
    names.push_back(output);
  EXPECT_TRUE(DirectoryHoldsNames(sandbox, names));
}

INSTANTIATE_TEST_SUITE_P(Replace, HiddenNameTaken, testing::ValuesIn(kHiddenCases),
                         [](const auto &p) { return std::string(p.param.name); });

} // namespace
} // namespace e2e
