// A Windows program that behaves as a virus scanner or an indexer may: it
// opens each file named on its command line as soon as the file appears, for
// reading and without delete sharing, and holds it open until a file named
// "stop" appears (or half a minute has passed). A file it holds cannot be
// deleted by name while it runs. It makes the file "holding" once it watches,
// after its first look: the named files that exist by then are held.
#include <windows.h>

#include <cstdio>
#include <set>

int wmain(int argc, wchar_t **argv) {
  std::set<int> held;
  bool watching = false;
  const ULONGLONG deadline = GetTickCount64() + 30000;
  while (GetTickCount64() < deadline) {
    if (GetFileAttributesW(L"stop") != INVALID_FILE_ATTRIBUTES)
      return 0;
    for (int n = 1; n < argc; ++n) {
      if (held.count(n) != 0)
        continue;
      HANDLE file = CreateFileW(argv[n], GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
      if (file != INVALID_HANDLE_VALUE)
        held.insert(n); // kept open until the program ends
    }
    if (!watching) {
      CloseHandle(CreateFileW(L"holding", GENERIC_WRITE, 0, nullptr, CREATE_NEW, 0, nullptr));
      watching = true;
    }
    Sleep(1);
  }
  return 1;
}
