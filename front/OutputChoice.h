// What may stand under an output name, decided in one place for both
// programs: the name is looked at once, and the choice is a free name, the
// replacing of exactly the file found there, or a refusal. Each program
// passes its own rule, as it passes its extension rule.
#pragma once

#include <span>
#include <string>
#include <string_view>

#include "platform/FileSystem.h"
#include "platform/OutputTypes.h"

namespace kestrix {

// Where a program's output names come from.
enum class OutputRule {
  // The encryptor's prompt: any name the user types, with a directory part,
  // or the empty name for standard output. Taken only where an output could
  // be made now (devices, unwritable files and closed directories refused).
  TypedName,
  // The decryptor: "$" and the name an enciphered file carries, in the
  // current directory. Only this system's names; never a file the run has
  // restored already.
  StoredName,
};

// Why an output name is refused.
enum class OutputRefusal {
  None,
  OverProtected,       // the input or the key file, through any name
  NotRegularFile,      // a link, directory, FIFO, device or socket, or a device's name
  RestoredThisRun,     // a file this run has restored
  CannotReplace,       // a file the system would not let this user replace
  Unwritable,          // a file this user may not write (`error` says why)
  ImpossibleName,      // a name this system cannot have
  ShortName,           // another file's short name (Windows' 8.3 names), not that file's own
  CannotCreate,        // no output could be made there (`error` says why)
  StandardOutputUnfit, // standard output is a terminal or was closed at the start
  Taken,               // taken by another program between the look and the publication
};

// The files a run's output must never be written over: the input of the
// current match and the key file, by name and, where known, by identity.
struct ProtectedFiles {
  std::string inputPath;
  std::string keyName; // as the key file is opened, relative to the start directory
  sys::FileId inputId;
  sys::FileId keyId; // zeros until the key file is first read
};

// The decision for one name.
struct OutputChoice {
  std::string name; // the empty name: standard output
  sys::Creation creation = sys::Creation::New;
  sys::FileId accepted; // Replace: the file found there, the only one replaced
  OutputRefusal refusal = OutputRefusal::None;
  int error = 0; // the system's error number behind Unwritable and CannotCreate
};

struct OutputContext {
  OutputRule rule;
  ProtectedFiles protectedFiles;
  std::span<const sys::FileId> restored; // the files this run has restored
};

OutputChoice ChooseOutput(const std::string &name, const OutputContext &context);

// Whether the chosen output would now write over the input or the key file:
// they may have changed since the choice (the prompt waits for the user).
bool WritesOver(const OutputChoice &choice, const ProtectedFiles &protectedFiles);

// The refusal's message for the program's rule, after the match's found name.
std::string_view RefusalMessage(OutputRule rule, OutputRefusal refusal);

// The choice a failed creation or publication makes of its error number:
// None for any error that is no refusal (the run ends with its report).
OutputRefusal RefusalOfError(int number);

} // namespace kestrix
