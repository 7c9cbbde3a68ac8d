// The one comparison of bytes for the tests: it names the first offset where
// they differ and shows both around it.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <span>
#include <string>
#include <string_view>

namespace support {

// Bytes with control characters and non-ASCII escaped, in C notation.
inline std::string Printable(std::string_view bytes) {
  std::string text;
  for (char c : bytes) {
    auto code = static_cast<unsigned char>(c);
    switch (c) {
    case '\\':
      text += "\\\\";
      break;
    case '"':
      text += "\\\"";
      break;
    case '\n':
      text += "\\n";
      break;
    case '\r':
      text += "\\r";
      break;
    case '\t':
      text += "\\t";
      break;
    default:
      if (code >= 0x20 && code < 0x7f) {
        text += c;
      } else {
        char escaped[8];
        std::snprintf(escaped, sizeof escaped, "\\x%02x", code);
        text += escaped;
      }
    }
  }
  return text;
}

// Up to this many bytes on both sides are shown whole as well.
inline constexpr size_t kShownWhole = 512;

// Succeeds when the bytes are equal; else names the first differing offset
// and the sizes, shows the bytes around that offset, and both whole when
// neither is longer than kShownWhole.
inline testing::AssertionResult SameBytes(std::string_view actual, std::string_view expected) {
  if (actual == expected)
    return testing::AssertionSuccess();
  const size_t at = static_cast<size_t>(
      std::mismatch(actual.begin(), actual.end(), expected.begin(), expected.end()).first -
      actual.begin());
  const size_t from = at > 24 ? at - 24 : 0;
  auto excerpt = [from](std::string_view bytes) {
    if (from >= bytes.size())
      return std::string(from > 0 ? "..." : "");
    return (from > 0 ? "..." : "") + Printable(bytes.substr(from, 48)) +
           (from + 48 < bytes.size() ? "..." : "");
  };
  testing::AssertionResult failure = testing::AssertionFailure();
  failure << "bytes differ at offset " << at << " (actual has " << actual.size()
          << " bytes, expected " << expected.size() << ")\n  expected: \"" << excerpt(expected)
          << "\"\n  actual:   \"" << excerpt(actual) << "\"";
  if (actual.size() <= kShownWhole && expected.size() <= kShownWhole) {
    failure << "\n  whole expected: \"" << Printable(expected) << "\"\n  whole actual:   \""
            << Printable(actual) << "\"";
  }
  return failure;
}

inline testing::AssertionResult SameBytes(std::span<const uint8_t> actual,
                                          std::span<const uint8_t> expected) {
  return SameBytes(
      std::string_view(reinterpret_cast<const char *>(actual.data()), actual.size()),
      std::string_view(reinterpret_cast<const char *>(expected.data()), expected.size()));
}

} // namespace support
