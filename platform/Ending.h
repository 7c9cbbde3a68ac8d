// How the program ends. Each system implements every function here.
//
// The normal end and the run-time error's end come through PlatformExit: the
// progress redraws held back reach the console, the console is put back as it
// was, and the status is the exit status (0 after a run, 1 for an empty key
// file, the error number after a report). Every other end starts outside the
// program's own code: Ctrl-C (EndByBreak; on Linux SIGINT too), every signal
// whose default action ends a program, a console that closes on Windows.
// Those ends, in order: the redraws held back, "^C" and a line end for a
// break, the console put back, the output under way removed (so that its name
// holds what it held before), then exit status 255 for a break, or the
// signal's own end (128 + n as the shell reports it) for any other signal.
#pragma once

#include <string>

#include "platform/FileSystem.h"
#include "platform/OutputTypes.h"

namespace sys {

// Installs the handlers of the ends from outside: called by TerminalStart
// once the console is open, as they write to it. A signal that was ignored at
// the start stays ignored, and one that another part of the process handles
// keeps its handler.
void InstallEndings();

// Ctrl-C read as a key by the line editor, or delivered by the system.
[[noreturn]] void EndByBreak();

// Ends the program with the status, after the console is put back as it was.
[[noreturn]] void PlatformExit(int status);

// In a POSIX build with KESTRIX_IN_PROCESS defined (the fuzz targets, which
// are built for Linux only), PlatformExit throws this instead of ending the
// process. The Windows build always ends it.
struct ProgramEnded {
  int status;
};

// The output under way, which every end but the normal one discards: it grows
// in a file of the run's own and nothing stands under its name until it is
// complete, so discarding it removes only what the run itself made.
//
// The unpublished own file of the output: its file, its directory and its
// hidden name there, or none where it has no name (the system removes such a
// file when the program ends, however it ends). Called with the ends held, as
// the file is made.
void MarkOutputUnderWay(const Output &output);
// The output is published or discarded.
void UnmarkOutputUnderWay();

// Removes the marked own file, if it has a name and still is the run's own
// file. Safe in a signal handler. On Windows, where the system removes the own
// file as the process ends, it waits for a creation or publication under way
// on another thread and then holds the ends until the program is gone.
void DiscardOutputUnderWay();

// Between these two, an end from outside waits: an output is created and
// marked, or published and unmarked, as one step, and no end finds it half
// done. They nest: only the outermost release lets an end through, so that a
// hold taken inside another (the held redraws' own) does not open it early.
// On Windows each thread counts its own holds.
void HoldEndingSignals();
void ReleaseEndingSignals();

} // namespace sys
