#include "platform/Process.h"

#include <windows.h>

#include <shellapi.h>

#include <cstdlib>
#include <vector>

#include "platform/Terminal.h"
#include "platform/windows/Text.h"

namespace sys {

namespace {
std::vector<std::string> gArguments; // the program's name first
bool gStandardOutputHeld = false;    // named nothing at the start, NUL in its place

// No open takes the place of a standard handle as a descriptor takes a closed
// one's number, but a parent may hand down a value that names nothing here
// (a handle it did not let the program inherit), and the next open may be
// given that value: standard output would then be the key or the input file.
// The NUL device holds each place that names no open object, the missing ones
// too, so that a run without them ends as on Linux, where /dev/null holds them.
void HoldStandardHandles() {
  for (DWORD which : {STD_INPUT_HANDLE, STD_OUTPUT_HANDLE, STD_ERROR_HANDLE}) {
    HANDLE handle = GetStdHandle(which);
    SetLastError(NO_ERROR);
    if (handle != INVALID_HANDLE_VALUE && handle != nullptr &&
        (GetFileType(handle) != FILE_TYPE_UNKNOWN || GetLastError() == NO_ERROR))
      continue;
    gStandardOutputHeld = gStandardOutputHeld || which == STD_OUTPUT_HANDLE;
    HANDLE device =
        CreateFileW(L"NUL", which == STD_INPUT_HANDLE ? GENERIC_READ : GENERIC_WRITE,
                    FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING, 0, nullptr);
    if (device != INVALID_HANDLE_VALUE)
      SetStdHandle(which, device);
  }
}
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
  HoldStandardHandles();
  TerminalStart();
}

bool StandardOutputTakesData() {
  DWORD mode = 0;
  return !gStandardOutputHeld && GetConsoleMode(GetStdHandle(STD_OUTPUT_HANDLE), &mode) == 0;
}

int ArgumentCount() {
  return gArguments.empty() ? 0 : static_cast<int>(gArguments.size()) - 1;
}

std::string Argument(int n) {
  return n >= 1 && static_cast<size_t>(n) < gArguments.size() ? gArguments[static_cast<size_t>(n)]
                                                              : std::string();
}

} // namespace sys
