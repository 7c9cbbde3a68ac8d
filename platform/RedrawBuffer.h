// Progress redraws held back while their text stays the same, and sent in one
// write when it changes. A terminal's cost is per write, not per byte (a pty
// wakes a kernel worker for each), while the bytes that reach it stay exactly
// those of one write per redraw.
//
// The buffer may be sent from a signal handler that ends the program, so it is
// a plain record whose counts are published only after the bytes they cover.
#pragma once

#include <atomic>
#include <cstddef>
#include <string_view>

namespace sys {

// Enough for a few hundred redraws of "NN% done!".
constexpr size_t kRedrawBufferBytes = 4096;
// One redraw's "\r" and text; a longer text is cut.
constexpr size_t kMaxRedrawBytes = 128;

struct RedrawBuffer {
  char bytes[kRedrawBufferBytes];
  // bytes[sent, kept) wait to be written; bytes before sent are written.
  // Lock-free, so that a signal handler may read them.
  std::atomic<int> sent = 0;
  std::atomic<int> kept = 0;
  static_assert(std::atomic<int>::is_always_lock_free);
  char shown[kMaxRedrawBytes]; // the text of the last redraw, without its "\r"
  size_t shownSize = 0;
  bool anyShown = false;
  // Where an ending signal interrupts the program's own thread: it must wait
  // while held bytes are written and counted, or it would send the bytes of
  // that write once more. Not set where the ending runs on a thread of its own
  // and a lock keeps the two apart.
  void (*hold)() = nullptr;
  void (*release)() = nullptr;
};

// Writes bytes to the console; async-signal-safe where the buffer is sent from
// a signal handler.
using ConsoleBytesWriter = void (*)(const char *data, size_t size);

// One redraw, "\r" and the text. It is held back while the text is the one
// shown last; a new text is written at once, after what was held back.
void AddRedraw(RedrawBuffer &buffer, std::string_view text, ConsoleBytesWriter write);

// Writes what is held back: before any other console text, and at every end.
void FlushRedraws(RedrawBuffer &buffer, ConsoleBytesWriter write);

} // namespace sys
