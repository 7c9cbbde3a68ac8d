// Names and typed text as characters: a name may hold any bytes, so where they
// are valid UTF-8 they are read as its characters, and a byte that is not part
// of valid UTF-8 is a character on its own.
#pragma once

#include <cstddef>
#include <string_view>

namespace sys {

struct Utf8Character {
  size_t length = 0;      // its bytes, at least 1
  char32_t codePoint = 0; // for a byte on its own, the byte's value
  bool whole = false;     // a valid UTF-8 sequence; false for a byte on its own
};

// Whether the byte continues a UTF-8 sequence rather than starting one.
inline bool IsContinuation(unsigned char byte) {
  return (byte & 0xC0) == 0x80;
}

// How many bytes the UTF-8 sequence that starts with this byte takes, by the
// lead byte's form alone; 1 for a byte that starts none, so that any text
// still edits byte by byte.
inline size_t SequenceLength(unsigned char lead) {
  if ((lead & 0xE0) == 0xC0)
    return 2;
  if ((lead & 0xF0) == 0xE0)
    return 3;
  if ((lead & 0xF8) == 0xF0)
    return 4;
  return 1;
}

// The character that the text starts with; the text must not be empty.
// Overlong forms, surrogates and values past U+10FFFF are not valid UTF-8.
Utf8Character FirstCharacter(std::string_view text);

// How many columns of a terminal the character takes: 2 for East Asian wide
// and fullwidth characters (emoji among them), 0 for combining marks and the
// zero-width characters, 1 for every other.
int ShownColumns(char32_t codePoint);

} // namespace sys
