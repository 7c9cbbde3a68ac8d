// The Windows file services on a real file system (under wine in CI): the
// directory search's case and order, the same-file test through other
// spellings, the creation test, long paths, locks, what an output keeps of
// its input and of the file it replaces, the current directory's form.
#include <gtest/gtest.h>

#include <windows.h>

#include <aclapi.h>
#include <sddl.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <vector>

#include "platform/DirSearch.h"
#include "platform/File.h"
#include "platform/Output.h"
#include "platform/Path.h"
#include "platform/RunError.h"

namespace {

namespace fs = std::filesystem;

class WindowsFiles : public testing::Test {
protected:
  void SetUp() override {
    std::random_device entropy;
    root_ = fs::temp_directory_path() / ("kestrix-files-" + std::to_string(entropy()));
    fs::create_directories(root_ / "dir");
  }
  void TearDown() override {
    std::error_code ignored;
    fs::remove_all(root_, ignored);
  }
  std::string In(const std::string &name) const { return root_.string() + "\\" + name; }
  void Write(const std::string &name, const std::string &bytes) const {
    std::ofstream(root_ / name, std::ios::binary) << bytes;
  }
  static std::vector<std::string> Found(const std::string &pattern) {
    std::vector<std::string> names;
    sys::DirSearch search;
    for (int status = sys::FindFirst(pattern, search); status == 0; status = sys::FindNext(search))
      names.push_back(search.found);
    return names;
  }

