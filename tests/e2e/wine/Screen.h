// What a terminal shows after a stream of bytes: the text of its rows. Wine's
// console redraws with escape sequences of its own and ends lines with
// "\r\r\n", so its output is compared as the screen it leaves, not byte for
// byte.
#pragma once

#include <string>
#include <string_view>

namespace wine {

// The rows that hold anything, each without its trailing blanks, joined by
// "\n" (none after the last). Text, CR, LF, BS, TAB and the CSI sequences for
// cursor movement and erasing apply; colours, cursor visibility, titles and
// other sequences show nothing.
std::string RenderScreen(std::string_view bytes, int columns = 80, int rows = 25);

// The rendering of text written with "\n" line ends.
std::string ScreenOf(std::string_view text);

} // namespace wine
