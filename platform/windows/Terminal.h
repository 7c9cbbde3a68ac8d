// The console window the user sits at: where console text goes and keys come
// from, and the console modes the program changes and always puts back.
#pragma once

#include <string_view>

#include "platform/LineEditor.h"

namespace sys {

// Opens the console (CONOUT$ and CONIN$) if the program has one, and installs
// the break handling; without a console, standard error and standard input
// serve, so that standard output carries only data.
void TerminalStart();

// Puts the console modes back as they were at the start. Safe to call more
// than once, and from the break handler's thread.
void TerminalRestore();

// UTF-8 text, after the progress redraws held back; every "\n" is written as
// the system's line end, CR LF.
void TerminalWrite(std::string_view text);
// A progress redraw, "\r" and the text: held back while the text is unchanged,
// and dropped when there is no console (a log gets no redraws).
void TerminalRedraw(std::string_view text);
// Writes the progress redraws held back.
void TerminalFlush();

// Whether the program reads key events and edits lines itself.
bool TerminalCanEdit();
// Ctrl-C arrives as a key instead of as a break while the line editor reads.
void TerminalEnterRawMode();
void TerminalLeaveRawMode();
// The next key from the console's key events; a break when input has ended.
Key TerminalReadKey();
// One byte of input that is not a console; false at its end.
bool TerminalReadByte(unsigned char &byte);

// Ctrl-C: "^C" and a line end on the screen, the console put back, exit status 255.
[[noreturn]] void TerminalBreak();

} // namespace sys
