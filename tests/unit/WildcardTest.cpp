// Pattern matching of names, which every system shares: "*" and "?" over whole
// UTF-8 characters, every other character literal and case-sensitive.
#include <gtest/gtest.h>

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

} // namespace
