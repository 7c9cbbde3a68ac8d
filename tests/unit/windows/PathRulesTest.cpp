// The Windows path rules and error numbers: "\", "/" and a drive's ":" end a
// directory part, and the system's codes fold onto the program's numbers.
#include <gtest/gtest.h>

#include <string>
#include <tuple>

#include "cipher/NameHeader.h"
#include "platform/Path.h"
#include "platform/windows/ErrorNumbersWindows.h"

using namespace kestrix;

namespace {

struct SplitCase {
  const char *path, *directory, *name, *extension;
};

const SplitCase kSplitCases[] = {
    {"REPORT.TXT", "", "REPORT", ".TXT"},
    {"README", "", "README", ""},
    {"sub\\REPORT.TXT", "sub\\", "REPORT", ".TXT"},
    {"sub/REPORT.TXT", "sub/", "REPORT", ".TXT"},
    {"C:REPORT.TXT", "C:", "REPORT", ".TXT"},
    {"C:\\", "C:\\", "", ""},
    {"C:\\a/b\\c.d.e", "C:\\a/b\\", "c", ".d.e"},
    {"dir.x\\name", "dir.x\\", "name", ""},
    {"a\\b:c.d", "a\\b:", "c", ".d"}, // a stored name keeps only what follows the last of them
    {"\\\\server\\share\\f.cpt", "\\\\server\\share\\", "f", ".cpt"},
    {".hidden", "", "", ".hidden"},
    {"a-very-long-name-that-is-not-cut-at-eight.extension-not-cut", "",
     "a-very-long-name-that-is-not-cut-at-eight", ".extension-not-cut"},
};

TEST(WindowsPath, SplitsAsTable) {
  for (const SplitCase &c : kSplitCases) {
    sys::PathParts parts = sys::SplitPath(c.path);
    EXPECT_EQ(parts.directory, c.directory) << "directory of " << c.path;
    EXPECT_EQ(parts.name, c.name) << "name of " << c.path;
    EXPECT_EQ(parts.extension, c.extension) << "extension of " << c.path;
  }
}

// The key path: the directory, "\" and the name, with no doubled "\" at a root.
TEST(WindowsPath, JoinsWithOneSeparator) {
  EXPECT_EQ(sys::DirectorySeparator(), '\\');
  EXPECT_EQ(sys::JoinPath("C:\\DIR", "kestrix.exe"), "C:\\DIR\\kestrix.exe");
  EXPECT_EQ(sys::JoinPath("C:\\", "kestrix.exe"), "C:\\kestrix.exe");
  EXPECT_EQ(sys::JoinPath("\\\\server\\share\\", "k"), "\\\\server\\share\\k");
}

// The characters no Windows name may hold, names of dots and blanks alone
// (which only the "\\?\" form makes, and no other program then opens), and
// the length in UTF-16 units.
TEST(WindowsPath, NamesTheSystemCannotHave) {
  for (const char *name :
       {"$a|b",     "$what?", "$q\"t", "$lt<gt>", "$star*",   "$tab\there", "$\x01",
        "$\x1b[2J", "$a:b",   "$a/b",  "$a\\b",   "$caf\xe9", "",           ".",
        "..",       "...",    " ",     "   ",     " . ",      ". .."})
    EXPECT_FALSE(sys::CanNameEntry(name)) << "\"" << name << "\"";
  // Trailing dots and blanks, and device names, are names like any other in
  // the form the programs open them.
  for (const char *name :
       {"$R.TXT", "$trail. ", "$NUL.txt", "$caf\xc3\xa9", "$\xf0\x9f\x98\x80", ".a", "..a", " a "})
    EXPECT_TRUE(sys::CanNameEntry(name)) << name;
  EXPECT_TRUE(sys::CanNameEntry(std::string(255, 'n')));
  EXPECT_FALSE(sys::CanNameEntry(std::string(256, 'n')));
  // 255 characters of two UTF-8 bytes each are 255 units.
  std::string wide;
  for (int i = 0; i < 255; ++i)
    wide += "\xc3\xa9";
  EXPECT_TRUE(sys::CanNameEntry(wide));
  EXPECT_TRUE(sys::NamesIgnoreCase());
}

// A typed name loses the dots and blanks at the end of its last component, as
// every Windows program's names do; never all of it, and a "\\?\" name
// keeps them, as the system does.
TEST(WindowsPath, TypedNamesAsWindowsTakesThem) {
  const std::pair<const char *, const char *> cases[] = {
      {"piped.cpt ", "piped.cpt"},
      {"Kestrix.exe.", "Kestrix.exe"},
      {"a.cpt. . ", "a.cpt"},
      {"sub\\a.cpt..", "sub\\a.cpt"},
      {"sub. \\a.cpt", "sub. \\a.cpt"},
      {"C:a. ", "C:a"},
      {"NEW.cpt", "NEW.cpt"},
      {" lead", " lead"},
      {"..", ".."},
      {"sub\\...", "sub\\..."},
      {"sub\\", "sub\\"},
      {"", ""},
      {"\\\\?\\Z:\\x.cpt.", "\\\\?\\Z:\\x.cpt."},
  };
  for (auto [typed, taken] : cases)
    EXPECT_EQ(sys::TypedName(typed), taken) << "typed \"" << typed << "\"";
}

// The codes by number, as GetLastError gives them.
TEST(WindowsErrorNumbers, MapsTheSystemsFailures) {
  const std::tuple<unsigned long, int, const char *> cases[] = {
      {2, 2, "file not found"},
      {3, 3, "path not found"},
      {15, 3, "invalid drive"},
      {267, 3, "not a directory"},
      {4, 4, "too many open files"},
      {5, 5, "access denied"},
      {32, 32, "sharing violation"},
      {33, 33, "lock violation"},
      {19, 5, "write protected"},
      {80, 5, "file exists"},
      {6, 6, "invalid handle"},
      {123, 123, "invalid name"},
      {206, 123, "name too long"},
      {87, 123, "invalid parameter"},
      {112, 101, "disk full"},
      {39, 101, "handle disk full"},
      {1295, 101, "quota exceeded"},
      {21, 162, "device not ready"},
      {23, 162, "data error (CRC)"},
      {1117, 162, "I/O device error"},
      {50, 100, "not supported: the fallback"},
      {1, 100, "invalid function: the fallback"},
  };
  for (auto [code, number, what] : cases)
    EXPECT_EQ(sys::ErrorNumberFor(code), number) << "code " << code << " (" << what << ")";
}

struct DecipheredNameCase {
  std::string storedName;
  std::string outputName;
};

// The directory part is cut at its last "\", "/" or ":", so the output is
// always made in the current directory, whichever system wrote the name.
TEST(WindowsDecipheredName, IsDollarAndTheLastComponentOfTheStoredName) {
  const DecipheredNameCase cases[] = {
      {"REPORT.TXT", "$REPORT.TXT"},
      {"", "$"},
      {"DIR\\REPORT.TXT", "$REPORT.TXT"},
      {"C:REPORT.TXT", "$REPORT.TXT"},
      {"C:\\DIR\\SUB\\A.B", "$A.B"},
      {"..\\..\\Windows\\win.ini", "$win.ini"},
      {"../../etc/passwd", "$passwd"},
      {"\\\\server\\share\\f", "$f"},
      {"a\\b/c", "$c"},
      {"a/b\\c", "$c"},
      {"a/b:c", "$c"},
      {"DIR\\", "$"},
      {"C:", "$"},
      {"..", "$.."}, // no separator: kept whole, and refused by the system
      {"a.b.c", "$a.b.c"},
  };
  for (const DecipheredNameCase &c : cases) {
    EXPECT_EQ(DecipheredName(c.storedName), c.outputName)
        << "stored name \"" << c.storedName << "\"";
  }
}

} // namespace
