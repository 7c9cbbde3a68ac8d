#include "platform/Terminal.h"

#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <poll.h>
#include <termios.h>
#include <unistd.h>

#include "platform/Ending.h"
#include "platform/RedrawBuffer.h"
#include "platform/TerminalKeys.h"

namespace sys {

namespace {

// Plain globals only: the signal handlers read them.
int gConsoleOut = STDERR_FILENO;
int gConsoleIn = STDIN_FILENO;
bool gTerminal = false;                     // console is the controlling terminal
bool gShowsProgress = false;                // console is a terminal of any kind
volatile sig_atomic_t gSettingsChanged = 0; // gSaved must be put back
struct termios gSaved {};
struct termios gRunning {}; // as found, but control characters not echoed
struct termios gRaw {};     // the line editor's raw mode
volatile sig_atomic_t gInRawMode = 0;
RedrawBuffer gRedraws;
void WriteAll(int fd, const char *data, size_t size) {
  while (size > 0) {
    ssize_t written = write(fd, data, size);
    if (written < 0) {
      if (errno == EINTR)
        continue;
      return; // console writes never fail the program
    }
    data += written;
    size -= static_cast<size_t>(written);
  }
}

void WriteConsole(const char *data, size_t size) {
  WriteAll(gConsoleOut, data, size);
}

// Whether another byte arrives within a short while: the rest of an escape
// sequence, or the next key.
bool ByteFollows() {
  struct pollfd poller {};
  poller.fd = gConsoleIn;
  poller.events = POLLIN;
  int ready;
  do {
    ready = poll(&poller, 1, 50);
  } while (ready < 0 && errno == EINTR);
  return ready > 0 && (poller.revents & POLLIN) != 0;
}

TerminalBytes gKeyboard{TerminalReadByte, ByteFollows};

void SetTerminalSettings(const struct termios &settings) {
  while (tcsetattr(gConsoleOut, TCSANOW, &settings) != 0 && errno == EINTR) {
  }
}

// A stop (Ctrl-Z outside the line editor): the shell gets its terminal back as
// it was; on continuing, the program's settings apply again.
void OnStop(int) {
  int saved = errno;
  TerminalRestore();
  std::signal(SIGTSTP, SIG_DFL);
  raise(SIGTSTP);
  errno = saved;
}

void OnContinue(int) {
  int saved = errno;
  if (gTerminal && tcgetpgrp(gConsoleOut) == getpgrp()) {
    SetTerminalSettings(gInRawMode ? gRaw : gRunning);
    gSettingsChanged = 1;
  }
  struct sigaction action {};
  action.sa_handler = OnStop;
  sigemptyset(&action.sa_mask);
  sigaction(SIGTSTP, &action, nullptr);
  errno = saved;
}

void Install(int signal, void (*handler)(int)) {
  struct sigaction action {};
  action.sa_handler = handler;
  sigemptyset(&action.sa_mask);
  sigaction(signal, &action, nullptr);
}

} // namespace

void TerminalStart() {
  int fd = open("/dev/tty", O_RDWR | O_NOCTTY | O_CLOEXEC);
  if (fd >= 0) {
    gConsoleOut = gConsoleIn = fd;
    gTerminal = true;
  }
  gShowsProgress = isatty(gConsoleOut) == 1;
  gRedraws.hold = HoldEndingSignals;
  gRedraws.release = ReleaseEndingSignals;
  InstallEndings();
  // A terminal's settings are the program's to change only while it runs in
  // the foreground: a change from the background would stop it. They change
  // as little as they can, so that a program ended by SIGKILL leaves a
  // terminal that still echoes: raw mode only while a line is read.
  if (gTerminal && tcgetpgrp(fd) == getpgrp() && tcgetattr(fd, &gSaved) == 0) {
    gRunning = gSaved;
    gRunning.c_lflag &= ~static_cast<tcflag_t>(ECHOCTL);
    gRaw = gRunning;
    gRaw.c_lflag &= ~static_cast<tcflag_t>(ICANON | ISIG | IEXTEN | ECHO | ECHONL);
    gRaw.c_iflag &= ~static_cast<tcflag_t>(IXON | ICRNL | INLCR | IGNCR);
    gRaw.c_cc[VMIN] = 1;
    gRaw.c_cc[VTIME] = 0;
    Install(SIGTSTP, OnStop);
    Install(SIGCONT, OnContinue);
    gSettingsChanged = 1;
    SetTerminalSettings(gRunning);
  }
}

void TerminalRestore() {
  if (gSettingsChanged) {
    SetTerminalSettings(gSaved);
    gSettingsChanged = 0;
  }
}

void TerminalWrite(std::string_view text) {
  TerminalFlush();
  WriteAll(gConsoleOut, text.data(), text.size());
}

void TerminalRedraw(std::string_view text) {
  if (gShowsProgress)
    AddRedraw(gRedraws, text, WriteConsole);
}

void TerminalFlush() {
  FlushRedraws(gRedraws, WriteConsole);
}

bool TerminalCanEdit() {
  return gSettingsChanged != 0;
}

void TerminalEnterRawMode() {
  if (gSettingsChanged) {
    gInRawMode = 1;
    SetTerminalSettings(gRaw);
  }
}

void TerminalLeaveRawMode() {
  if (gSettingsChanged) {
    gInRawMode = 0;
    SetTerminalSettings(gRunning);
  }
}

bool TerminalReadByte(unsigned char &byte) {
  for (;;) {
    ssize_t got = read(gConsoleIn, &byte, 1);
    if (got == 1)
      return true;
    if (got < 0 && errno == EINTR)
      continue;
    return false;
  }
}

Key TerminalReadKey() {
  return NextTerminalKey(gKeyboard);
}

void TerminalShowEnding(bool broken) {
  TerminalFlush();
  if (broken)
    WriteAll(gConsoleOut, "^C\n", 3);
}

} // namespace sys
