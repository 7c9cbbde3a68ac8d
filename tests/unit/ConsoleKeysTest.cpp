// Key events as a console delivers them, turned into the line editor's keys.
#include <gtest/gtest.h>

#include <initializer_list>
#include <string>
#include <vector>

#include "platform/ConsoleKeys.h"

namespace {

constexpr uint16_t kVkBack = 0x08, kVkTab = 0x09, kVkReturn = 0x0D, kVkEscape = 0x1B,
                   kVkLeft = 0x25, kVkF1 = 0x70, kVkShift = 0x10, kVkCancel = 0x03;

sys::ConsoleKeyEvent Down(uint16_t virtualKey, char16_t unit, uint16_t repeats = 1) {
  return {true, virtualKey, unit, repeats};
}

// The keys of the events, a Character written as its byte, the others by name.
std::string KeysOf(std::initializer_list<sys::ConsoleKeyEvent> events) {
  sys::ConsoleKeys keys;
  std::string out;
  for (const sys::ConsoleKeyEvent &event : events) {
    sys::TakeEvent(keys, event);
    while (sys::HasKey(keys)) {
      sys::Key key = sys::TakeKey(keys);
      switch (key.kind) {
      case sys::KeyKind::Character:
        out.push_back(static_cast<char>(key.byte));
        break;
      case sys::KeyKind::Backspace:
        out += "<BS>";
        break;
      case sys::KeyKind::Escape:
        out += "<ESC>";
        break;
      case sys::KeyKind::Enter:
        out += "<CR>";
        break;
      case sys::KeyKind::Break:
        out += "<BREAK>";
        break;
      case sys::KeyKind::Ignored:
        out += "<IGNORED>"; // never queued
        break;
      }
    }
  }
  return out;
}

TEST(ConsoleKeys, EditingKeysAndCharacters) {
  EXPECT_EQ(KeysOf({Down('A', 'a'), Down('B', 'B'), Down(kVkBack, 8), Down(kVkEscape, 27),
                    Down(kVkReturn, 13)}),
            "aB<BS><ESC><CR>");
}

TEST(ConsoleKeys, CtrlCAndCtrlBreakAreBreaks) {
  EXPECT_EQ(KeysOf({Down('C', 3)}), "<BREAK>");
  EXPECT_EQ(KeysOf({Down(kVkCancel, 0)}), "<BREAK>");
}

// Tab, Ctrl-Z, function and arrow keys, a bare Shift and every key's release
// give nothing.
TEST(ConsoleKeys, KeysThatDoNothing) {
  EXPECT_EQ(KeysOf({Down(kVkTab, 9),
                    Down('Z', 26),
                    Down(kVkF1, 0),
                    Down(kVkLeft, 0),
                    Down(kVkShift, 0),
                    {false, 'A', 'a', 1},
                    {false, kVkReturn, 13, 1}}),
            "");
}

TEST(ConsoleKeys, CharactersArriveAsUtf8Bytes) {
  EXPECT_EQ(KeysOf({Down(0, u'\u00e9'), Down(0, u'\u20ac')}), "\xc3\xa9\xe2\x82\xac");
  // U+1F600 in two events, its surrogates.
  EXPECT_EQ(KeysOf({Down(0, 0xD83D), Down(0, 0xDE00)}), "\xf0\x9f\x98\x80");
  // A lone half of a pair types nothing.
  EXPECT_EQ(KeysOf({Down(0, 0xDE00), Down('A', 'a')}), "a");
}

TEST(ConsoleKeys, HeldKeysRepeat) {
  EXPECT_EQ(KeysOf({Down('A', 'a', 3), Down(0, u'\u00e9', 2), Down(kVkBack, 8, 2)}),
            "aaa\xc3\xa9\xc3\xa9<BS><BS>");
}

} // namespace
