/*
 * Builds a hidden entry name from 64 bits and recognises that form by length, prefix, suffix and
 * digits.
 */
#include "platform/OwnName.h"

namespace sys {

namespace {

constexpr std::string_view kPrefix = ".kestrix-";
constexpr std::string_view kSuffix = ".part";
constexpr size_t kDigits = 16;

} // namespace

std::string OwnOutputEntry(uint64_t bits) {
  std::string entry(kPrefix);
  // Highest four bits first: i = 0 shifts by 60, i = 15 by 0, so leading zeros stay and the length
  // is fixed.
  for (size_t i = 0; i < kDigits; ++i)
    entry.push_back("0123456789abcdef"[(bits >> (60 - 4 * i)) & 0xF]);
  entry += kSuffix;
  return entry;
}

bool IsOwnOutputName(std::string_view entry) {
  if (entry.size() != kPrefix.size() + kDigits + kSuffix.size() || !entry.starts_with(kPrefix) ||
      !entry.ends_with(kSuffix))
    return false;
  for (char c : entry.substr(kPrefix.size(), kDigits))
    if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f')))
      return false;
  return true;
}

} // namespace sys
