#include "platform/Utf8.h"

namespace sys {

// The ranges of the second byte follow the shortest-form rules, so that each
// character has one spelling and no sequence decodes to a surrogate.
Utf8Character FirstCharacter(std::string_view text) {
  const auto lead = static_cast<unsigned char>(text[0]);
  const Utf8Character alone{1, lead, false};
  if (lead < 0x80)
    return {1, lead, true};
  size_t length = 0;
  unsigned char low = 0x80, high = 0xBF;
  char32_t value = 0;
  if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2;
    value = lead & 0x1F;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3;
    value = lead & 0x0F;
    if (lead == 0xE0)
      low = 0xA0;
    else if (lead == 0xED)
      high = 0x9F;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4;
    value = lead & 0x07;
    if (lead == 0xF0)
      low = 0x90;
    else if (lead == 0xF4)
      high = 0x8F;
  } else {
    return alone;
  }
  if (text.size() < length)
    return alone;
  const auto second = static_cast<unsigned char>(text[1]);
  if (second < low || second > high)
    return alone;
  value = value << 6 | (second & 0x3F);
  for (size_t at = 2; at < length; ++at) {
    const auto byte = static_cast<unsigned char>(text[at]);
    if (!IsContinuation(byte))
      return alone;
    value = value << 6 | (byte & 0x3F);
  }
  return {length, value, true};
}

} // namespace sys
