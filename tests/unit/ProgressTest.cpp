// The progress arithmetic: one block's share per pass, capped at 100.
#include <gtest/gtest.h>
#include <vector>

#include "front/Progress.h"
#include "platform/Number.h"

using namespace kestrix;

namespace {

// Carries the unrounded percentage from pass to pass and rounds only the text. For 40000 the
// values run 37.5, 75, 100 and show as 38, 75, 100; feeding the rounded 38 back would show 76
// second.
std::vector<std::string> Shown(uint64_t size, int passes) {
  std::vector<std::string> shown;
  double percentage = 0;
  for (int i = 0; i < passes; ++i) {
    percentage = NextPercentage(percentage, size);
    shown.push_back(sys::FormatWholeNumber(percentage));
  }
  return shown;
}

TEST(Progress, ShowsOneShareOfTheSizePerPass) {
  using V = std::vector<std::string>;
  // The rows follow 15000 * 100 / size, so 20000 adds 75 per pass.
  const std::tuple<uint64_t, int, V> cases[] = {
      {15000, 2, V{"100", "100"}},
      {128, 1, V{"100"}},
      {20000, 3, V{"75", "100", "100"}},
      {45000, 4, V{"33", "67", "100", "100"}},
      {40000, 4, V{"38", "75", "100", "100"}},
      {15013, 2, V{"100", "100"}}, // 99.91 rounds to 100
      {0, 1, V{"100"}},            // an input emptied after its validation
  };
  for (const auto &[size, passes, expected] : cases)
    EXPECT_EQ(Shown(size, passes), expected) << "size " << size;
}

} // namespace
