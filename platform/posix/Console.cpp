#include "platform/Console.h"

#include "platform/posix/Terminal.h"

namespace {

// A typed line holds at most this many characters; further keys are ignored.
constexpr size_t kMaxLine = 255;

constexpr unsigned char kCtrlC = 0x03;
constexpr unsigned char kBackspace = 0x08;
constexpr unsigned char kEscape = 0x1B;
constexpr unsigned char kDelete = 0x7F;

// The rest of an escape sequence that a function or arrow key sends: "[" and
// its parameters up to a final byte, or "O" and one byte. Returns the byte
// that turned out not to belong to a sequence, or -1 when there was none.
int SkipEscapeSequence() {
  unsigned char byte;
  if (!TerminalByteFollows() || !TerminalReadByte(byte))
    return -1;
  if (byte == 'O') {
    if (TerminalByteFollows())
      TerminalReadByte(byte);
    return -2;
  }
  if (byte != '[')
    return byte;
  while (TerminalByteFollows() && TerminalReadByte(byte)) {
    if (byte >= 0x40 && byte <= 0x7E)
      break;
  }
  return -2;
}

void EraseTyped(std::string &line, size_t count) {
  for (; count > 0 && !line.empty(); --count) {
    line.pop_back();
    TerminalWrite("\b \b");
  }
}

// The line editor on a terminal in raw mode; the program echoes every key.
std::string EditLine() {
  std::string line;
  TerminalEnterRawMode();
  int pending = -1;
  for (;;) {
    unsigned char byte;
    if (pending >= 0) {
      byte = static_cast<unsigned char>(pending);
      pending = -1;
    } else if (!TerminalReadByte(byte)) {
      TerminalBreak();
    }
    if (byte == '\r' || byte == '\n') {
      TerminalWrite("\n");
      break;
    }
    if (byte == kCtrlC)
      TerminalBreak();
    if (byte == kBackspace || byte == kDelete) {
      EraseTyped(line, 1);
    } else if (byte == kEscape) {
      int next = SkipEscapeSequence();
      if (next == -2)
        continue; // a function or arrow key: does nothing
      EraseTyped(line, line.size());
      pending = next;
    } else if (byte >= 0x20 && line.size() < kMaxLine) {
      line.push_back(static_cast<char>(byte));
      TerminalWrite(std::string_view(line).substr(line.size() - 1));
    }
    // Tab, Ctrl-Z and every other control key do nothing.
  }
  TerminalLeaveRawMode();
  return line;
}

// Without a terminal, or on one the program may not set: one line of input as
// it comes. The end of input ends the program as a break does.
std::string ReadPlainLine() {
  std::string line;
  unsigned char byte;
  bool any = false;
  while (TerminalReadByte(byte)) {
    any = true;
    if (byte == '\n')
      break;
    line.push_back(static_cast<char>(byte));
  }
  if (!any)
    TerminalBreak();
  if (!line.empty() && line.back() == '\r')
    line.pop_back();
  return line;
}

} // namespace

void ConsoleWrite(std::string_view text) {
  TerminalWrite(text);
}

void ConsoleWriteLineEnd() {
  TerminalWrite("\n");
}

void ConsoleRewriteLine(std::string_view text) {
  char line[128];
  size_t size = text.size() < sizeof line - 1 ? text.size() : sizeof line - 1;
  line[0] = '\r';
  text.copy(line + 1, size);
  TerminalWrite(std::string_view(line, size + 1));
}

std::string ConsoleReadLine() {
  return TerminalCanEdit() ? EditLine() : ReadPlainLine();
}
