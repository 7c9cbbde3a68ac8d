// The line editor over a script of terminal bytes: the line it keeps and the
// echo it writes must tell the same story, byte for byte.
#include <gtest/gtest.h>

#include <string>
#include <string_view>

#include "platform/LineEditor.h"
#include "platform/TerminalKeys.h"
#include "tests/support/SameBytes.h"

namespace {

// The keyboard of one case: the bytes still to come, and what was echoed.
std::string_view gTyped;
std::string gEcho;

bool ReadTyped(unsigned char &byte) {
  if (gTyped.empty())
    return false;
  byte = static_cast<unsigned char>(gTyped.front());
  gTyped.remove_prefix(1);
  return true;
}

// Everything a script holds has arrived at once, as a key's sequence does.
bool TypedFollows() {
  return !gTyped.empty();
}

sys::TerminalBytes gBytes{ReadTyped, TypedFollows};

sys::Key NextKey() {
  return sys::NextTerminalKey(gBytes);
}

void Echo(std::string_view text) {
  gEcho += text;
}

struct EditCase {
  const char *name;
  std::string_view typed;
  bool ends; // false: a break
  std::string line;
  std::string echo;
};

const std::string kLong(300, 'a');

const EditCase kEditCases[] = {
    {"PlainLine", "R.TXT\r", true, "R.TXT", "R.TXT\n"},
    {"LineFeedEnds", "R\n", true, "R", "R\n"},
    {"EmptyLine", "\r", true, "", "\n"},
    {"BackspaceAndDelete",
     "AB\x7f"
     "C\bD\r",
     true, "AD", "AB\b \bC\b \bD\n"},
    {"BackspaceOnEmptyLine", "\x7fX\r", true, "X", "X\n"},
    {"BackspaceTakesAWholeCharacter", "x\xc3\xa9\x7f\r", true, "x", "x\xc3\xa9\b \b\n"},
    {"BackspaceTakesAFourByteCharacter", "\xf0\x9f\x99\x82\x7f\r", true, "",
     "\xf0\x9f\x99\x82\b\b  \b\b\n"},
    {"BackspaceTakesAStrayByteAlone", "a\x80\x7f\r", true, "a", "a\x80\b \b\n"},
    // Backspace blanks the columns the character took: two for East Asian
    // wide and fullwidth characters and emoji, none for a combining mark.
    {"BackspaceOverAWideCharacter", "a\xe6\x97\xa5\x7fZ\r", true, "aZ",
     "a\xe6\x97\xa5\b\b  \b\bZ\n"},
    {"BackspaceOverAHangulSyllable", "\xed\x95\x9c\x7f\r", true, "", "\xed\x95\x9c\b\b  \b\b\n"},
    {"BackspaceOverAFullwidthLetter", "\xef\xbc\xa1\x7f\r", true, "", "\xef\xbc\xa1\b\b  \b\b\n"},
    {"BackspaceOverAnEmojiOfTheSupplement", "\xf0\x9f\xa6\x8a\x7f\r", true, "",
     "\xf0\x9f\xa6\x8a\b\b  \b\b\n"},
    {"BackspaceOverANarrowSymbol", "\xe2\x82\xac\x7f\r", true, "", "\xe2\x82\xac\b \b\n"},
    {"BackspaceOverACombiningMark", "e\xcc\x81\x7f\r", true, "e", "e\xcc\x81\n"},
    {"BackspaceOverAZeroWidthJoiner", "a\xe2\x80\x8d\x7f\r", true, "a", "a\xe2\x80\x8d\n"},
    {"EscapeClearsTheLine", "ABC\x1b\r", true, "", "ABC\b \b\b \b\b \b\n"},
    {"EscapeThenKeyStarts", "AB\x1bx\r", true, "x", "AB\b \b\b \bx\n"},
    {"EscapeClearsWholeCharacters",
     "\xc3\xa9"
     "a\x1b"
     "b\r",
     true, "b",
     "\xc3\xa9"
     "a\b \b\b \bb\n"},
    {"EscapeClearsColumnsOfEveryWidth",
     "a\xe6\x97\xa5"
     "e\xcc\x81\x1b\r",
     true, "",
     "a\xe6\x97\xa5"
     "e\xcc\x81"
     "\b \b"
     "\b\b  \b\b"
     "\b \b\n"},
    {"ArrowKeysDoNothing", "A\x1b[D\x1b[1;5CB\r", true, "AB", "AB\n"},
    {"FunctionKeyDoesNothing", "A\x1bOPB\r", true, "AB", "AB\n"},
    {"TabAndCtrlZDoNothing",
     "A\t\x1a"
     "B\r",
     true, "AB", "AB\n"},
    {"CtrlCBreaks", "AB\x03", false, "AB", "AB"},
    {"EndOfInputBreaks", "AB", false, "AB", "AB"},
};

TEST(LineEditor, KeepsTheLineAndTheEchoInStep) {
  for (const EditCase &c : kEditCases) {
    SCOPED_TRACE(c.name);
    gTyped = c.typed;
    gEcho.clear();
    gBytes.pending = -1;
    std::string line;
    bool ends = sys::EditLine(NextKey, Echo, line);
    EXPECT_EQ(ends, c.ends);
    EXPECT_EQ(line, c.line);
    EXPECT_EQ(gEcho, c.echo);
  }
}

TEST(LineEditor, AFullLineTakesNoPartOfACharacter) {
  // 254 bytes, then "é" (two bytes) has no room: it is dropped whole, and so
  // is everything after it but Enter.
  std::string typed(254, 'a');
  typed += "\xc3\xa9"
           "b\xc3\xa9\r";
  gTyped = typed;
  gEcho.clear();
  gBytes.pending = -1;
  std::string line;
  ASSERT_TRUE(sys::EditLine(NextKey, Echo, line));
  EXPECT_EQ(line, std::string(254, 'a') + "b");
  EXPECT_EQ(gEcho, std::string(254, 'a') + "b\n");

  const std::string longLine = kLong + "\r"; // gTyped views it: it must outlive the edit
  gTyped = longLine;
  gEcho.clear();
  ASSERT_TRUE(sys::EditLine(NextKey, Echo, line));
  EXPECT_EQ(line.size(), sys::kMaxLineBytes);
}

bool ReadPlain(unsigned char &byte) {
  return ReadTyped(byte);
}

TEST(LineEditor, PlainInputIsTakenAsItComes) {
  const std::string full(sys::kMaxLineBytes, 'a');
  const std::string tooLong = full + "bcd\n", fullWithReturn = full + "\r\n";
  const std::string oneTooMany = full + "b\r\n", returnInside = full + "\rxyz\n";
  struct PlainCase {
    std::string_view input;
    bool any;
    std::string line;
  } cases[] = {
      {"R.TXT\n", true, "R.TXT"},
      {"R.TXT\r\n", true, "R.TXT"},
      {"\x1b[A\t\n", true, "\x1b[A\t"},
      {"last", true, "last"},
      {"", false, ""},
      // Past the longest line the bytes are dropped up to the line end, and
      // one byte too many stays, so that the line shows it was too long:
      // the "\r" of a line end counts for nothing, one inside the line does.
      {tooLong, true, full + "b"},
      {oneTooMany, true, full + "b"},
      {returnInside, true, full + "\r"},
      {fullWithReturn, true, full},
  };
  for (const PlainCase &c : cases) {
    SCOPED_TRACE(support::Printable(c.input.substr(0, 40)));
    gTyped = c.input;
    std::string line;
    EXPECT_EQ(sys::ReadPlainLine(ReadPlain, line), c.any);
    EXPECT_EQ(line, c.line);
  }
}

} // namespace
