// The console: the terminal the user sits at, even when standard input or
// output is redirected; without a terminal, standard error for text and
// standard input for lines, so that standard output carries only data. Writes
// show at once and never fail.
#pragma once

#include <string>
#include <string_view>

namespace sys {

void ConsoleWrite(std::string_view text);
void ConsoleWriteLineEnd();
// A file name, with each control character shown as "?" (C0, DEL and C1, as
// UTF-8 code points or as bytes that are no UTF-8), so that no name can drive
// the terminal. The name itself is unchanged.
void ConsoleWriteName(std::string_view name);
// The name as ConsoleWriteName shows it, to be written within a longer text:
// a console line goes out in one write.
std::string ShownName(std::string_view name);
// The text from column 1 of the row the cursor stands on, over what stood
// there. Only on a terminal: a log gets no progress redraws. Redraws of an
// unchanged text are held back and reach the terminal together, before any
// other console text, the run-time error report, or the program's end.
void ConsoleRewriteLine(std::string_view text);

// One line from the keyboard, echoed, without its line end; may be empty.
// Backspace deletes the last character, Esc the whole line, Enter ends it.
// The keyboard stops at kMaxLineBytes (LineEditor.h); a line read from input
// that is no keyboard comes back longer than that when it was.
std::string ConsoleReadLine();

} // namespace sys
