#include "platform/Wildcard.h"

#include "platform/Utf8.h"

namespace sys {

namespace {

size_t LengthAt(std::string_view text, size_t at) {
  return FirstCharacter(text.substr(at)).length;
}

} // namespace

// Greedy matching with one backtrack point, the last "*" seen: on a mismatch
// that star takes one more character. Linear in practice, never exponential.
// Both texts are taken a whole character at a time, so that neither "?" nor a
// star ever stops inside one, and a literal character matches only the same
// bytes standing as a character of the name.
bool MatchesPattern(std::string_view name, std::string_view pattern) {
  size_t n = 0, p = 0;
  size_t starP = std::string_view::npos, starN = 0;
  while (n < name.size()) {
    if (p < pattern.size() && pattern[p] == '*') {
      starP = p++;
      starN = n;
      continue;
    }
    if (p < pattern.size()) {
      const size_t nameLength = LengthAt(name, n);
      const size_t patternLength = pattern[p] == '?' ? 1 : LengthAt(pattern, p);
      if (pattern[p] == '?' || (patternLength == nameLength &&
                                pattern.substr(p, patternLength) == name.substr(n, nameLength))) {
        p += patternLength;
        n += nameLength;
        continue;
      }
    }
    if (starP == std::string_view::npos)
      return false;
    p = starP + 1;
    starN += LengthAt(name, starN);
    n = starN;
  }
  while (p < pattern.size() && pattern[p] == '*')
    ++p;
  return p == pattern.size();
}

} // namespace sys
