// The whole numbers the programs write, such as the progress percentage:
// halves round upwards.
#include <gtest/gtest.h>

#include <utility>

#include "platform/Number.h"

namespace {

TEST(Number, RoundsHalvesUpwards) {
  const std::pair<double, const char *> cases[] = {
      {0.0, "0"},    {0.4, "0"},     {0.5, "1"},        {37.5, "38"},
      {99.5, "100"}, {99.91, "100"}, {66.666666, "67"}, {100.0, "100"},
  };
  for (auto [value, text] : cases)
    EXPECT_EQ(sys::FormatWholeNumber(value), text) << "value " << value;
}

} // namespace
