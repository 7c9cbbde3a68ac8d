#include "platform/Process.h"

#include <csignal>
#include <cstdlib>

#include "platform/posix/Terminal.h"

namespace sys {

namespace {
int gArgc = 0;
char **gArgv = nullptr;
} // namespace

void PlatformStart(int argc, char **argv) {
  gArgc = argc;
  gArgv = argv;
  // A file-size limit then shows as a short write, like a full disk.
  std::signal(SIGXFSZ, SIG_IGN);
  TerminalStart();
}

void PlatformExit(int status) {
  TerminalRestore();
#ifdef KESTRIX_IN_PROCESS
  // Fuzz targets run the programs' code in their own process, which must
  // outlive every ending the programs choose.
  throw ProgramEnded{status};
#else
  std::exit(status);
#endif
}

int ArgumentCount() {
  return gArgc > 0 ? gArgc - 1 : 0;
}

std::string Argument(int n) {
  return n >= 1 && n < gArgc ? gArgv[n] : std::string();
}

} // namespace sys
