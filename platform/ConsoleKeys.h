// Keys from a console that delivers key events (the Windows console): a
// virtual-key code and the UTF-16 unit it types, for each press.
#pragma once

#include <cstdint>

#include "platform/LineEditor.h"

namespace sys {

// One key event as the console reports it.
struct ConsoleKeyEvent {
  bool keyDown = false;
  uint16_t virtualKey = 0;
  char16_t unit = 0;    // the UTF-16 unit typed; 0 for a key that types nothing
  uint16_t repeats = 1; // a held key arrives as one event with a count
};

// The keys of the events so far, one at a time: a typed character arrives as
// the bytes of its UTF-8 form, as from a terminal.
struct ConsoleKeys {
  unsigned char bytes[4] = {};
  int byteCount = 0;
  int nextByte = 0;
  uint16_t repeatsLeft = 0; // further copies of the last key
  Key last{};
  char16_t highSurrogate = 0; // the first half of a character outside the BMP
};

// Whether the queue holds a key that needs no further event.
bool HasKey(const ConsoleKeys &keys);
Key TakeKey(ConsoleKeys &keys);

// Takes one event: afterwards HasKey tells whether it gave a key.
void TakeEvent(ConsoleKeys &keys, const ConsoleKeyEvent &event);

} // namespace sys
