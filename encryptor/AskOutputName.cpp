#include "encryptor/AskOutputName.h"

#include "platform/Console.h"
#include "platform/LineEditor.h"
#include "platform/Path.h"

namespace kestrix {

OutputChoice AskOutputName(std::string argument, std::string defaultOutputName,
                           const ProtectedFiles &protectedFiles) {
  sys::ConsoleWriteLineEnd();
  sys::ConsoleWriteName(defaultOutputName);
  sys::ConsoleWrite(" already exists.  Enter a new output file name.");
  sys::ConsoleWriteLineEnd();
  const OutputContext context{OutputRule::TypedName, protectedFiles, {}};
  for (;;) {
    std::string typed = sys::ConsoleReadLine();
    // A line longer than any the keyboard lets the user type came from a
    // file or a program; cut short, it would name some other file.
    if (typed.size() <= sys::kMaxLineBytes) {
      OutputChoice choice =
          ChooseOutput(typed == argument ? defaultOutputName : sys::TypedName(typed), context);
      if (choice.refusal == OutputRefusal::None)
        return choice;
    }
    sys::ConsoleWriteLineEnd();
    sys::ConsoleWrite("Try again.");
    sys::ConsoleWriteLineEnd();
  }
}

} // namespace kestrix
