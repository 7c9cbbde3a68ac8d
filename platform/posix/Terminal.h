// The console's terminal: where console text goes and keys come from, and the
// terminal settings the program changes and always puts back.
#pragma once

#include <string_view>

namespace sys {

// Opens the controlling terminal if there is one, turns its echo off while
// the program runs (the program echoes what it reads itself, and shows "^C"
// itself), and installs the break and termination handling.
void TerminalStart();

// Puts the terminal's settings back as they were at the start. Safe in a
// signal handler, and safe to call more than once.
void TerminalRestore();

void TerminalWrite(std::string_view text);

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
