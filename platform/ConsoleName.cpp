#include "platform/Console.h"

namespace sys {

// A name may hold any byte but "/" and NUL; its control characters would reach
// the terminal as commands (clear the screen, set the title, change colours).
void ConsoleWriteName(std::string_view name) {
  std::string shown(name);
  for (char &c : shown) {
    const auto byte = static_cast<unsigned char>(c);
    if (byte < 0x20 || byte == 0x7F)
      c = '?';
  }
  ConsoleWrite(shown);
}

} // namespace sys
