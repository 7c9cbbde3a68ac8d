#include "platform/Process.h"

#include <windows.h>

#include <shellapi.h>

#include <cstdlib>
#include <vector>

#include "platform/windows/Terminal.h"
#include "platform/windows/Text.h"

namespace sys {

namespace {
std::vector<std::string> gArguments; // the program's name first
} // namespace

// The arguments as the system splits its UTF-16 command line, not as the C
// runtime's narrow argv has them in the ANSI code page.
void PlatformStart(int, char **) {
  // A failing device gives an error number, never a dialog that asks the user.
  SetErrorMode(SEM_FAILCRITICALERRORS | SEM_NOOPENFILEERRORBOX);
  int count = 0;
  if (LPWSTR *list = CommandLineToArgvW(GetCommandLineW(), &count)) {
    for (int n = 0; n < count; ++n)
      gArguments.push_back(ToUtf8(list[n]));
    LocalFree(list);
  }
  TerminalStart();
}

void PlatformExit(int status) {
  TerminalRestore();
  std::exit(status);
}

int ArgumentCount() {
  return gArguments.empty() ? 0 : static_cast<int>(gArguments.size()) - 1;
}

std::string Argument(int n) {
  return n >= 1 && static_cast<size_t>(n) < gArguments.size() ? gArguments[static_cast<size_t>(n)]
                                                              : std::string();
}

} // namespace sys
