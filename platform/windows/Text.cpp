#include "platform/windows/Text.h"

#include <windows.h>

namespace sys {

bool ToWide(std::string_view text, std::wstring &wide) {
  wide.clear();
  if (text.empty())
    return true;
  int size = static_cast<int>(text.size());
  int units = MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, text.data(), size, nullptr, 0);
  if (units <= 0)
    return false;
  wide.resize(static_cast<size_t>(units));
  MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, text.data(), size, wide.data(), units);
  return true;
}

std::string ToUtf8(std::wstring_view wide) {
  std::string text;
  if (wide.empty())
    return text;
  int size = static_cast<int>(wide.size());
  int bytes = WideCharToMultiByte(CP_UTF8, 0, wide.data(), size, nullptr, 0, nullptr, nullptr);
  if (bytes <= 0)
    return text;
  text.resize(static_cast<size_t>(bytes));
  WideCharToMultiByte(CP_UTF8, 0, wide.data(), size, text.data(), bytes, nullptr, nullptr);
  return text;
}

namespace {

// Below this many units every call takes the plain form.
constexpr size_t kPlainPathLimit = MAX_PATH - 12;

bool IsSeparator(wchar_t c) {
  return c == L'\\' || c == L'/';
}

} // namespace

bool AbsoluteSystemName(const std::wstring &name, std::wstring &absolute) {
  if (name.starts_with(L"\\\\?\\")) {
    absolute = name;
    return true;
  }
  DWORD size = GetFullPathNameW(name.c_str(), 0, nullptr, nullptr);
  if (size == 0)
    return false;
  std::wstring full(size, L'\0');
  DWORD written = GetFullPathNameW(name.c_str(), size, full.data(), nullptr);
  if (written == 0 || written >= size)
    return false;
  full.resize(written);
  if (full.size() > 2 && IsSeparator(full[0]) && IsSeparator(full[1]))
    absolute = L"\\\\?\\UNC\\" + full.substr(2); // \\server\share\...
  else
    absolute = L"\\\\?\\" + full;
  return true;
}

// The "\\?\" form turns off the system's own name parsing, so it is built from
// the full path, which the system has already made absolute and cleaned.
bool SystemName(const std::string &name, std::wstring &wide) {
  if (name.find('\0') != std::string::npos || !ToWide(name, wide))
    return false;
  if (wide.size() < kPlainPathLimit)
    return true;
  // Otherwise the plain form, which fails with the system's own error.
  if (std::wstring absolute; AbsoluteSystemName(wide, absolute))
    wide = absolute;
  return true;
}

} // namespace sys
