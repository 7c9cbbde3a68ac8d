#include "platform/Output.h"

#include "platform/Ending.h"
#include "platform/ErrorNumbers.h"
#include "platform/OwnFile.h"

namespace sys {

namespace {

// Closes the own file and the output's directory; both handles are gone from
// the output whatever the close says.
int CloseOwnFile(Output &output) {
  const NativeHandle handle = output.file.handle;
  const bool standard = output.file.standard;
  output.file = File{};
  const int closed = standard || handle == kNoHandle ? 0 : CloseNative(handle);
  CloseOutputDirectory(output);
  return closed;
}

// Whether the name holds what an output of this creation may take.
int ExpectedThere(const NameState &state, Creation creation) {
  // Another entry's alias is no name of an output's.
  if (state.alias)
    return kErrorFileExists;
  if (creation == Creation::New)
    return state.kind == EntryKind::Missing ? 0 : kErrorFileExists;
  if (state.kind != EntryKind::RegularFile)
    return kErrorFileExists;
  return state.replaceRefusal;
}

// The own file made and marked as one step: an ending between the two would
// leave a hidden file behind, so it waits until the file is marked.
int MakeMarkedOwnFile(Output &output, const File &like) {
  HoldEndingSignals();
  int number = TryMakeOwnFile(output, like);
  if (number == 0)
    MarkOutputUnderWay(output);
  ReleaseEndingSignals();
  return number;
}

} // namespace

int TryCreateOutput(const std::string &name, Creation creation, const File &like, Output &output,
                    const FileId &expected) {
  output = Output{};
  output.name = name;
  output.creation = creation;
  if (name.empty()) {
    output.file = StandardOutputFile();
    return 0;
  }
  // A name that cannot be fails here, before anything is written.
  if (int number = TryOpenOutputDirectory(output); number != 0)
    return number;
  NameState state;
  int number = LookAtEntry(output, state);
  if (number == 0)
    number = ExpectedThere(state, creation);
  if (number == 0 && creation == Creation::Replace && expected.index != 0 &&
      !(state.id == expected))
    number = kErrorFileExists;
  if (number == 0) {
    output.accepted = state.id;
    number = MakeMarkedOwnFile(output, like);
  }
  if (number != 0) {
    CloseOutputDirectory(output);
    return number;
  }
  if (creation == Creation::Replace) {
    number = TryTakeProtections(output, like);
    // The protections' failure is the one to report, not the close's after it.
    if (number != 0)
      (void)DiscardOutput(output);
  }
  return number;
}

int TryPublishOutput(Output &output, const File &like) {
  if (output.file.standard) {
    output.file = File{};
    return 0;
  }
  FinishOwnFile(output, like);
  HoldEndingSignals();
  int number = output.creation == Creation::New ? TryNameNew(output) : TryNameReplacing(output);
  if (number != 0)
    RemoveOwnFile(output);
  UnmarkOutputUnderWay();
  ReleaseEndingSignals();
  output.ownName.clear();
  int closed = CloseOwnFile(output);
  return number != 0 ? number : closed;
}

int DiscardOutput(Output &output) {
  if (output.file.handle == kNoHandle && !output.file.standard) {
    CloseOutputDirectory(output);
    return 0;
  }
  if (!output.file.standard) {
    HoldEndingSignals();
    RemoveOwnFile(output);
    UnmarkOutputUnderWay();
    ReleaseEndingSignals();
  }
  return CloseOwnFile(output);
}

int CreationTest(const std::string &name) {
  FileId accepted;
  return CreationTest(name, accepted);
}

int CreationTest(const std::string &name, FileId &accepted) {
  accepted = FileId{};
  if (name.empty())
    return 0;
  Output probe;
  probe.name = name;
  if (int number = TryOpenOutputDirectory(probe); number != 0)
    return number;
  NameState state;
  int number = LookAtEntry(probe, state);
  accepted = state.id;
  if (number == 0 && state.kind == EntryKind::Other)
    number = kErrorFileExists;
  if (number == 0 && state.kind == EntryKind::RegularFile)
    number = state.replaceRefusal;
  // The probe is a file of the run's own, made and removed as one step: no
  // ending leaves it behind, and the name itself is never touched.
  if (number == 0) {
    HoldEndingSignals();
    number = TryMakeOwnFile(probe, File{});
    if (number == 0) {
      RemoveOwnFile(probe);
      (void)CloseOwnFile(probe);
    }
    ReleaseEndingSignals();
  }
  CloseOutputDirectory(probe);
  return number;
}

} // namespace sys
