// The Linux path rules and error numbers: "/" the only separator, in the
// path split and in the name a stored name deciphers to; errno values folded
// onto the program's numbers.
#include <cerrno>
#include <gtest/gtest.h>
#include <string>
#include <tuple>

#include "cipher/NameHeader.h"
#include "platform/Path.h"
#include "platform/posix/ErrorNumbersPosix.h"

using namespace kestrix;

namespace {

// Runs the path, name and error-number calls over tables of inputs, with messages that name the
// failing row. The path rows and the stored-name rows rest on one rule, that only "/" separates,
// so a change to the separators has to hold in both tables. The calls work on text or numbers
// alone, and no row needs a file to exist.
struct SplitCase {
  const char *path, *directory, *name, *extension;
};

// The directory keeps its closing "/" and the extension starts at the first dot after it, so the
// three parts joined give the path back: "/a/b/c.d.e" is "/a/b/", "c" and ".d.e". A dot inside a
// directory, as in "dir.x/name", starts no extension.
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

// Linux takes every byte in a name but "/" and NUL, in any case, as typed.
TEST(Path, NamesAreTakenAsTheyAre) {
  EXPECT_FALSE(sys::NamesIgnoreCase());
  for (const char *name : {"$a|b", "$what?", "$q\"t", "$lt<gt>", "$star*", "$tab\there", "$\x01",
                           "$\x1b[2J", "$a\\b:c", "$\xe9t\xe9", "$trail. "})
    EXPECT_TRUE(sys::CanNameEntry(name)) << name;
  // The limit is inclusive: a name of exactly this length passes, and one byte more is refused
  // below.
  const std::string longest(sys::LongestName(), 'n');
  EXPECT_TRUE(sys::CanNameEntry(longest));
  // The length 3 carries the NUL into the string; without it the name would end at "a", which is
  // valid.
  for (const std::string &name : {longest + "n", std::string("a/b"), std::string("a\0b", 3),
                                  std::string(), std::string("."), std::string("..")})
    EXPECT_FALSE(sys::CanNameEntry(name)) << name;
  EXPECT_EQ(sys::TypedName("piped.cpt . "), "piped.cpt . ");
}

TEST(ErrorNumbers, MapsTheSystemsFailures) {
  constexpr sys::MissingPart kEntry = sys::MissingPart::Entry,
                             kDirectory = sys::MissingPart::Directory;
  // ENOENT is the one error tried with both missing parts: 2 for the entry, 3 for its directory.
  // ENOTDIR gives 3 even when the entry is asked about.
  const std::tuple<int, sys::MissingPart, int> cases[] = {
      {ENOENT, kEntry, 2},  {ENOENT, kDirectory, 3},     {ENOTDIR, kEntry, 3},
      {EACCES, kEntry, 5},  {EPERM, kEntry, 5},          {EISDIR, kEntry, 5},
      {EROFS, kEntry, 5},   {ETXTBSY, kEntry, 5},        {EMFILE, kEntry, 4},
      {EBADF, kEntry, 6},   {ENAMETOOLONG, kEntry, 123}, {ENOSPC, kEntry, 101},
      {EFBIG, kEntry, 101}, {EIO, kEntry, 162},          {EXDEV, kEntry, 100},
  };
  for (auto [error, missing, number] : cases)
    EXPECT_EQ(sys::ErrorNumberFor(error, missing), number)
        << "errno " << error << (missing == kDirectory ? " with a missing directory" : "");
}

struct DecipheredNameCase {
  std::string storedName;
  std::string outputName;
};

TEST(DecipheredName, IsDollarAndTheLastComponentOfTheStoredName) {
  // Whatever precedes the last "/" is dropped before "$" goes in front, so "../../etc/passwd"
  // gives "$passwd" and no directory from the stored name survives. The prefix also turns ".."
  // into the ordinary name "$..".
  const DecipheredNameCase cases[] = {
      {"REPORT.TXT", "$REPORT.TXT"},
      {"", "$"},
      {"DIR\\REPORT.TXT", "$DIR\\REPORT.TXT"}, // "\" and ":" are ordinary characters
      {"C:REPORT.TXT", "$C:REPORT.TXT"},
      {"C:\\DIR\\SUB\\A.B", "$C:\\DIR\\SUB\\A.B"},
      {"../../etc/passwd", "$passwd"},
      {"/abs/name", "$name"},
      {"a\\b/c", "$c"},
      {"a/b\\c", "$b\\c"},
      {"a/b:c/d", "$d"},
      {"DIR/", "$"}, // nothing after the last separator
      {"..", "$.."}, // no separator: kept whole
      {"a.b.c", "$a.b.c"},
  };
  for (const DecipheredNameCase &c : cases) {
    EXPECT_EQ(DecipheredName(c.storedName), c.outputName)
        << "stored name \"" << c.storedName << "\"";
  }
}

} // namespace
