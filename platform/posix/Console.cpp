#include "platform/Console.h"

#include "platform/LineEditor.h"
#include "platform/TerminalKeys.h"
#include "platform/posix/Terminal.h"

namespace sys {

namespace {

TerminalBytes gKeyboard{TerminalReadByte, TerminalByteFollows};

Key NextKey() {
  return NextTerminalKey(gKeyboard);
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

// On a terminal the program puts in raw mode, it edits the line itself and
// echoes every key. Otherwise the line comes as it is; the end of input ends
// the program as a break does.
std::string ConsoleReadLine() {
  std::string line;
  if (TerminalCanEdit()) {
    TerminalEnterRawMode();
    bool ended = EditLine(NextKey, TerminalWrite, line);
    TerminalLeaveRawMode();
    if (!ended)
      TerminalBreak();
  } else if (!ReadPlainLine(TerminalReadByte, line)) {
    TerminalBreak();
  }
  return line;
}

} // namespace sys
