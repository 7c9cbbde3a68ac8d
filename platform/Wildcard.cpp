#include "platform/Wildcard.h"

#include "platform/Utf8.h"

namespace sys {

namespace {

// ASCII, the common case, needs no decoding.
size_t LengthAt(std::string_view text, size_t at) {
  if (static_cast<unsigned char>(text[at]) < 0x80)
    return 1;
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
    if (p < pattern.size() && pattern[p] == '?') {
      ++p;
      n += LengthAt(name, n);
      continue;
    }
    if (p < pattern.size() && pattern[p] == name[n]) {
      const size_t length = LengthAt(name, n);
      if (length == LengthAt(pattern, p) &&
          (length == 1 || pattern.substr(p, length) == name.substr(n, length))) {
        p += length;
        n += length;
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
