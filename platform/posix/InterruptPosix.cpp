#include "platform/Interrupt.h"

#include <atomic>
#include <climits>
#include <csignal>
#include <sys/stat.h>
#include <unistd.h>

namespace sys {

namespace {

// Fixed storage: the signal handlers read it, and a name the system can open
// always fits.
char gOwnName[PATH_MAX];
int gOwnHandle = -1;
volatile sig_atomic_t gOutputMarked = 0;
sigset_t gHeldFrom; // the signal mask before the outermost HoldEndingSignals
int gHoldDepth = 0;

} // namespace

void MarkOutputUnderWay(const std::string &ownName, const File &file) {
  gOutputMarked = 0;
  if (ownName.size() >= sizeof gOwnName)
    return;
  ownName.copy(gOwnName, ownName.size());
  gOwnName[ownName.size()] = '\0';
  gOwnHandle = file.handle;
  // The name is whole before a handler may see the mark.
  std::atomic_signal_fence(std::memory_order_seq_cst);
  gOutputMarked = 1;
}

void UnmarkOutputUnderWay() {
  gOutputMarked = 0;
}

// A file without a name goes with the program's last descriptor of it. A
// hidden name is removed only while it still names the file this run made:
// whatever another program has put there instead stays.
void DiscardOutputUnderWay() {
  if (!gOutputMarked)
    return;
  gOutputMarked = 0;
  struct stat named {
  }, own{};
  if (gOwnName[0] != '\0' && lstat(gOwnName, &named) == 0 && fstat(gOwnHandle, &own) == 0 &&
      named.st_dev == own.st_dev && named.st_ino == own.st_ino)
    unlink(gOwnName);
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
