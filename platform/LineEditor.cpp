#include "platform/LineEditor.h"

#include "platform/Utf8.h"

namespace sys {

namespace {

// Steps back over the columns, blanks them and steps back again, in one
// write; nothing for a character drawn over the one before it.
void EraseColumns(int columns, void (*echo)(std::string_view)) {
  constexpr std::string_view kErase[] = {"", "\b \b", "\b\b  \b\b"};
  if (columns > 0)
    echo(kErase[columns]);
}

// The screen shows one character for all the bytes of one, so Backspace takes
// them all, and the columns that character took: the name and what the user
// sees stay the same.
void EraseLast(std::string &line, void (*echo)(std::string_view)) {
  if (line.empty())
    return;
  size_t start = line.size() - 1;
  while (start > 0 && IsContinuation(static_cast<unsigned char>(line[start])) &&
         line.size() - start < 4)
    --start;
  if (SequenceLength(static_cast<unsigned char>(line[start])) != line.size() - start)
    start = line.size() - 1; // not one whole character: a lone byte goes
  const std::string_view erased = std::string_view(line).substr(start);
  const Utf8Character character = FirstCharacter(erased);
  // A terminal shows a byte that is no UTF-8 as one replacement character.
  const bool whole = character.whole && character.length == erased.size();
  const int columns = whole ? ShownColumns(character.codePoint) : 1;
  line.resize(start);
  EraseColumns(columns, echo);
}

// Where the last character stands: how many of its bytes are still due, and
// whether it is being dropped because the line has no room for all of it.
struct Typing {
  size_t awaited = 0;
  bool dropping = false;
};

// A character is taken whole or not at all, so that a full line never ends in
// half of one.
void Append(std::string &line, unsigned char byte, Typing &typing, void (*echo)(std::string_view)) {
  if (IsContinuation(byte) && typing.awaited > 0) {
    --typing.awaited;
  } else {
    size_t length = IsContinuation(byte) ? 1 : SequenceLength(byte);
    typing.awaited = length - 1;
    typing.dropping = line.size() + length > kMaxLineBytes;
  }
  if (typing.dropping)
    return;
  line.push_back(static_cast<char>(byte));
  echo(std::string_view(line).substr(line.size() - 1));
}

} // namespace

bool EditLine(Key (*nextKey)(), void (*echo)(std::string_view), std::string &line) {
  line.clear();
  Typing typing;
  for (;;) {
    Key key = nextKey();
    switch (key.kind) {
    case KeyKind::Enter:
      echo("\n");
      return true;
    case KeyKind::Break:
      return false;
    case KeyKind::Backspace:
      EraseLast(line, echo);
      typing = Typing{};
      break;
    case KeyKind::Escape:
      while (!line.empty())
        EraseLast(line, echo);
      typing = Typing{};
      break;
    case KeyKind::Character:
      Append(line, key.byte, typing, echo);
      break;
    case KeyKind::Ignored:
      break;
    }
  }
}

bool ReadPlainLine(bool (*readByte)(unsigned char &), std::string &line) {
  line.clear();
  unsigned char byte = 0, last = 0;
  bool any = false;
  size_t length = 0; // of the whole line, up to one more than is kept
  while (readByte(byte)) {
    any = true;
    if (byte == '\n')
      break;
    last = byte;
    // Bytes past the longest line are dropped: an input that never ends a
    // line cannot grow it without bound.
    if (line.size() < kMaxLineBytes + 1)
      line.push_back(static_cast<char>(byte));
    if (length <= kMaxLineBytes + 1)
      ++length;
  }
  // The "\r" of a CR LF line end, when it was kept.
  if (last == '\r' && length == line.size())
    line.pop_back();
  return any;
}

} // namespace sys