  fs::path root_;
};

TEST_F(WindowsFiles, SearchIgnoresCaseAndKeepsOrdinalOrder) {
  for (const char *name : {"b.txt", "A.TXT", "c.Txt", "d.dat"})
    Write(std::string("dir\\") + name, "x");
  fs::create_directory(root_ / "dir" / "e.txt"); // a directory is passed over
  const std::vector<std::string> expected{"A.TXT", "b.txt", "c.Txt"};
  EXPECT_EQ(Found(In("dir\\*.txt")), expected);
  EXPECT_EQ(Found(In("dir/*.TXT")), expected);
  EXPECT_EQ(Found(In("DIR\\?.tXt")), expected);
  EXPECT_EQ(Found(In("dir\\*")).size(), 4u) << "no \".\" or \"..\"";
  sys::DirSearch search;
  EXPECT_EQ(sys::FindFirst(In("dir\\*.none"), search), 18);
  EXPECT_NE(sys::FindFirst(In("missing\\*.txt"), search), 0);
}

TEST_F(WindowsFiles, SameFileThroughOtherSpellings) {
  Write("dir\\a.txt", "a");
  Write("dir\\b.txt", "b");
  EXPECT_TRUE(sys::SameFile(In("dir\\a.txt"), In("DIR/A.TXT")));
  EXPECT_TRUE(sys::SameFile(In("dir\\a.txt"), In("dir\\.\\..\\dir\\a.txt")));
  EXPECT_FALSE(sys::SameFile(In("dir\\a.txt"), In("dir\\b.txt")));
  EXPECT_FALSE(sys::SameFile(In("dir\\a.txt"), In("dir\\missing.txt")));
}

TEST_F(WindowsFiles, CreationTestCreatesAndEmptiesNothing) {
  Write("dir\\old.txt", "kept");
  EXPECT_EQ(sys::CreationTest(In("dir\\new.txt")), 0);
  EXPECT_FALSE(fs::exists(root_ / "dir" / "new.txt"));
  EXPECT_EQ(sys::CreationTest(In("dir\\old.txt")), 0);
  EXPECT_EQ(fs::file_size(root_ / "dir" / "old.txt"), 4u);
  EXPECT_EQ(sys::CreationTest(In("missing\\new.txt")), 3);
  EXPECT_EQ(sys::CreationTest(In("dir\\a*b")), 123);
  EXPECT_NE(sys::CreationTest(In("dir")), 0);
}

TEST_F(WindowsFiles, NamesThatAreNoText) {
  sys::File file;
  EXPECT_EQ(sys::TryOpenExisting(In("dir\\\xff.txt"), 1, sys::Access::Read, file), 123);
  EXPECT_EQ(sys::TryOpenExisting(In("dir\\missing.txt"), 1, sys::Access::Read, file), 2);
  EXPECT_EQ(sys::TryOpenExisting(In("missing\\x.txt"), 1, sys::Access::Read, file), 3);
  EXPECT_EQ(sys::TryOpenExisting(In("dir"), 1, sys::Access::Read, file), 5);
}

// Past MAX_PATH the calls take the "\\?\" form.
TEST_F(WindowsFiles, LongPathsWork) {
  std::string directory = In("dir");
  for (int level = 0; level < 6; ++level) {
    directory += "\\" + std::string(60, static_cast<char>('a' + level));
    fs::create_directory(fs::path(directory));
  }
  const std::string name = directory + "\\data.bin";
  ASSERT_GT(name.size(), 300u);
  sys::Output out;
  ASSERT_EQ(sys::TryCreateOutput(name, sys::Creation::New, sys::File{}, out), 0);
  EXPECT_TRUE(sys::IsRegularFile(out.file));
  const char bytes[] = "0123456789";
  EXPECT_EQ(sys::BlockWrite(out.file, bytes, 10), 10u);
  ASSERT_EQ(sys::TryPublishOutput(out, sys::File{}), 0);
  sys::Output again;
  EXPECT_EQ(sys::TryCreateOutput(name, sys::Creation::New, sys::File{}, again),
            sys::kErrorFileExists);
  sys::File in = sys::OpenExisting(name, 4, sys::Access::Read);
  EXPECT_EQ(sys::FileSize(in), 2u) << "whole 4-byte records";
  char back[12] = {};
  sys::Seek(in, 1);
  EXPECT_EQ(sys::BlockRead(in, back, 3), 1u);
  EXPECT_EQ(std::string(back, 4), "4567");
  sys::Close(in);
  EXPECT_EQ(sys::CreationTest(directory + "\\other.bin"), 0);
  EXPECT_TRUE(sys::SameFile(name, directory + "\\DATA.BIN"));
}

// An output stands under its name only once published; until then the
// directory holds nothing another program can open, and whatever took the
// name meanwhile stays as it is.
TEST_F(WindowsFiles, OutputsAppearOnlyWhenPublished) {
  const std::string name = In("dir\\out.cpt");
  auto write = [](sys::Output &output, const char *text) {
    const size_t size = std::char_traits<char>::length(text);
    EXPECT_EQ(sys::BlockWrite(output.file, text, size), size);
  };
  auto entries = [&] {
    std::vector<std::string> names;
    for (const auto &entry : fs::directory_iterator(root_ / "dir"))
      names.push_back(entry.path().filename().string());
    return names;
  };
  auto contents = [&](const char *entry) {
    std::ifstream file(root_ / "dir" / entry, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
  };

  sys::Output first;
  ASSERT_EQ(sys::TryCreateOutput(name, sys::Creation::New, sys::File{}, first), 0);
  write(first, "first");
  EXPECT_FALSE(fs::exists(root_ / "dir" / "out.cpt")) << "no output under its name yet";
  // Its own file opens for no one else: a scanner cannot hold it.
  const std::vector<std::string> growing = entries();
  ASSERT_EQ(growing.size(), 1u);
  EXPECT_FALSE(std::ifstream(root_ / "dir" / growing[0], std::ios::binary).is_open()) << growing[0];
  ASSERT_EQ(sys::TryPublishOutput(first, sys::File{}), 0);
  EXPECT_EQ(contents("out.cpt"), "first");

  // A free name taken by another program before the output is complete.
  sys::Output lost;
  const std::string other = In("dir\\other.cpt");
  ASSERT_EQ(sys::TryCreateOutput(other, sys::Creation::New, sys::File{}, lost), 0);
  write(lost, "lost");
  Write("dir\\other.cpt", "theirs");
  EXPECT_EQ(sys::TryPublishOutput(lost, sys::File{}), sys::kErrorFileExists);
  EXPECT_EQ(contents("other.cpt"), "theirs");

  // A replaced name keeps its old file whole until the new one is published.
  sys::Output second;
  ASSERT_EQ(sys::TryCreateOutput(name, sys::Creation::Replace, sys::File{}, second), 0);
  write(second, "second");
  EXPECT_EQ(contents("out.cpt"), "first");
  ASSERT_EQ(sys::TryPublishOutput(second, sys::File{}), 0);
  EXPECT_EQ(contents("out.cpt"), "second");

  // A discarded output leaves nothing.
  sys::Output dropped;
  ASSERT_EQ(sys::TryCreateOutput(name, sys::Creation::Replace, sys::File{}, dropped), 0);
  write(dropped, "dropped");
  EXPECT_EQ(sys::DiscardOutput(dropped), 0);
  EXPECT_EQ(contents("out.cpt"), "second");
  const std::vector<std::string> expected{"other.cpt", "out.cpt"};
  EXPECT_EQ(entries(), expected);

  // A directory put under a replaced name refuses the output.
  sys::Output refused;
  const std::string file = In("dir\\was-file");
  Write("dir\\was-file", "x");
  ASSERT_EQ(sys::TryCreateOutput(file, sys::Creation::Replace, sys::File{}, refused), 0);
  fs::remove(root_ / "dir" / "was-file");
  fs::create_directory(root_ / "dir" / "was-file");
  EXPECT_EQ(sys::TryPublishOutput(refused, sys::File{}), sys::kErrorFileExists);
  EXPECT_TRUE(fs::is_directory(root_ / "dir" / "was-file"));
}

// A replaced name is replaced only while it holds the file accepted for it,
// and a file held open without delete sharing is refused, at the creation
// test, at the creation and at the publication, with the old file whole.
TEST_F(WindowsFiles, ReplacesOnlyTheAcceptedFileAndOnlyWhenItMay) {
  const std::string name = In("dir\\old.cpt");
  auto contents = [&] {
    std::ifstream file(root_ / "dir" / "old.cpt", std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
  };
  auto write = [](sys::Output &output) { EXPECT_EQ(sys::BlockWrite(output.file, "new", 3), 3u); };

  // Another file put under the name since it was accepted stays.
  Write("dir\\old.cpt", "old");
  sys::Output swapped;
  ASSERT_EQ(sys::TryCreateOutput(name, sys::Creation::Replace, sys::File{}, swapped), 0);
  write(swapped);
  fs::remove(root_ / "dir" / "old.cpt");
  Write("dir\\old.cpt", "theirs");
  EXPECT_EQ(sys::TryPublishOutput(swapped, sys::File{}), sys::kErrorFileExists);
  EXPECT_EQ(contents(), "theirs");

  // Held by another program that shares reading and writing but not deletion.
  auto hold = [&] {
    return CreateFileW((root_ / "dir" / "old.cpt").wstring().c_str(), GENERIC_READ,
                       FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                       FILE_ATTRIBUTE_NORMAL, nullptr);
  };
  HANDLE held = hold();
  ASSERT_NE(held, INVALID_HANDLE_VALUE);
  EXPECT_EQ(sys::CreationTest(name), sys::kErrorCannotReplace);
  sys::Output refused;
  EXPECT_EQ(sys::TryCreateOutput(name, sys::Creation::Replace, sys::File{}, refused),
            sys::kErrorCannotReplace);
  CloseHandle(held);

  // Held only from after the creation: the rename is refused.
  sys::Output late;
  ASSERT_EQ(sys::TryCreateOutput(name, sys::Creation::Replace, sys::File{}, late), 0);
  write(late);
  held = hold();
  ASSERT_NE(held, INVALID_HANDLE_VALUE);
  EXPECT_EQ(sys::TryPublishOutput(late, sys::File{}), sys::kErrorCannotReplace);
  CloseHandle(held);
  EXPECT_EQ(contents(), "theirs");
  const std::vector<std::string> expected{"old.cpt"};
  std::vector<std::string> names;
  for (const auto &entry : fs::directory_iterator(root_ / "dir"))
    names.push_back(entry.path().filename().string());
  EXPECT_EQ(names, expected) << "no own file stays behind";
}

// A new file would take its directory's inherited access list; a replacing
// one keeps the old file's, protected from inheritance as it was.
TEST_F(WindowsFiles, ReplacingOutputKeepsTheAccessList) {
  const std::string name = In("dir\\private.cpt");
  Write("dir\\private.cpt", "old");
  const std::wstring wide = (root_ / "dir" / "private.cpt").wstring();
  // Only the owner may read and write it.
  EXPLICIT_ACCESSW owner{};
  owner.grfAccessPermissions = GENERIC_READ | GENERIC_WRITE | DELETE | READ_CONTROL | WRITE_DAC;
  owner.grfAccessMode = SET_ACCESS;
  owner.grfInheritance = NO_INHERITANCE;
  owner.Trustee.TrusteeForm = TRUSTEE_IS_NAME;
  owner.Trustee.TrusteeType = TRUSTEE_IS_USER;
  wchar_t creator[] = L"CURRENT_USER";
  owner.Trustee.ptstrName = creator;
  PACL acl = nullptr;
  ASSERT_EQ(SetEntriesInAclW(1, &owner, nullptr, &acl), static_cast<DWORD>(ERROR_SUCCESS));
  std::vector<wchar_t> path(wide.begin(), wide.end());
  path.push_back(L'\0');
  const DWORD set = SetNamedSecurityInfoW(
      path.data(), SE_FILE_OBJECT, DACL_SECURITY_INFORMATION | PROTECTED_DACL_SECURITY_INFORMATION,
      nullptr, nullptr, acl, nullptr);
  LocalFree(acl);
  auto aces = [&](std::vector<wchar_t> &at, bool &protectedList) {
    PACL dacl = nullptr;
    PSECURITY_DESCRIPTOR descriptor = nullptr;
    if (GetNamedSecurityInfoW(at.data(), SE_FILE_OBJECT, DACL_SECURITY_INFORMATION, nullptr,
                              nullptr, &dacl, nullptr, &descriptor) != ERROR_SUCCESS)
      return -1;
    SECURITY_DESCRIPTOR_CONTROL control = 0;
    DWORD revision = 0;
    GetSecurityDescriptorControl(descriptor, &control, &revision);
    protectedList = (control & SE_DACL_PROTECTED) != 0;
    const int count = dacl == nullptr ? -1 : static_cast<int>(dacl->AceCount);
    LocalFree(descriptor);
    return count;
  };
  bool wasProtected = false;
  if (set != ERROR_SUCCESS || aces(path, wasProtected) != 1 || !wasProtected)
    GTEST_SKIP() << "this file system keeps no access lists (" << set << ", "
                 << aces(path, wasProtected) << ")";

  sys::Output output;
  ASSERT_EQ(sys::TryCreateOutput(name, sys::Creation::Replace, sys::File{}, output), 0);
  EXPECT_EQ(sys::BlockWrite(output.file, "new", 3), 3u);
  ASSERT_EQ(sys::TryPublishOutput(output, sys::File{}), 0);
  bool isProtected = false;
  EXPECT_EQ(aces(path, isProtected), 1);
  EXPECT_TRUE(isProtected);
}

// Wine keeps byte-range locks between its own processes but lets every read
// through them; a real Windows refuses a read that reaches a range another
// handle has locked (LockFileEx), and such a read is a lock violation, which
// refuses the match rather than ending the run.
bool UnderWine() {
  HMODULE ntdll = GetModuleHandleW(L"ntdll.dll");
  return ntdll != nullptr && GetProcAddress(ntdll, "wine_get_version") != nullptr;
}

TEST_F(WindowsFiles, ReadIntoALockedRangeIsALockViolation) {
  Write("dir\\store.pst", std::string(4096, 's'));
  HANDLE owner =
      CreateFileW((root_ / "dir" / "store.pst").wstring().c_str(), GENERIC_READ | GENERIC_WRITE,
                  FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                  FILE_ATTRIBUTE_NORMAL, nullptr);
  ASSERT_NE(owner, INVALID_HANDLE_VALUE);
  OVERLAPPED at{};
  at.Offset = 2048;
  ASSERT_TRUE(
      LockFileEx(owner, LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY, 0, 1024, 0, &at));
  sys::File file;
  ASSERT_EQ(sys::TryOpenExisting(In("dir\\store.pst"), 1, sys::Access::Read, file), 0);
  char bytes[4096];
  size_t moved = 0;
  const int number = sys::TryBlockRead(file, bytes, sizeof bytes, moved);
  sys::Close(file);
  UnlockFileEx(owner, 0, 1024, 0, &at);
  CloseHandle(owner);
  if (number == 0 && UnderWine())
    GTEST_SKIP() << "wine lets reads through byte-range locks";
  EXPECT_EQ(number, sys::kErrorLockViolation);
  EXPECT_LE(moved, 2048u) << "nothing of the locked range";
}

// Whether the volume of the test's directory keeps the feature
// (FILE_NAMED_STREAMS, FILE_PERSISTENT_ACLS); wine's drives keep neither.
bool VolumeKeeps(const fs::path &directory, DWORD feature) {
  HANDLE handle = CreateFileW(directory.wstring().c_str(), FILE_READ_ATTRIBUTES,
                              FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                              OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  DWORD flags = 0;
  const bool known =
      handle != INVALID_HANDLE_VALUE &&
      GetVolumeInformationByHandleW(handle, nullptr, 0, nullptr, nullptr, &flags, nullptr, 0);
  if (handle != INVALID_HANDLE_VALUE)
    CloseHandle(handle);
  return known && (flags & feature) != 0;
}

// Gives the file the protected access list the SDDL text says; the system's
// error, ERROR_SUCCESS for none.
DWORD SetAccessList(const std::wstring &wide, const wchar_t *sddl) {
  std::vector<wchar_t> path(wide.begin(), wide.end());
  path.push_back(L'\0');
  PSECURITY_DESCRIPTOR wanted = nullptr;
  if (!ConvertStringSecurityDescriptorToSecurityDescriptorW(sddl, SDDL_REVISION_1, &wanted,
                                                            nullptr))
    return GetLastError();
  BOOL present = FALSE, defaulted = FALSE;
  PACL list = nullptr;
  GetSecurityDescriptorDacl(wanted, &present, &list, &defaulted);
  const DWORD set = SetNamedSecurityInfoW(
      path.data(), SE_FILE_OBJECT, DACL_SECURITY_INFORMATION | PROTECTED_DACL_SECURITY_INFORMATION,
      nullptr, nullptr, list, nullptr);
  LocalFree(wanted);
  return set;
}

// A file downloaded from the Internet carries the mark of the Web in its
// Zone.Identifier stream; its output carries the same mark, a new one and a
// replacing one, so that SmartScreen and protected view still apply to it.
// An input without a mark gives none.
TEST_F(WindowsFiles, OutputTakesTheInputsMarkOfTheWeb) {
  if (!VolumeKeeps(root_, FILE_NAMED_STREAMS))
    GTEST_SKIP() << "this file system keeps no named streams";
  const std::string mark = "[ZoneTransfer]\r\nZoneId=3\r\nHostUrl=https://example.com/a\r\n";
  Write("dir\\setup.cpt", "enciphered");
  std::ofstream(root_ / "dir" / "setup.cpt:Zone.Identifier", std::ios::binary) << mark;
  Write("dir\\local.cpt", "enciphered");
  Write("dir\\$old.exe", "old");
  auto markOf = [&](const char *entry) {
    std::ifstream stream(root_ / "dir" / (std::string(entry) + ":Zone.Identifier"),
                         std::ios::binary);
    if (!stream.is_open())
      return std::string("(none)");
    return std::string(std::istreambuf_iterator<char>(stream), std::istreambuf_iterator<char>());
  };
  const struct {
    const char *input, *output;
    sys::Creation creation;
    std::string mark;
  } cases[] = {
      {"setup.cpt", "$setup.exe", sys::Creation::New, mark},
      {"setup.cpt", "$old.exe", sys::Creation::Replace, mark},
      {"local.cpt", "$local.exe", sys::Creation::New, "(none)"},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.output);
    sys::File input = sys::OpenExisting(In(std::string("dir\\") + c.input), 1, sys::Access::Read);
    sys::Output output;
    ASSERT_EQ(sys::TryCreateOutput(In(std::string("dir\\") + c.output), c.creation, input, output),
              0);
    EXPECT_EQ(sys::BlockWrite(output.file, "plain", 5), 5u);
    ASSERT_EQ(sys::TryPublishOutput(output, input), 0);
    sys::Close(input);
    EXPECT_EQ(markOf(c.output), c.mark);
  }
}

// A file whose access list denies this user writing is a file this user may
// not write, as a read-only one is: never replaced, though it may be
// deleted.
TEST_F(WindowsFiles, FileTheAccessListKeepsFromWritingIsNotReplaced) {
  if (!VolumeKeeps(root_, FILE_PERSISTENT_ACLS))
    GTEST_SKIP() << "this file system keeps no access lists";
  Write("dir\\guarded.cpt", "old");
  const std::wstring wide = (root_ / "dir" / "guarded.cpt").wstring();
  // Writing its data denied to everyone; all else allowed.
  ASSERT_EQ(SetAccessList(wide, L"D:P(D;;0x2;;;WD)(A;;FA;;;WD)"),
            static_cast<DWORD>(ERROR_SUCCESS));
  const DWORD attributes = GetFileAttributesW(wide.c_str());
  if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_READONLY) != 0)
    GTEST_SKIP() << "this system turns the list into the read-only attribute (wine, whose "
                    "files take the list's rights as their mode)";
  EXPECT_EQ(sys::CreationTest(In("dir\\guarded.cpt")), sys::kErrorAccessDenied);
  sys::Output output;
  EXPECT_EQ(
      sys::TryCreateOutput(In("dir\\guarded.cpt"), sys::Creation::Replace, sys::File{}, output),
      sys::kErrorAccessDenied);
  std::ifstream file(root_ / "dir" / "guarded.cpt", std::ios::binary);
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()),
            "old");
}

