// The held-back progress redraws: the bytes written, in order, are those of
// one write per redraw, in far fewer writes; each new text is on the screen
// as soon as it is drawn, and a flush leaves nothing behind.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/RedrawBuffer.h"

namespace {

std::vector<std::string> gWrites;

void Record(const char *data, size_t size) {
  gWrites.emplace_back(data, size);
}

std::string Joined() {
  std::string all;
  for (const std::string &write : gWrites)
    all += write;
  return all;
}

class RedrawBufferTest : public testing::Test {
protected:
  void SetUp() override { gWrites.clear(); }
  sys::RedrawBuffer buffer;
};

// 3,000 redraws of 30 texts, a hundred each: a buffer fills before each text
// changes, so it is written when full as well as at each new text.
TEST_F(RedrawBufferTest, WritesTheSameBytesInFewWrites) {
  std::string expected;
  for (int pass = 0; pass < 3000; ++pass) {
    const std::string text = std::to_string(pass / 100) + "% done!";
    sys::AddRedraw(buffer, text, Record);
    expected += "\r" + text;
    // A new text is on the screen at once, after all that came before it.
    if (pass % 100 == 0) {
      // An assertion ends in an else of its own: the braces keep it apart.
      ASSERT_EQ(Joined(), expected) << "pass " << pass;
    }
  }
  sys::FlushRedraws(buffer, Record);
  EXPECT_EQ(Joined(), expected);
  EXPECT_LT(gWrites.size(), 100u);
  for (const std::string &write : gWrites)
    EXPECT_LE(write.size(), sys::kRedrawBufferBytes);
}

TEST_F(RedrawBufferTest, FlushWritesWhatIsHeldOnceAndKeepsTheShownText) {
  sys::AddRedraw(buffer, "5% done!", Record);
  sys::AddRedraw(buffer, "5% done!", Record);
  sys::AddRedraw(buffer, "5% done!", Record);
  EXPECT_EQ(Joined(), "\r5% done!");
  sys::FlushRedraws(buffer, Record);
  sys::FlushRedraws(buffer, Record);
  EXPECT_EQ(Joined(), "\r5% done!\r5% done!\r5% done!");
  // The text shown is still the last one: a redraw of it is held again.
  sys::AddRedraw(buffer, "5% done!", Record);
  EXPECT_EQ(gWrites.size(), 2u);
  sys::AddRedraw(buffer, "6% done!", Record);
  EXPECT_EQ(gWrites.back(), "\r5% done!\r6% done!");
}

TEST_F(RedrawBufferTest, CutsATextLongerThanARedraw) {
  const std::string text(300, 'x');
  sys::AddRedraw(buffer, text, Record);
  ASSERT_EQ(gWrites.size(), 1u);
  EXPECT_EQ(gWrites[0], std::string("\r").append(text, 0, sys::kMaxRedrawBytes - 1));
}

} // namespace
