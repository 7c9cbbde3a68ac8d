#include "platform/Console.h"

#include "platform/LineEditor.h"
#include "platform/windows/Terminal.h"

namespace sys {

void ConsoleWrite(std::string_view text) {
  TerminalWrite(text);
}

void ConsoleWriteLineEnd() {
  TerminalWrite("\n");
}

// Column 1 is a carriage return away.
void ConsoleRewriteLine(std::string_view text) {
  TerminalRedraw(text);
}

// With a console, the program reads its key events and edits the line
// itself. Otherwise the line comes from standard input as it is; the end of
// input ends the program as a break does.
std::string ConsoleReadLine() {
  std::string line;
  TerminalFlush();
  if (TerminalCanEdit()) {
    TerminalEnterRawMode();
    bool ended = EditLine(TerminalReadKey, TerminalWrite, line);
    TerminalLeaveRawMode();
    if (!ended)
      TerminalBreak();
  } else if (!ReadPlainLine(TerminalReadByte, line)) {
    TerminalBreak();
  }
  return line;
}

} // namespace sys
