#include "platform/Ending.h"

#include <atomic>
#include <climits>
#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/Terminal.h"

namespace sys {

namespace {

// Fixed storage: the signal handlers read it, and a name the system can open
// always fits.
char gOwnName[PATH_MAX];
int gOwnHandle = -1;
int gOwnDirectory = AT_FDCWD;
volatile sig_atomic_t gOutputMarked = 0;
sigset_t gHeldFrom; // the signal mask before the outermost HoldEndingSignals
int gHoldDepth = 0;
sigset_t gEndingSignals; // blocked while an ending handler runs

// The signals whose default action ends a program, but for SIGKILL, which no
// program can catch, and the real-time ones, whose numbers are known only at
// run time. SIGSTKFLT and SIGPWR are Linux's own, SIGEMT the BSDs'; SIGIO ends
// a program only on Linux (elsewhere it is ignored unless caught).
constexpr int kEndingSignals[] = {
    SIGHUP,    SIGINT,  SIGQUIT, SIGILL,  SIGTRAP, SIGABRT, SIGBUS,    SIGFPE,  SIGUSR1, SIGSEGV,
    SIGUSR2,   SIGPIPE, SIGALRM, SIGTERM, SIGXCPU, SIGXFSZ, SIGVTALRM, SIGPROF, SIGSYS,
#ifdef SIGSTKFLT
    SIGSTKFLT,
#endif
#ifdef SIGPWR
    SIGPWR,
#endif
#ifdef SIGEMT
    SIGEMT,
#endif
#if defined(__linux__)
    SIGIO,
#endif
};

// Every end but the normal one: what the screen lacks, the terminal as it
// was, no partial output, then the end the signal asks for. Async-signal-safe
// throughout.
[[noreturn]] void EndBy(int signal) {
  TerminalShowEnding(signal == SIGINT);
  TerminalRestore();
  DiscardOutputUnderWay();
  if (signal == SIGINT)
    _exit(255);
  struct sigaction action {};
  action.sa_handler = SIG_DFL;
  sigemptyset(&action.sa_mask);
  sigaction(signal, &action, nullptr);
  sigset_t only;
  sigemptyset(&only);
  sigaddset(&only, signal);
  sigprocmask(SIG_UNBLOCK, &only, nullptr);
  raise(signal);
  _exit(128 + signal); // not reached: the signal's default action ends the program
}

void OnEndingSignal(int signal, siginfo_t *info, void *) {
  // A write past the file-size limit makes the kernel send SIGXFSZ as from the
  // program itself; that write then fails, and the run reports a disk write
  // error instead of vanishing.
  if (signal == SIGXFSZ && info != nullptr && info->si_code == SI_USER && info->si_pid == getpid())
    return;
  EndBy(signal);
}

// A signal ignored at the start stays ignored (nohup, a background job), and
// one that another part of the process handles (a sanitizer's crash report)
// keeps its handler.
void InstallEnding(int signal) {
  struct sigaction current {};
  if (sigaction(signal, nullptr, &current) != 0 || (current.sa_flags & SA_SIGINFO) != 0 ||
      current.sa_handler != SIG_DFL)
    return;
  struct sigaction action {};
  action.sa_sigaction = OnEndingSignal;
  action.sa_mask = gEndingSignals;
  action.sa_flags = SA_SIGINFO | SA_RESTART;
  sigaction(signal, &action, nullptr);
}

} // namespace

void InstallEndings() {
  sigemptyset(&gEndingSignals);
  for (int signal : kEndingSignals)
    sigaddset(&gEndingSignals, signal);
#ifdef SIGRTMIN
  for (int signal = SIGRTMIN; signal <= SIGRTMAX; ++signal)
    sigaddset(&gEndingSignals, signal);
#endif
  for (int signal : kEndingSignals)
    InstallEnding(signal);
#ifdef SIGRTMIN
  for (int signal = SIGRTMIN; signal <= SIGRTMAX; ++signal)
    InstallEnding(signal);
#endif
}

void EndByBreak() {
  // Nothing else may end the program half-way through this end.
  sigprocmask(SIG_BLOCK, &gEndingSignals, nullptr);
  EndBy(SIGINT);
}

void PlatformExit(int status) {
  TerminalFlush();
  TerminalRestore();
#ifdef KESTRIX_IN_PROCESS
  // Fuzz targets run the programs' code in their own process, which must
  // outlive every ending the programs choose.
  throw ProgramEnded{status};
#else
  std::exit(status);
#endif
}

void MarkOutputUnderWay(const Output &output) {
  gOutputMarked = 0;
  if (output.ownName.size() >= sizeof gOwnName)
    return;
  output.ownName.copy(gOwnName, output.ownName.size());
  gOwnName[output.ownName.size()] = '\0';
  gOwnHandle = output.file.handle;
  gOwnDirectory = output.directory == kNoHandle ? AT_FDCWD : output.directory;
  // The name is whole before a handler may see the mark.
  std::atomic_signal_fence(std::memory_order_seq_cst);
  gOutputMarked = 1;
}

void UnmarkOutputUnderWay() {
  gOutputMarked = 0;
}

// A file without a name goes with the program's last descriptor of it. A
// hidden name is removed only while it still names the file this run made:
// whatever another program has put there instead stays. A name that cannot
// be removed (a directory made append-only meanwhile) keeps an empty file,
// never the output's data.
void DiscardOutputUnderWay() {
  if (!gOutputMarked)
    return;
  gOutputMarked = 0;
  struct stat named {
  }, own{};
  if (gOwnName[0] != '\0' && fstatat(gOwnDirectory, gOwnName, &named, AT_SYMLINK_NOFOLLOW) == 0 &&
      fstat(gOwnHandle, &own) == 0 && named.st_dev == own.st_dev && named.st_ino == own.st_ino &&
      unlinkat(gOwnDirectory, gOwnName, 0) != 0 && ftruncate(gOwnHandle, 0) != 0)
    return; // nothing more can be done for it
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
