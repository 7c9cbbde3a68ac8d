// The output under way, which every ending but the normal one discards: an
// ending signal, the break, a run-time error. The output grows in a file of
// the run's own and nothing stands under its name until it is complete, so
// discarding it removes only what the run itself made, never a name.
#pragma once

#include <string>

#include "platform/File.h"

namespace sys {

// The unpublished own file of the output: its hidden name, or empty where it
// has none (the system removes such a file when the program ends, however it
// ends). Called with the ending signals held, as the file is made.
void MarkOutputUnderWay(const std::string &ownName, const File &file);
// The output is published or discarded.
void UnmarkOutputUnderWay();

// Removes the marked own file, if it has a name and still is the run's own
// file. Safe in a signal handler.
void DiscardOutputUnderWay();

// Between these two, a signal that ends the program waits: an output is
// created and marked, or published and unmarked, as one step, and no ending
// finds it half done.
void HoldEndingSignals();
void ReleaseEndingSignals();

} // namespace sys
