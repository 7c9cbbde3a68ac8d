#include "encryptor/AskOutputName.h"

#include "platform/Console.h"
#include "platform/LineEditor.h"
#include "platform/Path.h"
#include "platform/Process.h"

namespace kestrix {

namespace {

// False when the answer is refused; otherwise how the run creates the output.
bool Acceptable(const std::string &answer, const ProtectedFiles &protectedFiles,
                OutputChoice &choice) {
  if (WritesOver(answer, protectedFiles))
    return false;
  // The empty name is standard output; raw enciphered bytes on a terminal
  // would garble it and could reach it as control sequences, and a standard
  // output closed at the start would swallow them.
  if (answer.empty())
    return sys::StandardOutputTakesData();
  // Never through a link, and never into a device, FIFO or directory: the
  // data would go somewhere other than a file under this name.
  if (sys::NamesDevice(answer))
    return false;
  sys::EntryKind kind = sys::KindOfEntry(answer);
  if (kind == sys::EntryKind::Other || sys::CreationTest(answer, choice.accepted) != 0)
    return false;
  choice.creation =
      kind == sys::EntryKind::RegularFile ? sys::Creation::Replace : sys::Creation::New;
  return true;
}

} // namespace

OutputChoice AskOutputName(std::string argument, std::string defaultOutputName,
                           const ProtectedFiles &protectedFiles) {
  sys::ConsoleWriteLineEnd();
  sys::ConsoleWriteName(defaultOutputName);
  sys::ConsoleWrite(" already exists.  Enter a new output file name.");
  sys::ConsoleWriteLineEnd();
  for (;;) {
    std::string typed = sys::ConsoleReadLine();
    // A line longer than any the keyboard lets the user type came from a
    // file or a program; cut short, it would name some other file.
    if (typed.size() <= sys::kMaxLineBytes) {
      OutputChoice choice{
          typed == argument ? defaultOutputName : sys::TypedName(typed), sys::Creation::New, {}};
      if (Acceptable(choice.name, protectedFiles, choice))
        return choice;
    }
    sys::ConsoleWriteLineEnd();
    sys::ConsoleWrite("Try again.");
    sys::ConsoleWriteLineEnd();
  }
}

} // namespace kestrix
