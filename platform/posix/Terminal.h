// The console's terminal: where console text goes and keys come from, the
// terminal settings the program changes and always puts back, and the
// handling of every signal that ends the program.
#pragma once

#include <string_view>

namespace sys {

// Opens the controlling terminal if there is one, and turns off its echo of
// control characters while the program runs (the program shows "^C" itself).
// Installs the break handling and, for every signal whose default action ends
// a program, a handler that puts the terminal back before that end.
void TerminalStart();

// Puts the terminal's settings back as they were at the start. Safe in a
// signal handler, and safe to call more than once.
void TerminalRestore();

// Console text, after the progress redraws held back.
void TerminalWrite(std::string_view text);
// A progress redraw, "\r" and the text: held back while the text is unchanged,
// and dropped when the console is not a terminal.
void TerminalRedraw(std::string_view text);
// Writes the progress redraws held back. Safe in a signal handler.
void TerminalFlush();

// Whether the program may put the terminal in raw mode and edit lines itself.
bool TerminalCanEdit();
void TerminalEnterRawMode();
void TerminalLeaveRawMode();
// Reads one key byte; false at the end of input. On a terminal, in raw mode.
bool TerminalReadByte(unsigned char &byte);
// Whether another byte arrives within a short while (the rest of an escape sequence).
bool TerminalByteFollows();

// Ctrl-C: "^C" and a line end on the screen, the terminal put back, exit status 255.
[[noreturn]] void TerminalBreak();

} // namespace sys
