#pragma once

#include <cstdint>
#include <string>

namespace sys {

// Rounded to the nearest whole number, halves upwards: 0.4 -> 0, 0.5 -> 1, 99.5 -> 100.
int64_t RoundHalfUp(double value);
std::string FormatWholeNumber(double value);

} // namespace sys
