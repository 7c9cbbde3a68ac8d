// The hidden name an output's own file takes while it grows (where the system
// gives it one): ".kestrix-", 16 lower-case hexadecimal digits, ".part". Made
// and recognised here alone, so that every system writes the same form and a
// directory search can pass over another run's unfinished output.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace sys {

// The entry for these bits, without a directory.
std::string OwnOutputEntry(uint64_t bits);

// Whether a bare entry name has the form of an output's own file.
bool IsOwnOutputName(std::string_view entry);

// How many hidden names a run tries before it takes the failure as the
// directory's: another run or program may hold the first ones.
inline constexpr int kOwnNameTries = 64;

} // namespace sys
