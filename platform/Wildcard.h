#pragma once

#include <string_view>

namespace sys {

// "*" matches any run of characters, the empty run and "." included; "?"
// exactly one character; everything else itself, case-sensitively.
bool MatchesPattern(std::string_view name, std::string_view pattern);

} // namespace sys
