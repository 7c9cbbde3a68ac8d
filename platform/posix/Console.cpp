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
  TerminalRedraw(text);
}

// On a terminal the program puts in raw mode, it edits the line itself and
// echoes every key. Otherwise the line comes as it is; the end of input ends
// the program as a break does.
std::string ConsoleReadLine() {
  std::string line;
  TerminalFlush();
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
