/*
 * Replaces the system side of an output's life with steps that touch no file and no signal, but
 * change counters and flags in one shared World. A test calls Reset with what stands under the
 * name, then FailAt if a step is to fail, runs the life, and reads the outcome through TheWorld.
 * The steps that can fail go through Fails, which logs before it decides, so a refused step shows
 * in the log as well.
 */
#include "tests/unit/life/FakeOwnFile.h"

#include "platform/Ending.h"
#include "platform/ErrorNumbers.h"
#include "platform/OwnFile.h"

#include <cstdint>
#include <type_traits>

namespace fake {

namespace {

World gWorld;

// The failure set up for this step, once; 0 for the others.
int Fails(Step step, const char *word) {
  gWorld.log.push_back(word);
  if (!gWorld.failing || gWorld.failingStep != step)
    return 0;
  // Disarmed before it is reported, so the same step succeeds if the life runs it again.
  gWorld.failing = false;
  return gWorld.failingNumber;
}

// Handles are numbers: directories from 100, files from 200, in the
// system's handle type (a pointer on Windows).
int gNextHandle = 0;

// A template so that the branch not taken is discarded: static_cast cannot make a pointer from an
// integer, nor reinterpret_cast an int from a wider one.
template <typename Handle = sys::NativeHandle> Handle AsHandle(intptr_t number) {
  if constexpr (std::is_pointer_v<Handle>)
    return reinterpret_cast<Handle>(number);
  else
    return static_cast<Handle>(number);
}

} // namespace

World &TheWorld() {
  return gWorld;
}

void Reset(const sys::NameState &there) {
  gWorld = World{};
  gWorld.there = there;
}

// Call it after Reset, which replaces the whole World and with it a failure already set up.
void FailAt(Step step, int number) {
  gWorld.failing = true;
  gWorld.failingStep = step;
  gWorld.failingNumber = number;
}

} // namespace fake

namespace sys {

using fake::gWorld;

int LookAtName(const std::string &, NameState &state) {
  state = gWorld.there;
  return 0;
}

int TryOpenOutputDirectory(Output &output) {
  if (int number = fake::Fails(fake::Step::OpenDirectory, "open-directory"); number != 0)
    return number;
  output.directory = fake::AsHandle(100 + fake::gNextHandle++);
  output.entry = output.name;
  ++gWorld.openDirectories;
  return 0;
}

void CloseOutputDirectory(Output &output) {
  if (output.directory == kNoHandle)
    return;
  gWorld.log.push_back("close-directory");
  --gWorld.openDirectories;
  output.directory = kNoHandle;
}

int LookAtEntry(const Output &, NameState &state) {
  state = gWorld.there;
  return fake::Fails(fake::Step::LookAtEntry, "look");
}

File StandardOutputFile() {
  return File{fake::AsHandle(1), 1, true};
}

int TryMakeOwnFile(Output &output, const File &) {
  // Tested before the step can fail, so even a refused make has to run under a hold.
  if (gWorld.holdDepth == 0)
    gWorld.markedWithinHold = false;
  if (int number = fake::Fails(fake::Step::MakeOwnFile, "make"); number != 0)
    return number;
  output.file = File{fake::AsHandle(200 + fake::gNextHandle++), 1, false};
  output.ownName = ".own";
  ++gWorld.openFiles;
  ++gWorld.ownFilesLeft;
  return 0;
}

int TryTakeProtections(Output &, const File &) {
  return fake::Fails(fake::Step::TakeProtections, "protections");
}

void FinishOwnFile(Output &, const File &) {
  gWorld.log.push_back("finish");
}

namespace {
// Success clears ownName, so a later RemoveOwnFile does not count the file down twice. Failure
// leaves it set, and ownFilesLeft returns to 0 only if RemoveOwnFile follows.
int Name(Output &output, fake::Step step, const char *word) {
  if (gWorld.holdDepth == 0)
    gWorld.namedWithinHold = false;
  if (int number = fake::Fails(step, word); number != 0)
    return number;
  output.ownName.clear();
  --gWorld.ownFilesLeft;
  ++gWorld.published;
  return 0;
}
} // namespace

int TryNameNew(Output &output) {
  return Name(output, fake::Step::NameNew, "name-new");
}

int TryNameReplacing(Output &output) {
  return Name(output, fake::Step::NameReplacing, "name-replacing");
}

void RemoveOwnFile(Output &output) {
  gWorld.log.push_back("remove");
  if (!output.ownName.empty())
    --gWorld.ownFilesLeft;
  output.ownName.clear();
}

int CloseNative(NativeHandle) {
  // Counted as closed even when the close reports a failure, so the life must not close the handle
  // again.
  --gWorld.openFiles;
  return fake::Fails(fake::Step::CloseOwnFile, "close");
}

void HoldEndingSignals() {
  ++gWorld.holdDepth;
  if (gWorld.holdDepth > gWorld.deepestHold)
    gWorld.deepestHold = gWorld.holdDepth;
}

void ReleaseEndingSignals() {
  --gWorld.holdDepth;
}

void MarkOutputUnderWay(const Output &) {
  if (gWorld.holdDepth == 0)
    gWorld.markedWithinHold = false;
  gWorld.log.push_back("mark");
  gWorld.marked = true;
}

void UnmarkOutputUnderWay() {
  gWorld.log.push_back("unmark");
  gWorld.marked = false;
}

} // namespace sys
