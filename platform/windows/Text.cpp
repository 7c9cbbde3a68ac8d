#include "platform/windows/Text.h"

#include <windows.h>

#include <vector>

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
  // "//?/C:/..." and its like come back in the "\\?\" form already: they
  // are no network path.
  if (full.starts_with(L"\\\\?\\"))
    absolute = full;
  else if (full.starts_with(L"\\\\.\\"))
    absolute = L"\\\\?\\" + full.substr(4);
  else if (full.size() > 2 && IsSeparator(full[0]) && IsSeparator(full[1]))
    absolute = L"\\\\?\\UNC\\" + full.substr(2); // \\server\share\...
  else
    absolute = L"\\\\?\\" + full;
  return true;
}

// The "\\?\" form of the directory part's full path, which the system has made
// absolute and cleaned, followed by the last component exactly as given: the
// system's own rules for a plain name (dots and blanks at its end dropped,
// "NUL" or "COM1.cpt" a device) never turn it into another entry than the one
// a search found or a run names, and no path is too long for the plain form.
size_t LastComponentStart(std::string_view name) {
  const size_t last = name.find_last_of(kSeparators);
  return last == std::string_view::npos ? 0 : last + 1;
}

size_t LastComponentStart(std::wstring_view name) {
  const size_t last = name.find_last_of(kWideSeparators);
  return last == std::wstring_view::npos ? 0 : last + 1;
}

bool SystemName(const std::string &name, std::wstring &wide) {
  if (name.find('\0') != std::string::npos || !ToWide(name, wide))
    return false;
  if (wide.starts_with(L"\\\\?\\") || wide.starts_with(L"\\\\.\\"))
    return true;
  const size_t lastStart = LastComponentStart(wide);
  if (lastStart == wide.size())
    return true; // no last component: the plain form, and the system's own answer
  std::wstring directory = lastStart == 0 ? std::wstring(L".") : wide.substr(0, lastStart);
  std::wstring full;
  if (!AbsoluteSystemName(directory, full))
    return true;
  if (!IsSeparator(full.back()))
    full.push_back(L'\\');
  wide = full + wide.substr(lastStart);
  return true;
}

// Whether the entry opened is the one so named, not one that the name
// reaches as another of its names: Windows opens a file by its short (8.3)
// name too ("LONGFI~1.TXT" for "longfilename.txt"). The entry's long name is
// the normalised path's last component, compared as Windows compares names,
// whatever their case.
bool ReachedByAlias(void *entry, const std::wstring &path) {
  std::vector<wchar_t> own(32768);
  const DWORD length = GetFinalPathNameByHandleW(entry, own.data(), static_cast<DWORD>(own.size()),
                                                 FILE_NAME_NORMALIZED | VOLUME_NAME_NONE);
  if (length == 0 || length >= own.size())
    return false; // unknown: the name is taken as the entry's
  const std::wstring_view ownPath(own.data(), length);
  const size_t ownStart = ownPath.find_last_of(L"\\");
  const std::wstring_view ownLast =
      ownStart == std::wstring_view::npos ? ownPath : ownPath.substr(ownStart + 1);
  const size_t asked = path.find_last_of(L"\\/");
  const std::wstring_view askedLast =
      std::wstring_view(path).substr(asked == std::wstring::npos ? 0 : asked + 1);
  if (ownLast.empty() || askedLast.empty())
    return false;
  return CompareStringOrdinal(ownLast.data(), static_cast<int>(ownLast.size()), askedLast.data(),
                              static_cast<int>(askedLast.size()), TRUE) != CSTR_EQUAL;
}

} // namespace sys
