// The pure pieces of the platform layer: pattern matching, the path split,
// rounding of the written number, the error-number table and the report.
#include <cerrno>
#include <gtest/gtest.h>

#include "platform/Number.h"
#include "platform/Path.h"
#include "platform/RunError.h"
#include "platform/Wildcard.h"
#include "platform/posix/ErrorNumbers.h"

namespace {

struct MatchCase {
  const char *pattern;
  const char *name;
  bool matches;
};

const MatchCase kMatchCases[] = {
    {"*", "REPORT.TXT", true},
    {"*", ".hidden", true},
    {"*.*", "README", false}, // literal: "*.*" wants a dot
    {"*.*", "a.b", true},
    {"*.TXT", "REPORT.TXT", true},
    {"*.TXT", "REPORT.txt", false}, // case-sensitive
    {"*.TXT", ".TXT", true},        // "*" takes the empty run
    {"?", "A", true},
    {"?", "", false},
    {"?", "AB", false},
    {"R?PORT.TXT", "REPORT.TXT", true},
    {"R?PORT.TXT", "RPORT.TXT", false},
    {"REPORT.TXT", "REPORT.TXT", true},
    {"REPORT.TXT", "REPORT.TX", false},
    {"a*b*c", "aXbYc", true},
    {"a*b*c", "abcb", false},
    {"a*b*c", "abbbc", true},
    {"**", "", true},
    {"", "", true},
    {"", "a", false},
    {"*a", "aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaab", false},
    {"*x*y*z", "xxxxxxxxxxxxxxyyyyyyyyyyyyyyzzzzz", true},
    {"a\\b", "a\\b", true}, // "\" is an ordinary character
    {"c:x", "c:x", true},
};

TEST(Wildcard, MatchesAsTable) {
  for (const MatchCase &c : kMatchCases)
    EXPECT_EQ(sys::MatchesPattern(c.name, c.pattern), c.matches)
        << "pattern \"" << c.pattern << "\" on name \"" << c.name << "\"";
}

struct SplitCase {
  const char *path, *directory, *name, *extension;
};

const SplitCase kSplitCases[] = {
    {"REPORT.TXT", "", "REPORT", ".TXT"},
    {"README", "", "README", ""},
    {"sub/REPORT.TXT", "sub/", "REPORT", ".TXT"},
    {"/a/b/c.d.e", "/a/b/", "c", ".d.e"},
    {"dir.x/name", "dir.x/", "name", ""},
    {"a\\b:c.d", "", "a\\b:c", ".d"},
    {".hidden", "", "", ".hidden"},
    {"sub/", "sub/", "", ""},
    {"a-very-long-name-that-is-not-cut-at-eight.extension-not-cut", "",
     "a-very-long-name-that-is-not-cut-at-eight", ".extension-not-cut"},
};

TEST(Path, SplitsAsTable) {
  for (const SplitCase &c : kSplitCases) {
    sys::PathParts parts = sys::SplitPath(c.path);
    EXPECT_EQ(parts.directory, c.directory) << "directory of " << c.path;
    EXPECT_EQ(parts.name, c.name) << "name of " << c.path;
    EXPECT_EQ(parts.extension, c.extension) << "extension of " << c.path;
  }
}

TEST(Number, RoundsHalvesUpwards) {
  const std::pair<double, const char *> cases[] = {
      {0.0, "0"},    {0.4, "0"},     {0.5, "1"},        {37.5, "38"},
      {99.5, "100"}, {99.91, "100"}, {66.666666, "67"}, {100.0, "100"},
  };
  for (auto [value, text] : cases)
    EXPECT_EQ(sys::FormatWholeNumber(value), text) << "value " << value;
}

TEST(ErrorNumbers, MapsTheSystemsFailures) {
  const std::tuple<int, bool, int> cases[] = {
      {ENOENT, false, 2},  {ENOENT, true, 3},  {ENOTDIR, false, 3},        {EACCES, false, 5},
      {EPERM, false, 5},   {EISDIR, false, 5}, {EROFS, false, 5},          {ETXTBSY, false, 5},
      {EMFILE, false, 4},  {EBADF, false, 6},  {ENAMETOOLONG, false, 123}, {ENOSPC, false, 101},
      {EFBIG, false, 101}, {EIO, false, 162},  {EXDEV, false, 100},
  };
  for (auto [error, missingDirectory, number] : cases)
    EXPECT_EQ(sys::ErrorNumberFor(error, missingDirectory), number)
        << "errno " << error << (missingDirectory ? " with a missing directory" : "");
}

TEST(RunErrorReport, HasTheFixedForm) {
  sys::SourcePlace here = sys::SourcePlace::Current();
  std::string report = sys::FormatRunError(5, here);
  char expected[64];
  std::snprintf(expected, sizeof expected, "Runtime error 005 at %04X:%04X.\n",
                sys::SourceFileId(here.file), here.line);
  EXPECT_EQ(report, expected);
  EXPECT_EQ(sys::FormatRunError(123, here).substr(0, 17), "Runtime error 123");
}

TEST(RunErrorReport, NamesTheFileByItsBaseName) {
  EXPECT_EQ(sys::SourceFileId("/x/y/EncryptRun.cpp"), sys::SourceFileId("EncryptRun.cpp"));
  EXPECT_NE(sys::SourceFileId("EncryptRun.cpp"), sys::SourceFileId("DecryptRun.cpp"));
}

} // namespace
