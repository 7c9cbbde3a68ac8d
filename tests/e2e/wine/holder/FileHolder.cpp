// A Windows program that behaves as a virus scanner or an indexer may: it
// opens each file named on its command line as soon as the file appears, for
// reading and without delete sharing, and holds it open until a file named
// "stop" appears (or half a minute has passed). A file it holds cannot be
// deleted by name while it runs. It makes the file "holding" once it has
// looked for them all the first time: those that were there are held then.
// With "/noreaders" first, it shares the files with no reader either, as a
// program that writes a file for itself does: no other program can open them.
#include <windows.h>

#include <cstdio>
#include <cwchar>
#include <set>

int wmain(int argc, wchar_t **argv) {
  std::set<int> held;
  int first = 1;
  DWORD share = FILE_SHARE_READ | FILE_SHARE_WRITE;
  if (argc > 1 && wcscmp(argv[1], L"/noreaders") == 0) {
    first = 2;
    share = FILE_SHARE_WRITE;
  }
  bool watching = false;
  const ULONGLONG deadline = GetTickCount64() + 30000;
  while (GetTickCount64() < deadline) {
    if (GetFileAttributesW(L"stop") != INVALID_FILE_ATTRIBUTES)
      return 0;
    for (int n = first; n < argc; ++n) {
      if (held.count(n) != 0)
        continue;
      HANDLE file = CreateFileW(argv[n], GENERIC_READ, share, nullptr, OPEN_EXISTING,
                                FILE_ATTRIBUTE_NORMAL, nullptr);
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
