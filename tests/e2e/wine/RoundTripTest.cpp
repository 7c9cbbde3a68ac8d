// Round trips by the Windows programs under wine at the block edges: the
// enciphered file is the format's bytes, and deciphering restores the file.
#include "WineRun.h"

namespace wine {
namespace {

// Around the short-block limit (5000), the block (15000) and two blocks; the
// first block also holds the name header.
const size_t kSizes[] = {128, 4999, 5000, 5001, 14988, 14989, 15000, 15001, 29999, 30000, 45013};

class WineRoundTrip : public testing::TestWithParam<size_t> {};

TEST_P(WineRoundTrip, EnciphersToTheFormatAndRestores) {
  const size_t size = GetParam();
  Sandbox sandbox;
  const std::string key = e2e::SampleString(7777, 3);
  sandbox.WriteFile("kestrix.exe", key);
  const std::string plain = sandbox.WriteFileOfSize("DATA.BIN", size, 5);
  RunResult enciphered = RunWindows(sandbox, kEncryptor, {"DATA.BIN"});
  EXPECT_TRUE(WineShows(enciphered, Mode::Terminal, e2e::Encrypting("DATA.BIN") + "100% done!"));
  EXPECT_TRUE(
      e2e::SameBytes(sandbox.ReadFile("DATA.cpt"), e2e::EncipheredForm(key, "DATA.BIN", plain)));

  RunResult deciphered = RunWindows(sandbox, kDecryptor, {"DATA.cpt"});
  EXPECT_TRUE(WineShows(deciphered, Mode::Terminal, e2e::Decrypting("DATA.cpt") + "100% done!"));
  EXPECT_TRUE(e2e::SameBytes(sandbox.ReadFile("$DATA.BIN"), plain));
}

INSTANTIATE_TEST_SUITE_P(BlockEdges, WineRoundTrip, testing::ValuesIn(kSizes));

// A pattern takes every match, in ordinal order, whatever the case of the
// pattern; the outputs made on the way are not met.
TEST(WineRoundTrip, PatternTakesEveryMatchInOrder) {
  Sandbox sandbox;
  const std::string key = e2e::SampleString(3000, 4);
  sandbox.WriteFile("kestrix.exe", key);
  const std::string b = sandbox.WriteFileOfSize("b.txt", 300, 1);
  const std::string a = sandbox.WriteFileOfSize("A.TXT", 400, 2);
  RunResult result = RunWindows(sandbox, kEncryptor, {"*.Txt"}, RunOptions(Mode::NoTerminal));
  EXPECT_TRUE(WineShows(result, Mode::NoTerminal,
                        e2e::Encrypting("A.TXT") + e2e::Progress({100}) + e2e::Encrypting("b.txt") +
                            e2e::Progress({100})));
  EXPECT_TRUE(e2e::SameBytes(sandbox.ReadFile("A.cpt"), e2e::EncipheredForm(key, "A.TXT", a)));
  EXPECT_TRUE(e2e::SameBytes(sandbox.ReadFile("b.cpt"), e2e::EncipheredForm(key, "b.txt", b)));
}

} // namespace
} // namespace wine
