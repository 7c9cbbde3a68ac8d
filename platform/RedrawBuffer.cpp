#include "platform/RedrawBuffer.h"

#include <atomic>
#include <cstring>

namespace sys {

void FlushRedraws(RedrawBuffer &buffer, ConsoleBytesWriter write) {
  if (buffer.sent == buffer.kept && buffer.kept == 0)
    return;
  // A handler that ends the program sends only what is not yet written.
  if (buffer.hold != nullptr)
    buffer.hold();
  while (buffer.sent < buffer.kept) {
    size_t from = static_cast<size_t>(buffer.sent);
    size_t size = static_cast<size_t>(buffer.kept) - from;
    write(buffer.bytes + from, size);
    buffer.sent = buffer.kept.load();
  }
  buffer.kept = 0;
  buffer.sent = 0;
  if (buffer.release != nullptr)
    buffer.release();
}

void AddRedraw(RedrawBuffer &buffer, std::string_view text, ConsoleBytesWriter write) {
  if (text.size() > kMaxRedrawBytes - 1)
    text = text.substr(0, kMaxRedrawBytes - 1);
  const bool changed = !buffer.anyShown || text != std::string_view(buffer.shown, buffer.shownSize);
  const size_t size = 1 + text.size();
  if (static_cast<size_t>(buffer.kept) + size > kRedrawBufferBytes)
    FlushRedraws(buffer, write);
  char *at = buffer.bytes + buffer.kept;
  at[0] = '\r';
  std::memcpy(at + 1, text.data(), text.size());
  // A handler must never see the new count before the bytes it covers.
  std::atomic_signal_fence(std::memory_order_release);
  buffer.kept = static_cast<int>(static_cast<size_t>(buffer.kept) + size);
  if (changed) {
    std::memcpy(buffer.shown, text.data(), text.size());
    buffer.shownSize = text.size();
    buffer.anyShown = true;
    FlushRedraws(buffer, write);
  }
}

} // namespace sys
