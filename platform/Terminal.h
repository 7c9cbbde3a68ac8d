// The console device of the system the program runs on: where console text
// goes and keys come from, and the settings the program changes there and
// always puts back. Each system implements it; the console service above it
// is the same everywhere.
#pragma once

#include <string_view>

#include "platform/LineEditor.h"

namespace sys {

// Opens the console (the controlling terminal on Linux, CONOUT$ and CONIN$ on
// Windows) if the program has one, otherwise standard error and standard
// input serve, so that standard output carries only data. Then installs the
// handlers of the ends (InstallEndings in platform/Ending.h), which write to it.
void TerminalStart();

// Puts the console's settings back as they were at the start. Safe to call
// more than once, and from wherever an ending runs.
void TerminalRestore();

// Console text, after the progress redraws held back.
void TerminalWrite(std::string_view text);
// One progress redraw of the text from column 1, held back while unchanged,
// and dropped when the console is not a terminal (a log gets no redraws).
void TerminalRedraw(std::string_view text);
// Writes the progress redraws held back.
void TerminalFlush();

// Whether the program reads keys itself and edits lines, on a console it may
// set for that.
bool TerminalCanEdit();
void TerminalEnterRawMode();
void TerminalLeaveRawMode();
// The next key while the line editor reads; a break when input has ended.
Key TerminalReadKey();
// One byte of input that is not a console; false at its end.
bool TerminalReadByte(unsigned char &byte);

// The console's text at an end from outside (platform/Ending.h): the redraws
// held back, then "^C" and a line end after a break. No console text follows
// it; TerminalRestore is the end's to call. Safe in a signal handler, and on
// Windows on the control handler's thread.
void TerminalShowEnding(bool broken);

} // namespace sys
