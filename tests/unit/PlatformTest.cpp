// The pure pieces of the platform layer that every system shares: pattern
// matching, the unfinished output's hidden name, rounding of the written
// number and the report. Each system's path
// rules and error numbers have their tables in unit/posix and unit/windows.
#include <gtest/gtest.h>

#include "platform/Number.h"
#include "platform/OwnName.h"
#include "platform/RunError.h"
#include "platform/Wildcard.h"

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
    // "?" takes one whole UTF-8 character, of two, three or four bytes.
    {"caf?.txt", "caf\xc3\xa9.txt", true},
    {"caf??.txt", "caf\xc3\xa9.txt", false},
    {"?.txt", "\xe6\x97\xa5.txt", true},
    {"?.txt", "\xf0\x9f\x98\x80.txt", true},
    {"????.txt", "\xf0\x9f\x98\x80.txt", false},
    {"?", "\xf4\x8f\xbf\xbf", true}, // U+10FFFF, the last there is
    {"??", "e\xcc\x81", true},       // a combining mark is a character of its own
    // A byte that is part of no valid UTF-8 is one character: a Latin-1 byte,
    // a sequence cut short, an overlong form, a surrogate, a value past
    // U+10FFFF, a continuation byte alone.
    {"caf?.txt", "caf\xe9.txt", true},
    {"caf??.txt", "caf\xe6\x97.txt", true},
    {"??", "\xc0\x80", true},
    {"?", "\xc0\x80", false},
    {"???", "\xed\xa0\x80", true},
    {"????", "\xf4\x90\x80\x80", true},
    {"?", "\xf4\x90\x80\x80", false},
    {"a?", "a\x80", true},
    // "*" and literal characters keep to whole characters too.
    {"*?", "\xc3\xa9", true},
    {"*\xa9", "\xc3\xa9", false},
    {"caf\xc3?", "caf\xc3\xa9", false},
    {"caf\xc3*", "caf\xc3\xa9", false},
    {"caf\xc3\xa9.txt", "caf\xc3\xa9.txt", true},
    {"*.txt", "\xe6\x97\xa5\xe6\x9c\xac.txt", true},
    {"*?\xa9", "\xc3\xa9\xa9", true},
};

TEST(Wildcard, MatchesAsTable) {
  for (const MatchCase &c : kMatchCases)
    EXPECT_EQ(sys::MatchesPattern(c.name, c.pattern), c.matches)
        << "pattern \"" << c.pattern << "\" on name \"" << c.name << "\"";
}

// Only the exact form is another run's output: a file of the user's that
// merely looks like one is still found.
TEST(HiddenName, IsTheUnfinishedOutputsFormOnly) {
  const std::pair<const char *, bool> cases[] = {
      {".kestrix-0123456789abcdef.part", true},
      {".kestrix-ffffffffffffffff.part", true},
      {".kestrix-0123456789ABCDEF.part", false},
      {".kestrix-0123456789abcdeg.part", false},
      {".kestrix-0123456789abcde.part", false},
      {".kestrix-0123456789abcdef0.part", false},
      {".kestrix-0123456789abcdef.part.txt", false},
      {"kestrix-0123456789abcdef.part", false},
      {"a.kestrix-0123456789abcdef.part", false},
      {".kestrix-0123456789abcdef.cpt", false},
      {"", false},
  };
  for (auto [name, unfinished] : cases)
    EXPECT_EQ(sys::IsOwnOutputName(name), unfinished) << name;
}

TEST(Number, RoundsHalvesUpwards) {
  const std::pair<double, const char *> cases[] = {
      {0.0, "0"},    {0.4, "0"},     {0.5, "1"},        {37.5, "38"},
      {99.5, "100"}, {99.91, "100"}, {66.666666, "67"}, {100.0, "100"},
  };
  for (auto [value, text] : cases)
    EXPECT_EQ(sys::FormatWholeNumber(value), text) << "value " << value;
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
  // The same whichever compiler wrote the path.
  EXPECT_EQ(sys::SourceFileId("C:\\x\\y\\EncryptRun.cpp"), sys::SourceFileId("EncryptRun.cpp"));
  EXPECT_NE(sys::SourceFileId("EncryptRun.cpp"), sys::SourceFileId("DecryptRun.cpp"));
}

} // namespace
