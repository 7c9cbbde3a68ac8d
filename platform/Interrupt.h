// The output under way, which an ending signal removes: a run interrupted in
// the middle of a file leaves no partial output that could pass for a whole
// one. A run-time error removes nothing; the blocks written stay.
#pragma once

#include <string>

namespace sys {

// The output that this run has just created or emptied, by the name it was
// created under; never standard output.
void MarkOutputUnderWay(const std::string &name);
// The output is complete, or the program ends in a way that keeps it.
void UnmarkOutputUnderWay();

// Removes the marked output, if there is one. Safe in a signal handler.
void RemoveInterruptedOutput();

// Between these two, a signal that ends the program waits: an output is
// created and marked as one step, and no ending finds it created but not
// marked.
void HoldEndingSignals();
void ReleaseEndingSignals();

} // namespace sys
