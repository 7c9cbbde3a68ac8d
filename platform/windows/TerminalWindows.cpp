#include "platform/Terminal.h"

#include <windows.h>

#include <string>

#include "platform/ConsoleKeys.h"
#include "platform/Ending.h"
#include "platform/RedrawBuffer.h"
#include "platform/windows/Text.h"

namespace sys {

namespace {

// Plain globals only: the control handler's thread reads them.
HANDLE gConsoleOut = nullptr;
HANDLE gConsoleIn = nullptr;
bool gOutIsConsole = false; // text goes through WriteConsoleW, and redraws show
bool gInIsConsole = false;  // keys come as key events
DWORD gSavedOutMode = 0;
DWORD gSavedInMode = 0;
DWORD gRunningInMode = 0; // Ctrl-C as a break
DWORD gRawInMode = 0;     // the line editor's: Ctrl-C as a key, no line input or echo
volatile LONG gModesChanged = 0;
ConsoleKeys gKeys;
RedrawBuffer gRedraws;
// Held by whoever writes to the console: the control handler runs on a thread
// of its own, beside the main thread's writes and redraws. The ends that come
// from there keep it, so that nothing follows their "^C".
SRWLOCK gWriting = SRWLOCK_INIT;

// The bytes of a character that the last write left incomplete: the line
// editor echoes a character a byte at a time.
char gCarry[4];
size_t gCarrySize = 0;

void WriteBytes(HANDLE handle, const char *data, size_t size) {
  while (size > 0) {
    DWORD put = 0;
    if (!WriteFile(handle, data, static_cast<DWORD>(size), &put, nullptr) || put == 0)
      return; // console writes never fail the program
    data += put;
    size -= put;
  }
}

void WriteUnits(const std::wstring &units) {
  const wchar_t *data = units.data();
  size_t size = units.size();
  while (size > 0) {
    DWORD put = 0;
    if (!WriteConsoleW(gConsoleOut, data, static_cast<DWORD>(size), &put, nullptr) || put == 0)
      return;
    data += put;
    size -= put;
  }
}

// Where the last character of the text starts when its bytes are not all there.
size_t IncompleteTail(std::string_view text) {
  size_t start = text.size();
  for (size_t back = 1; back <= 3 && back <= text.size(); ++back) {
    auto byte = static_cast<unsigned char>(text[text.size() - back]);
    if ((byte & 0xC0) == 0x80)
      continue; // a continuation byte: look further back
    size_t length = (byte & 0xE0) == 0xC0   ? 2
                    : (byte & 0xF0) == 0xE0 ? 3
                    : (byte & 0xF8) == 0xF0 ? 4
                                            : 1;
    if (length > back)
      start = text.size() - back;
    break;
  }
  return start;
}

void WriteToConsole(std::string_view text) {
  std::string whole(gCarry, gCarrySize);
  whole.append(text);
  size_t complete = IncompleteTail(whole);
  gCarrySize = whole.size() - complete;
  whole.copy(gCarry, gCarrySize, complete);
  whole.resize(complete);
  std::wstring units;
  if (!ToWide(whole, units)) {
    // Not UTF-8: each byte shows as what the console makes of it.
    for (char c : whole)
      units.push_back(static_cast<wchar_t>(static_cast<unsigned char>(c)));
  }
  WriteUnits(units);
}

// The text at once; the caller holds gWriting and has sent what was held back.
void WriteText(std::string_view text) {
  std::string withReturns;
  for (char c : text) {
    if (c == '\n')
      withReturns.push_back('\r');
    withReturns.push_back(c);
  }
  if (gOutIsConsole)
    WriteToConsole(withReturns);
  else
    WriteBytes(gConsoleOut, withReturns.data(), withReturns.size());
}

void WriteRedraws(const char *data, size_t size) {
  WriteText(std::string_view(data, size));
}

void SetInputMode(DWORD mode) {
  if (gModesChanged)
    SetConsoleMode(gConsoleIn, mode);
}

HANDLE OpenConsole(const wchar_t *name, DWORD &mode) {
  HANDLE handle =
      CreateFileW(name, GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                  OPEN_EXISTING, 0, nullptr);
  if (handle == INVALID_HANDLE_VALUE)
    return nullptr;
  if (!GetConsoleMode(handle, &mode)) {
    CloseHandle(handle);
    return nullptr;
  }
  return handle;
}

} // namespace

void TerminalStart() {
  gConsoleOut = OpenConsole(L"CONOUT$", gSavedOutMode);
  gOutIsConsole = gConsoleOut != nullptr;
  if (!gOutIsConsole)
    gConsoleOut = GetStdHandle(STD_ERROR_HANDLE);
  gConsoleIn = OpenConsole(L"CONIN$", gSavedInMode);
  gInIsConsole = gConsoleIn != nullptr;
  if (!gInIsConsole)
    gConsoleIn = GetStdHandle(STD_INPUT_HANDLE);
  InstallEndings();
  if (gInIsConsole) {
    gRunningInMode = gSavedInMode | ENABLE_PROCESSED_INPUT;
    gRawInMode = gRunningInMode & ~static_cast<DWORD>(ENABLE_LINE_INPUT | ENABLE_ECHO_INPUT |
                                                      ENABLE_PROCESSED_INPUT);
    gModesChanged = 1;
    SetConsoleMode(gConsoleIn, gRunningInMode);
  }
  // Carriage return, line feed and backspace move the cursor, and long lines wrap.
  if (gOutIsConsole)
    SetConsoleMode(gConsoleOut,
                   gSavedOutMode | ENABLE_PROCESSED_OUTPUT | ENABLE_WRAP_AT_EOL_OUTPUT);
}

void TerminalRestore() {
  if (InterlockedExchange(&gModesChanged, 0) != 0)
    SetConsoleMode(gConsoleIn, gSavedInMode);
  if (gOutIsConsole)
    SetConsoleMode(gConsoleOut, gSavedOutMode);
}

void TerminalWrite(std::string_view text) {
  AcquireSRWLockExclusive(&gWriting);
  FlushRedraws(gRedraws, WriteRedraws);
  WriteText(text);
  ReleaseSRWLockExclusive(&gWriting);
}

void TerminalRedraw(std::string_view text) {
  if (!gOutIsConsole)
    return;
  AcquireSRWLockExclusive(&gWriting);
  AddRedraw(gRedraws, text, WriteRedraws);
  ReleaseSRWLockExclusive(&gWriting);
}

void TerminalFlush() {
  AcquireSRWLockExclusive(&gWriting);
  FlushRedraws(gRedraws, WriteRedraws);
  ReleaseSRWLockExclusive(&gWriting);
}

bool TerminalCanEdit() {
  return gInIsConsole;
}

void TerminalEnterRawMode() {
  SetInputMode(gRawInMode);
}

void TerminalLeaveRawMode() {
  SetInputMode(gRunningInMode);
}

Key TerminalReadKey() {
  while (!HasKey(gKeys)) {
    INPUT_RECORD record{};
    DWORD count = 0;
    if (!ReadConsoleInputW(gConsoleIn, &record, 1, &count) || count == 0)
      return Key{KeyKind::Break};
    if (record.EventType != KEY_EVENT)
      continue;
    const KEY_EVENT_RECORD &key = record.Event.KeyEvent;
    TakeEvent(gKeys,
              ConsoleKeyEvent{key.bKeyDown != 0, key.wVirtualKeyCode,
                              static_cast<char16_t>(key.uChar.UnicodeChar), key.wRepeatCount});
  }
  return TakeKey(gKeys);
}

bool TerminalReadByte(unsigned char &byte) {
  DWORD got = 0;
  return ReadFile(gConsoleIn, &byte, 1, &got, nullptr) && got == 1;
}

// Keeps the console for good: nothing follows an end's text.
void TerminalShowEnding(bool broken) {
  AcquireSRWLockExclusive(&gWriting);
  FlushRedraws(gRedraws, WriteRedraws);
  if (broken)
    WriteText("^C\n");
}

} // namespace sys
