#include "platform/Process.h"

#include <cerrno>
#include <fcntl.h>
#include <unistd.h>

#include "platform/Terminal.h"

namespace sys {

namespace {
int gArgc = 0;
char **gArgv = nullptr;
bool gStandardOutputHeld = false; // closed at the start, /dev/null in its place

// A closed standard descriptor would be the number the next open takes: an
// output file would then receive the console's text, or the prompt would read
// a name out of a file. /dev/null holds each place instead.
void HoldStandardDescriptors() {
  for (int fd = STDIN_FILENO; fd <= STDERR_FILENO; ++fd) {
    if (fcntl(fd, F_GETFD) == -1 && errno == EBADF) {
      gStandardOutputHeld = gStandardOutputHeld || fd == STDOUT_FILENO;
      int opened = open("/dev/null", fd == STDIN_FILENO ? O_RDONLY : O_WRONLY);
      if (opened >= 0 && opened != fd) {
        dup2(opened, fd);
        close(opened);
      }
    }
  }
}
} // namespace

void PlatformStart(int argc, char **argv) {
  gArgc = argc;
  gArgv = argv;
  HoldStandardDescriptors();
  TerminalStart();
}

bool StandardOutputTakesData() {
  return !gStandardOutputHeld && isatty(STDOUT_FILENO) != 1;
}

int ArgumentCount() {
  return gArgc > 0 ? gArgc - 1 : 0;
}

std::string Argument(int n) {
  return n >= 1 && n < gArgc ? gArgv[n] : std::string();
}

} // namespace sys
