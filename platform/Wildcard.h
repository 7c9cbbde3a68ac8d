#pragma once

#include <string_view>

namespace sys {

// "*" matches any run of characters, the empty run and "." included; "?"
// exactly one character; everything else itself, case-sensitively. The
// characters are those of UTF-8 where the bytes are valid UTF-8, and single
// bytes where they are not (platform/Utf8.h).
bool MatchesPattern(std::string_view name, std::string_view pattern);

} // namespace sys
