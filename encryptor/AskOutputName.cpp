#include "encryptor/AskOutputName.h"

#include "platform/Console.h"
#include "platform/File.h"

namespace {

bool Acceptable(const std::string &answer, bool keepsDefault,
                const ProtectedFiles &protectedFiles) {
  if (WritesOver(answer, protectedFiles))
    return false;
  // The empty name is standard output; raw enciphered bytes on a terminal
  // would garble it and could reach it as control sequences.
  if (answer.empty())
    return !sys::StandardOutputIsTerminal();
  // The default name was found openable already.
  return keepsDefault || sys::CreationTest(answer) == 0;
}

} // namespace

std::string AskOutputName(std::string argument, std::string defaultOutputName,
                          const ProtectedFiles &protectedFiles) {
  sys::ConsoleWriteLineEnd();
  sys::ConsoleWrite(defaultOutputName);
  sys::ConsoleWrite(" already exists.  Enter a new output file name.");
  sys::ConsoleWriteLineEnd();
  for (;;) {
    std::string typed = sys::ConsoleReadLine();
    bool keepsDefault = typed == argument;
    std::string answer = keepsDefault ? defaultOutputName : typed;
    if (Acceptable(answer, keepsDefault, protectedFiles))
      return answer;
    sys::ConsoleWriteLineEnd();
    sys::ConsoleWrite("Try again.");
    sys::ConsoleWriteLineEnd();
  }
}
