// The hidden name of an output's own file, which every system makes and
// every search passes over.
#include <gtest/gtest.h>

#include "platform/OwnName.h"

namespace {

// Only the exact form is another run's output: a file of the user's that
// merely looks like one is still found.
TEST(HiddenName, IsTheUnfinishedOutputsFormOnly) {
  const std::pair<const char *, bool> cases[] = {
      {".kestrix-0123456789abcdef.part", true},
      {".kestrix-ffffffffffffffff.part", true},
      {".kestrix-0123456789ABCDEF.part", false},
      {".kestrix-0123456789abcdeg.part", false},
      {".kestrix-0123456789abcde.part", false},
      {".kestrix-0123456789abcdef0.part", false},
      {".kestrix-0123456789abcdef.part.txt", false},
      {"kestrix-0123456789abcdef.part", false},
      {"a.kestrix-0123456789abcdef.part", false},
      {".kestrix-0123456789abcdef.cpt", false},
      {"", false},
  };
  for (auto [name, unfinished] : cases)
    EXPECT_EQ(sys::IsOwnOutputName(name), unfinished) << name;
}

TEST(HiddenName, IsMadeInThatForm) {
  EXPECT_EQ(sys::OwnOutputEntry(0x0123456789abcdefu), ".kestrix-0123456789abcdef.part");
  EXPECT_TRUE(sys::IsOwnOutputName(sys::OwnOutputEntry(~0ull)));
}

} // namespace
