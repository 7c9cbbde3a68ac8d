#include "platform/Console.h"

#include "platform/Ending.h"
#include "platform/LineEditor.h"
#include "platform/Terminal.h"

namespace sys {

void ConsoleWrite(std::string_view text) {
  TerminalWrite(text);
}

void ConsoleWriteLineEnd() {
  TerminalWrite("\n");
}

void ConsoleRewriteLine(std::string_view text) {
  TerminalRedraw(text);
}

// On a console the program may set, it edits the line itself and echoes
// every key. Otherwise the line comes as it is; the end of input ends the
// program as a break does.
std::string ConsoleReadLine() {
  std::string line;
  TerminalFlush();
  if (TerminalCanEdit()) {
    TerminalEnterRawMode();
    bool ended = EditLine(TerminalReadKey, TerminalWrite, line);
    TerminalLeaveRawMode();
    if (!ended)
      EndByBreak();
  } else if (!ReadPlainLine(TerminalReadByte, line)) {
    EndByBreak();
  }
  return line;
}

} // namespace sys
