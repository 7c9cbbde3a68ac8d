// The program's UTF-8 text and the system's UTF-16, converted at each call.
#pragma once

#include <string>
#include <string_view>

namespace sys {

// The characters that end a Windows name's directory part, and where its last
// component starts: after the last of them (0 when there is none).
inline constexpr std::string_view kSeparators = "\\/:";
inline constexpr std::wstring_view kWideSeparators = L"\\/:";
size_t LastComponentStart(std::string_view name);
size_t LastComponentStart(std::wstring_view name);

// False when the text is not UTF-8 (the wide text is then empty).
bool ToWide(std::string_view text, std::wstring &wide);
// Units that are no character (a lone surrogate) become U+FFFD.
std::string ToUtf8(std::wstring_view wide);

// The name as the file calls take it: UTF-16, in the "\\?\" form of its
// directory's full path followed by its last component exactly as given, so
// that the entry opened is the one named, whatever its name. False for a name
// that is not UTF-8 or holds a NUL, which no file can have.
bool SystemName(const std::string &name, std::wstring &wide);

// The absolute "\\?\" form of a system name, made from its full path. False
// when the system cannot make the full path.
bool AbsoluteSystemName(const std::wstring &name, std::wstring &absolute);

// Whether the open entry (a HANDLE) was reached through the system name as
// another of its names than its own long one (its short 8.3 name).
bool ReachedByAlias(void *entry, const std::wstring &path);

} // namespace sys
