#include "front/OutputChoice.h"

#include <algorithm>

#include "platform/ErrorNumbers.h"
#include "platform/Output.h"
#include "platform/OwnFile.h"
#include "platform/Path.h"
#include "platform/Process.h"

namespace kestrix {

namespace {

// Whether the regular file `id`, found under `name`, is the input or the key
// file; the key by name until it has been read.
bool IsProtectedFile(const std::string &name, const sys::FileId &id,
                     const ProtectedFiles &protectedFiles) {
  if (id == protectedFiles.inputId)
    return true;
  return protectedFiles.keyId.index != 0 ? id == protectedFiles.keyId
                                         : sys::SameFile(name, protectedFiles.keyName);
}

// The same for whatever stands under the name. A link is judged through to
// its file, so that it is refused as what it points to.
bool IsProtected(const std::string &name, const sys::NameState &state,
                 const ProtectedFiles &protectedFiles) {
  if (state.kind == sys::EntryKind::Other)
    return sys::SameFile(name, protectedFiles.inputPath) ||
           sys::SameFile(name, protectedFiles.keyName);
  return state.kind == sys::EntryKind::RegularFile &&
         IsProtectedFile(name, state.id, protectedFiles);
}

OutputChoice Refused(OutputChoice choice, OutputRefusal refusal, int error = 0) {
  choice.refusal = refusal;
  choice.error = error;
  return choice;
}

// Standard output takes the data only where it is a file or a pipe: raw
// enciphered bytes on a terminal would garble it and could reach it as
// control sequences, and a standard output closed at the start would
// swallow them.
OutputChoice ChooseStandardOutput(OutputChoice choice, const ProtectedFiles &protectedFiles) {
  if (sys::SameFile("", protectedFiles.inputPath) || sys::SameFile("", protectedFiles.keyName))
    return Refused(choice, OutputRefusal::OverProtected);
  if (!sys::StandardOutputTakesData())
    return Refused(choice, OutputRefusal::StandardOutputUnfit);
  return choice;
}

} // namespace

OutputChoice ChooseOutput(const std::string &name, const OutputContext &context) {
  OutputChoice choice{name, sys::Creation::New, {}, OutputRefusal::None, 0};
  const bool typed = context.rule == OutputRule::TypedName;
  if (name.empty())
    return typed ? ChooseStandardOutput(choice, context.protectedFiles)
                 : Refused(choice, OutputRefusal::ImpossibleName);
  // A file made on another system may carry a name this one cannot give a
  // file (Windows: "a|b", "what?", a control character); a typed name's last
  // component may be one this system could make only where its own programs
  // could not reach it after (Windows: "...", "   ").
  const sys::PathParts parts = sys::SplitPath(name);
  if (!sys::CanNameEntry(typed ? parts.name + parts.extension : name))
    return Refused(choice, OutputRefusal::ImpossibleName);
  // Never into a device: the data would go somewhere other than a file.
  if (typed && sys::NamesDevice(name))
    return Refused(choice, OutputRefusal::NotRegularFile);
  sys::NameState state;
  const int looked = sys::LookAtName(name, state);
  if (looked == sys::kErrorInvalidName)
    return Refused(choice, OutputRefusal::ImpossibleName);
  if (looked != 0)
    return typed ? Refused(choice, OutputRefusal::CannotCreate, looked) : choice;
  if (IsProtected(name, state, context.protectedFiles))
    return Refused(choice, OutputRefusal::OverProtected);
  // The name is that of another entry, which would be replaced under a name
  // that is not its own.
  if (state.alias)
    return Refused(choice, OutputRefusal::ShortName);
  // Never through a link, and never into a FIFO or directory.
  if (state.kind == sys::EntryKind::Other)
    return Refused(choice, OutputRefusal::NotRegularFile);
  if (state.kind == sys::EntryKind::RegularFile) {
    // Two enciphered files of one plain file carry one name (and on Windows
    // "R.TXT" and "r.txt" are one file): the later would replace the
    // earlier's output.
    if (!typed && std::find(context.restored.begin(), context.restored.end(), state.id) !=
                      context.restored.end())
      return Refused(choice, OutputRefusal::RestoredThisRun);
    if (state.replaceRefusal == sys::kErrorCannotReplace)
      return Refused(choice, OutputRefusal::CannotReplace);
    if (state.replaceRefusal != 0)
      return Refused(choice, OutputRefusal::Unwritable, state.replaceRefusal);
    choice.creation = sys::Creation::Replace;
    choice.accepted = state.id;
  }
  // A typed name is taken only where an output could be made and published
  // now: its directory exists and takes new files.
  if (typed) {
    sys::FileId accepted;
    if (int number = sys::CreationTest(name, accepted); number != 0)
      return Refused(choice, OutputRefusal::CannotCreate, number);
    if (choice.creation == sys::Creation::Replace && !(accepted == choice.accepted))
      return Refused(choice, OutputRefusal::Taken);
  }
  return choice;
}

bool WritesOver(const OutputChoice &choice, const ProtectedFiles &protectedFiles) {
  if (choice.name.empty())
    return sys::SameFile("", protectedFiles.inputPath) || sys::SameFile("", protectedFiles.keyName);
  return choice.creation == sys::Creation::Replace &&
         IsProtectedFile(choice.name, choice.accepted, protectedFiles);
}

OutputRefusal RefusalOfError(int number) {
  switch (number) {
  case sys::kErrorFileExists:
    return OutputRefusal::Taken;
  case sys::kErrorCannotReplace:
    return OutputRefusal::CannotReplace;
  case sys::kErrorInvalidName:
    return OutputRefusal::ImpossibleName;
  default:
    return OutputRefusal::None;
  }
}

std::string_view RefusalMessage(OutputRule rule, OutputRefusal refusal) {
  const bool stored = rule == OutputRule::StoredName;
  switch (refusal) {
  case OutputRefusal::OverProtected:
    return stored ? " would be restored over itself or the key file."
                  : " would be enciphered over itself or the key file.";
  case OutputRefusal::NotRegularFile:
    return " would be restored over something that is not a regular file.";
  case OutputRefusal::RestoredThisRun:
    return " would be restored over a file this run has restored.";
  case OutputRefusal::CannotReplace:
    return stored ? " was not restored: its output name cannot be replaced."
                  : " was not encrypted: its output name cannot be replaced.";
  case OutputRefusal::ImpossibleName:
    return stored ? " would be restored under a name this system cannot have."
                  : " was not encrypted: its output name is one this system cannot have.";
  case OutputRefusal::ShortName: // the prompt asks again
    return stored ? " would be restored over another file's short name." : "";
  case OutputRefusal::Taken:
    return stored ? " was not restored: its output name was taken meanwhile."
                  : " was not encrypted: its output name was taken meanwhile.";
  default:
    return "";
  }
}

} // namespace kestrix
