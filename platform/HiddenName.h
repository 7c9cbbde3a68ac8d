// The hidden name under which an output grows where the system gives it no
// nameless file of its own: ".kestrix-", 16 lower-case hexadecimal digits,
// ".part". Every run, on every system, makes and recognises it by this form.
#pragma once

#include <cstddef>
#include <string_view>

namespace sys {

inline constexpr std::string_view kHiddenNamePrefix = ".kestrix-";
inline constexpr size_t kHiddenNameDigits = 16;
inline constexpr std::string_view kHiddenNameSuffix = ".part";

// Whether a bare entry name has that form: the unfinished output of some run,
// which no search yields (it is incomplete, and on Windows it cannot even be
// opened while the run that writes it holds it).
bool IsUnfinishedOutputName(std::string_view entryName);

} // namespace sys
