#include "platform/TerminalKeys.h"

namespace sys {

namespace {

constexpr unsigned char kCtrlC = 0x03;
constexpr unsigned char kBackspace = 0x08;
constexpr unsigned char kEscape = 0x1B;
constexpr unsigned char kDelete = 0x7F;

enum class AfterEscape {
  Alone,    // nothing followed: the Esc key itself
  Sequence, // a whole function or arrow key's sequence, now read
  Other,    // a byte that starts the next key: Esc, then that key
};

// The rest of an escape sequence: "[" and its parameters up to a final byte,
// or "O" and one byte.
AfterEscape SkipEscapeSequence(TerminalBytes &bytes, unsigned char &other) {
  unsigned char byte;
  if (!bytes.follows() || !bytes.read(byte))
    return AfterEscape::Alone;
  if (byte == 'O') {
    if (bytes.follows())
      bytes.read(byte);
    return AfterEscape::Sequence;
  }
  if (byte != '[') {
    other = byte;
    return AfterEscape::Other;
  }
  while (bytes.follows() && bytes.read(byte))
    if (byte >= 0x40 && byte <= 0x7E)
      break;
  return AfterEscape::Sequence;
}

} // namespace

Key NextTerminalKey(TerminalBytes &bytes) {
  unsigned char byte;
  if (bytes.pending >= 0) {
    byte = static_cast<unsigned char>(bytes.pending);
    bytes.pending = -1;
  } else if (!bytes.read(byte)) {
    return Key{KeyKind::Break};
  }
  if (byte == '\r' || byte == '\n')
    return Key{KeyKind::Enter};
  if (byte == kCtrlC)
    return Key{KeyKind::Break};
  if (byte == kBackspace || byte == kDelete)
    return Key{KeyKind::Backspace};
  if (byte == kEscape) {
    unsigned char other = 0;
    switch (SkipEscapeSequence(bytes, other)) {
    case AfterEscape::Sequence:
      return Key{KeyKind::Ignored};
    case AfterEscape::Other:
      bytes.pending = other;
      return Key{KeyKind::Escape};
    case AfterEscape::Alone:
      return Key{KeyKind::Escape};
    }
  }
  if (byte >= 0x20)
    return Key{KeyKind::Character, byte};
  return Key{KeyKind::Ignored}; // Tab, Ctrl-Z and every other control key
}

} // namespace sys
