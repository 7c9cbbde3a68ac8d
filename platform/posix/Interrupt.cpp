#include "platform/Interrupt.h"

#include <atomic>
#include <climits>
#include <csignal>
#include <unistd.h>

namespace sys {

namespace {

// A fixed buffer: the signal handlers read it, and a name the system can open
// always fits.
char gOutputName[PATH_MAX];
volatile sig_atomic_t gOutputMarked = 0;
sigset_t gHeldFrom; // the signal mask before the outermost HoldEndingSignals
int gHoldDepth = 0;

} // namespace

void MarkOutputUnderWay(const std::string &name) {
  gOutputMarked = 0;
  if (name.empty() || name.size() >= sizeof gOutputName)
    return;
  name.copy(gOutputName, name.size());
  gOutputName[name.size()] = '\0';
  // The name is whole before a handler may see the mark.
  std::atomic_signal_fence(std::memory_order_seq_cst);
  gOutputMarked = 1;
}

void UnmarkOutputUnderWay() {
  gOutputMarked = 0;
}

// The name is relative to the start directory, which the program never leaves.
void RemoveInterruptedOutput() {
  if (gOutputMarked) {
    gOutputMarked = 0;
    unlink(gOutputName);
  }
}

// Every signal that can be blocked: those the program ends on are among them,
// and whatever arrives meanwhile is delivered on release.
// Holds nest, so that a flush of held redraws inside another hold does not
// release the signals early.
void HoldEndingSignals() {
  if (gHoldDepth++ > 0)
    return;
  sigset_t all;
  sigfillset(&all);
  sigprocmask(SIG_BLOCK, &all, &gHeldFrom);
}

void ReleaseEndingSignals() {
  if (--gHoldDepth > 0)
    return;
  sigprocmask(SIG_SETMASK, &gHeldFrom, nullptr);
}

} // namespace sys
