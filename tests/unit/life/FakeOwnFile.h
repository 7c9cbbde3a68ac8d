// A fake of the steps an output's life takes of its system (OwnFile.h, and
// the holds and marks of Ending.h), for testing the life itself over every
// failure branch: each step is logged, one step can be made to fail, and the
// fake counts what is left open, held or marked.
#pragma once

#include <string>
#include <vector>

#include "platform/OutputTypes.h"

namespace fake {

enum class Step {
  OpenDirectory,
  LookAtEntry,
  MakeOwnFile,
  TakeProtections,
  NameNew,
  NameReplacing,
  CloseOwnFile,
};

struct World {
  // What the look finds under the name.
  sys::NameState there;
  // The step that fails, and with what.
  bool failing = false;
  Step failingStep = Step::OpenDirectory;
  int failingNumber = 0;
  // What happened, one word a call, and what stands now.
  std::vector<std::string> log;
  int openDirectories = 0;
  int openFiles = 0;
  int holdDepth = 0;
  int deepestHold = 0;
  bool marked = false;
  bool markedWithinHold = true;
  bool namedWithinHold = true;
  int ownFilesLeft = 0; // own files with a hidden name that was never removed
  int published = 0;
};

// The world the fake's steps act on; each test sets it up afresh.
World &TheWorld();
void Reset(const sys::NameState &there);
void FailAt(Step step, int number);

} // namespace fake
