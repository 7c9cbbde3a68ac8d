/*
 * Rounds by floor, for the number and its text alike.
 */
#include "platform/Number.h"

#include <cmath>

namespace sys {

int64_t RoundHalfUp(double value) {
  // -2.5 becomes floor(-2.0), so -2.
  return static_cast<int64_t>(std::floor(value + 0.5));
}

std::string FormatWholeNumber(double value) {
  return std::to_string(RoundHalfUp(value));
}

} // namespace sys