// A replaced file whose access list this user may not read (an OWNER RIGHTS
// entry takes the owner's implied right to read it) gives its replacement
// no access list of the directory's: the output is the runner's alone.
TEST_F(WindowsFiles, ReplacementOfAnUnreadableAccessListIsTheRunnersAlone) {
  if (!VolumeKeeps(root_, FILE_PERSISTENT_ACLS))
    GTEST_SKIP() << "this file system keeps no access lists";
  Write("dir\\locked.cpt", "old");
  const std::wstring wide = (root_ / "dir" / "locked.cpt").wstring();
  // Everything but reading and changing the access list and the owner.
  ASSERT_EQ(SetAccessList(wide, L"D:P(A;;0x1101FF;;;OW)"), static_cast<DWORD>(ERROR_SUCCESS));
  HANDLE probe = CreateFileW(wide.c_str(), READ_CONTROL,
                             FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                             OPEN_EXISTING, 0, nullptr);
  if (probe != INVALID_HANDLE_VALUE) {
    CloseHandle(probe);
    GTEST_SKIP() << "this system lets the owner read the access list whatever its OWNER RIGHTS "
                    "entry says (wine), or this user holds a backup privilege";
  }

  sys::Output output;
  ASSERT_EQ(
      sys::TryCreateOutput(In("dir\\locked.cpt"), sys::Creation::Replace, sys::File{}, output), 0);
  EXPECT_EQ(sys::BlockWrite(output.file, "new", 3), 3u);
  ASSERT_EQ(sys::TryPublishOutput(output, sys::File{}), 0);
  PACL dacl = nullptr;
  PSECURITY_DESCRIPTOR descriptor = nullptr;
  ASSERT_EQ(GetNamedSecurityInfoW(wide.c_str(), SE_FILE_OBJECT, DACL_SECURITY_INFORMATION, nullptr,
                                  nullptr, &dacl, nullptr, &descriptor),
            static_cast<DWORD>(ERROR_SUCCESS));
  SECURITY_DESCRIPTOR_CONTROL control = 0;
  DWORD revision = 0;
  GetSecurityDescriptorControl(descriptor, &control, &revision);
  EXPECT_NE(control & SE_DACL_PROTECTED, 0) << "nothing inherited from the directory";
  ASSERT_NE(dacl, nullptr);
  EXPECT_EQ(dacl->AceCount, 1);
  void *ace = nullptr;
  ASSERT_TRUE(GetAce(dacl, 0, &ace));
  HANDLE token = nullptr;
  ASSERT_TRUE(OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &token));
  std::vector<unsigned char> user(512);
  DWORD needed = 0;
  ASSERT_TRUE(GetTokenInformation(token, TokenUser, user.data(), 512, &needed));
  CloseHandle(token);
  auto *allowed = static_cast<ACCESS_ALLOWED_ACE *>(ace);
  EXPECT_EQ(allowed->Header.AceType, ACCESS_ALLOWED_ACE_TYPE);
  EXPECT_TRUE(EqualSid(reinterpret_cast<PSID>(&allowed->SidStart),
                       reinterpret_cast<TOKEN_USER *>(user.data())->User.Sid));
  LocalFree(descriptor);
}

TEST(WindowsCurrentDirectory, IsDriveColonBackslashAndThePath) {
  const std::string directory = sys::CurrentDirectory();
  ASSERT_GE(directory.size(), 3u);
  EXPECT_EQ(directory.substr(1, 2), ":\\") << directory;
  EXPECT_TRUE(directory.size() == 3 || directory.back() != '\\') << directory;
}

} // namespace
