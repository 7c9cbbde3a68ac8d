// The console: the terminal the user sits at, even when standard input or
// output is redirected. Writes show at once and never fail.
#pragma once

#include <string>
#include <string_view>

namespace sys {

void ConsoleWrite(std::string_view text);
void ConsoleWriteLineEnd();
// The text from column 1 of the row the cursor stands on, over what stood
// there; in one write, since a progress line is redrawn once per block.
void ConsoleRewriteLine(std::string_view text);

// One line from the keyboard, echoed, without its line end; may be empty.
// Backspace deletes the last character, Esc the whole line, Enter ends it.
std::string ConsoleReadLine();

} // namespace sys
