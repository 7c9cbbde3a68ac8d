/*
 * Recognises an unfinished output by the form of its name alone.
 */
#include "platform/HiddenName.h"

namespace sys {

bool IsUnfinishedOutputName(std::string_view entryName) {
  // The exact length, 9 + 16 + 5 = 30 bytes, keeps prefix, digits and suffix from overlapping.
  if (entryName.size() != kHiddenNamePrefix.size() + kHiddenNameDigits + kHiddenNameSuffix.size() ||
      !entryName.starts_with(kHiddenNamePrefix) || !entryName.ends_with(kHiddenNameSuffix))
    return false;
  for (char c : entryName.substr(kHiddenNamePrefix.size(), kHiddenNameDigits))
    if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f')))
      return false;
  return true;
}

} // namespace sys
