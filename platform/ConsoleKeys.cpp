/*
 * Turns console key events into single keys, with typed characters delivered as UTF-8 bytes.
 * TakeEvent classifies an event and fills the queue in ConsoleKeys; HasKey and TakeKey then drain
 * it, repeats included. The queue must be drained before the next event, because TakeEvent
 * discards whatever is left.
 */
#include "platform/ConsoleKeys.h"

namespace sys {

namespace {

// Virtual-key codes of the console's key events.
constexpr uint16_t kVkCancel = 0x03; // Ctrl-Break
constexpr uint16_t kVkBack = 0x08;
constexpr uint16_t kVkReturn = 0x0D;
constexpr uint16_t kVkEscape = 0x1B;

constexpr char16_t kCtrlC = 0x03;

bool IsHighSurrogate(char32_t unit) {
  return unit >= 0xD800 && unit <= 0xDBFF;
}
bool IsLowSurrogate(char32_t unit) {
  return unit >= 0xDC00 && unit <= 0xDFFF;
}

void QueueCharacter(ConsoleKeys &keys, char32_t code) {
  unsigned char *out = keys.bytes;
  if (code < 0x80) {
    *out++ = static_cast<unsigned char>(code);
  } else if (code < 0x800) {
    *out++ = static_cast<unsigned char>(0xC0 | (code >> 6));
    *out++ = static_cast<unsigned char>(0x80 | (code & 0x3F));
  } else if (code < 0x10000) {
    *out++ = static_cast<unsigned char>(0xE0 | (code >> 12));
    *out++ = static_cast<unsigned char>(0x80 | ((code >> 6) & 0x3F));
    *out++ = static_cast<unsigned char>(0x80 | (code & 0x3F));
  } else {
    *out++ = static_cast<unsigned char>(0xF0 | (code >> 18));
    *out++ = static_cast<unsigned char>(0x80 | ((code >> 12) & 0x3F));
    *out++ = static_cast<unsigned char>(0x80 | ((code >> 6) & 0x3F));
    *out++ = static_cast<unsigned char>(0x80 | (code & 0x3F));
  }
  keys.byteCount = static_cast<int>(out - keys.bytes);
  keys.nextByte = 0;
}

// The key an event stands for, or a character queued as its bytes.
Key Classify(ConsoleKeys &keys, const ConsoleKeyEvent &event) {
  // Tested first, because the control-character filter further down would otherwise drop Ctrl-C as
  // a unit below 0x20.
  if (event.unit == kCtrlC || event.virtualKey == kVkCancel)
    return Key{KeyKind::Break};
  switch (event.virtualKey) {
  case kVkBack:
    return Key{KeyKind::Backspace};
  case kVkEscape:
    return Key{KeyKind::Escape};
  case kVkReturn:
    return Key{KeyKind::Enter};
  default:
    break;
  }
  char32_t unit = event.unit;
  if (IsHighSurrogate(unit)) {
    // Half a character gives no key yet; it waits here for the event that brings the low half.
    keys.highSurrogate = event.unit;
    return Key{KeyKind::Ignored};
  }
  if (IsLowSurrogate(unit)) {
    if (keys.highSurrogate == 0)
      return Key{KeyKind::Ignored};
    // For example, 0xD83D then 0xDE00 gives 0x10000 + (0x3D << 10) + 0x200 = 0x1F600. A low half
    // with nothing waiting was dropped above.
    unit = 0x10000 + ((static_cast<char32_t>(keys.highSurrogate) - 0xD800) << 10) + (unit - 0xDC00);
  }
  keys.highSurrogate = 0;
  // Function and arrow keys type nothing; Tab, Ctrl-Z and the other control
  // keys type a control character: neither edits the line.
  if (unit < 0x20 || unit == 0x7F)
    return Key{KeyKind::Ignored};
  QueueCharacter(keys, unit);
  // TakeKey delivers the bytes from the queue, the first included; the byte returned here only
  // completes the key.
  return Key{KeyKind::Character, keys.bytes[0]};
}

} // namespace

bool HasKey(const ConsoleKeys &keys) {
  return keys.nextByte < keys.byteCount || keys.repeatsLeft > 0;
}

Key TakeKey(ConsoleKeys &keys) {
  if (keys.nextByte < keys.byteCount) {
    unsigned char byte = keys.bytes[keys.nextByte++];
    return Key{KeyKind::Character, byte};
  }
  if (keys.repeatsLeft > 0) {
    --keys.repeatsLeft;
    if (keys.last.kind == KeyKind::Character)
      keys.nextByte = 0; // the character's bytes once more
    // The recursion goes one level deep: with nextByte back at 0, the queue holds at least one
    // byte again.
    return keys.last.kind == KeyKind::Character ? TakeKey(keys) : keys.last;
  }
  return Key{KeyKind::Ignored};
}

void TakeEvent(ConsoleKeys &keys, const ConsoleKeyEvent &event) {
  // Even a key release empties the queue, but it leaves highSurrogate alone, so a release between
  // two halves does not break the pair.
  keys.byteCount = keys.nextByte = 0;
  keys.repeatsLeft = 0;
  if (!event.keyDown)
    return;
  Key key = Classify(keys, event);
  if (key.kind == KeyKind::Ignored)
    return;
  keys.last = key;
  if (key.kind == KeyKind::Character) {
    // The queue holds the bytes; copies after the first come from last.
    keys.repeatsLeft = static_cast<uint16_t>(event.repeats > 1 ? event.repeats - 1 : 0);
    return;
  }
  // Other keys have no queued bytes, so all copies are counted here: three repeats give 3, where a
  // character gives 2 beside its queued bytes. A count of 0 still gives one key.
  keys.repeatsLeft = event.repeats > 0 ? event.repeats : 1;
}

} // namespace sys
