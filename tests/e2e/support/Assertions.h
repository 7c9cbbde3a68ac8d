// The checks of a run: how it ended, what its console showed on each stream,
// and the terminal it left. Each names what differs and shows the bytes.
#pragma once

#include <termios.h>

#include <gtest/gtest.h>

#include <string>
#include <string_view>

#include "PtyRun.h"
#include "tests/support/SameBytes.h"

namespace e2e {

// The line ends, both ways, in one place. The text as the pty shows it, or as
// a Windows program writes it: each "\n" becomes "\r\n".
std::string OnScreen(std::string_view text);
// The other way: each "\r\n" becomes "\n", as the tests write texts; a lone
// "\r" (a progress redraw) stays.
std::string WithLineFeeds(std::string_view bytes);

// The console text as a console that is not a terminal gets it: without the
// progress line's redraws ("\r" and "N% done!").
std::string WithoutRedraws(std::string_view text);

// Printable(bytes) and SameBytes(actual, expected), the comparison of bytes
// that names the first differing offset, are those of tests/support.
using support::Printable;
using support::SameBytes;

// Succeeds when the program ran through its script and exited with status.
testing::AssertionResult ExitedWith(const RunResult &result, int status);
// Succeeds when the program ran through its script and was ended by signal.
testing::AssertionResult KilledBy(const RunResult &result, int signal);

// Succeeds when the program ran through its script, exited with the status, and
// its console showed exactly text (written with "\n" line ends) where the mode
// puts the console: on the screen, or without a terminal on standard error and
// without the progress redraws; with nothing on a piped standard output.
testing::AssertionResult ConsoleShows(const RunResult &result, Mode mode, std::string_view text,
                                      int status = 0);

// Succeeds when both settings are the same in every flag, control character
// and speed.
testing::AssertionResult SameTerminalSettings(const termios &after, const termios &before);

} // namespace e2e
