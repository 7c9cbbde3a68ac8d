// The sharing of an open that only reads or looks: others may read, write,
// rename and delete the file meanwhile (a running kestrix.exe then opens as
// the key, as an open file does on Linux).
#pragma once

#include <windows.h>

namespace sys {

inline constexpr DWORD kShareAll = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;

} // namespace sys
