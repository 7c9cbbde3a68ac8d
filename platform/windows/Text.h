// The program's UTF-8 text and the system's UTF-16, converted at each call.
#pragma once

#include <string>
#include <string_view>

namespace sys {

// False when the text is not UTF-8 (the wide text is then empty).
bool ToWide(std::string_view text, std::wstring &wide);
// Units that are no character (a lone surrogate) become U+FFFD.
std::string ToUtf8(std::wstring_view wide);

// The name as the file calls take it: UTF-16, and in the "\\?\" form when it
// is too long for the plain form. False for a name that is not UTF-8 or holds
// a NUL, which no file can have.
bool SystemName(const std::string &name, std::wstring &wide);

// The absolute "\\?\" form of a system name, made from its full path. False
// when the system cannot make the full path.
bool AbsoluteSystemName(const std::wstring &name, std::wstring &absolute);

} // namespace sys
