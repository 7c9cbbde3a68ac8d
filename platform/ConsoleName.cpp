#include "platform/Console.h"
#include "platform/Utf8.h"

namespace sys {

namespace {

// The C0 controls, DEL, and the C1 controls, which terminals that take 8-bit
// controls read as commands too (0x9B alone is CSI): as the code points of a
// UTF-8 name, or as bytes that are part of no valid UTF-8 (a byte alone stands
// for the value it has).
bool IsControl(const Utf8Character &character) {
  return character.codePoint < 0x20 || (character.codePoint >= 0x7F && character.codePoint <= 0x9F);
}

// The invisible marks and embeddings that reorder the text around them or
// isolate it: "invoice\u202Etxt.exe" reads as "invoiceexe.txt". Shown, they
// would make a name look like another one.
bool ReordersText(const Utf8Character &character) {
  const char32_t c = character.codePoint;
  return character.whole && (c == 0x200E || c == 0x200F || (c >= 0x202A && c <= 0x202E) ||
                             (c >= 0x2066 && c <= 0x2069));
}

} // namespace

// A name may hold any byte but "/" and NUL; its control characters would reach
// the terminal as commands (clear the screen, set the title, change colours),
// and its reordering marks would show it as another name. Each shows as one
// "?", whatever the bytes of its character.
std::string ShownName(std::string_view name) {
  std::string shown;
  shown.reserve(name.size());
  while (!name.empty()) {
    const Utf8Character character = FirstCharacter(name);
    if (IsControl(character) || ReordersText(character))
      shown.push_back('?');
    else
      shown.append(name.substr(0, character.length));
    name.remove_prefix(character.length);
  }
  return shown;
}

void ConsoleWriteName(std::string_view name) {
  ConsoleWrite(ShownName(name));
}

} // namespace sys
