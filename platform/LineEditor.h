// The line editor: what each key does to the line being typed and to the
// screen. Each system delivers the keys; the editing is the same everywhere.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace sys {

enum class KeyKind {
  Character, // one byte of the typed text (UTF-8 arrives a byte at a time)
  Backspace, // deletes the last whole character
  Escape,    // deletes the whole line
  Enter,     // ends the line
  Break,     // Ctrl-C, or the end of the keyboard's input
  Ignored,   // Tab, Ctrl-Z, function and arrow keys: nothing happens
};

struct Key {
  KeyKind kind = KeyKind::Ignored;
  unsigned char byte = 0; // the text byte of a Character
};

// A typed line holds at most this many bytes; further keys are ignored.
constexpr size_t kMaxLineBytes = 255;

// Reads keys until Enter, echoing every change, and leaves the line without
// its line end. False on a break: the caller ends the program.
bool EditLine(Key (*nextKey)(), void (*echo)(std::string_view), std::string &line);

// A line from input that is not a keyboard, as it comes, up to "\n" (a "\r"
// before it dropped). A longer line than kMaxLineBytes is no line a keyboard
// could type: its first kMaxLineBytes + 1 bytes are kept, so that the caller
// sees it is too long, and the rest is read and dropped. False when the input
// has ended before any byte.
bool ReadPlainLine(bool (*readByte)(unsigned char &), std::string &line);

} // namespace sys
