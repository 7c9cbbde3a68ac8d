// What kestrix writes is the enciphered form of the plain file (the name
// header, then the data, under one keystream started afresh for the file),
// and dekestrix gives the plain file back byte for byte: the typical road, a
// table of plain and key sizes, several files in one run, and the pinned
// vector that fixes the format.
#include "RunSupport.h"
#include "tests/support/FormatVector.h"

#include <string>
#include <tuple>
#include <vector>

namespace e2e {
namespace {

// REPORT.TXT of 20,000 bytes, keyed, as in normal use, with the encryptor's
// own program file: the console of both runs, REPORT.cpt of 20,011 bytes and
// $REPORT.TXT, on every kind of console.
class TypicalRoad : public testing::TestWithParam<Mode> {};

TEST_P(TypicalRoad, EnciphersReportAndRestoresIt) {
  const Mode mode = GetParam();
  Sandbox sandbox;
  const std::string key = ReadOutside(kEncryptor);
  sandbox.WriteFile(kKeyName, key);
  const std::string plain = sandbox.WriteFileOfSize("REPORT.TXT", 20000);
  const std::string enciphered = EncipheredForm(key, "REPORT.TXT", plain);

  RunResult enciphering = sandbox.Run(kEncryptor, {"REPORT.TXT"}, RunOptions(mode));
  EXPECT_TRUE(ConsoleShows(enciphering, mode, Encrypting("REPORT.TXT") + Progress({75, 100, 100})));
  EXPECT_EQ(sandbox.ReadFile("REPORT.cpt").size(), 20011u);

  RunResult restoring = sandbox.Run(kDecryptor, {"REPORT.cpt"}, RunOptions(mode));
  EXPECT_TRUE(ConsoleShows(restoring, mode, Decrypting("REPORT.cpt") + Progress({75, 100, 100})));
  EXPECT_TRUE(DirectoryHolds(sandbox, {{kKeyName, key},
                                       {"REPORT.TXT", plain},
                                       {"REPORT.cpt", enciphered},
                                       {"$REPORT.TXT", plain}}));
}

INSTANTIATE_TEST_SUITE_P(OnEveryConsole, TypicalRoad,
                         testing::Values(Mode::Terminal, Mode::TerminalStdoutPiped,
                                         Mode::NoTerminal),
                         [](const auto &p) { return ModeName(p.param); });

// Plain sizes around the block (15,000) and the short-block limit (5,000),
// and key files that wrap after every byte (1), at the end of their first
// pass of 5,000 (10,000) or 5,001 bytes (10,001), and that take several reads
// per pass (45,001).
const size_t kPlainSizes[] = {128, 4999, 5000, 14999, 15000, 15001, 30000, 1000000};
const size_t kKeySizes[] = {1, 10000, 10001, 45001};

class RoundTrip : public testing::TestWithParam<std::tuple<size_t, size_t>> {};

TEST_P(RoundTrip, EnciphersToTheFormatAndRestoresEveryByte) {
  const auto [plainSize, keySize] = GetParam();
  Sandbox sandbox;
  // Seed 7 makes the one-byte key 243: neither 0 nor 255, so its deltas are not 0.
  const std::string key = sandbox.WriteFileOfSize(kKeyName, keySize, 7);
  const std::string plain = sandbox.WriteFileOfSize("REPORT.TXT", plainSize, 3);

  RunResult enciphering = sandbox.Run(kEncryptor, {"REPORT.TXT"});
  ASSERT_TRUE(ExitedWith(enciphering, 0));
  EXPECT_EQ(sandbox.ReadFile("REPORT.cpt").size(), 1 + 10 + plainSize);
  RunResult restoring = sandbox.Run(kDecryptor, {"REPORT.cpt"});
  ASSERT_TRUE(ExitedWith(restoring, 0));
  EXPECT_TRUE(DirectoryHolds(sandbox, {{kKeyName, key},
                                       {"REPORT.TXT", plain},
                                       {"REPORT.cpt", EncipheredForm(key, "REPORT.TXT", plain)},
                                       {"$REPORT.TXT", plain}}));
}

INSTANTIATE_TEST_SUITE_P(PlainAndKeySizes, RoundTrip,
                         testing::Combine(testing::ValuesIn(kPlainSizes),
                                          testing::ValuesIn(kKeySizes)),
                         [](const auto &p) {
                           return "Plain" + std::to_string(std::get<0>(p.param)) + "_Key" +
                                  std::to_string(std::get<1>(p.param));
                         });

// Every match of a pattern starts the keystream at the key file's middle
// again, in both programs, and each is shown with its own lines.
TEST(RoundTripOfSeveralFiles, EveryMatchStartsTheKeystreamAfresh) {
  Sandbox sandbox;
  const std::string key = sandbox.WriteFileOfSize(kKeyName, 10001, 7);
  const std::string a = sandbox.WriteFileOfSize("A.TXT", 20000, 1);
  const std::string b = sandbox.WriteFileOfSize("B.TXT", 128, 2);
  const std::string c = sandbox.WriteFileOfSize("C.TXT", 30000, 3);

  RunResult enciphering = sandbox.Run(kEncryptor, {"*.TXT"});
  EXPECT_TRUE(ConsoleShows(enciphering, Mode::Terminal,
                           Encrypting("A.TXT") + Progress({75, 100, 100}) + Encrypting("B.TXT") +
                               Progress({100}) + Encrypting("C.TXT") + Progress({50, 100, 100})));
  RunResult restoring = sandbox.Run(kDecryptor, {"*.cpt"});
  EXPECT_TRUE(ConsoleShows(restoring, Mode::Terminal,
                           Decrypting("A.cpt") + Progress({75, 100, 100}) + Decrypting("B.cpt") +
                               Progress({100}) + Decrypting("C.cpt") + Progress({50, 100, 100})));
  EXPECT_TRUE(DirectoryHolds(sandbox, {{kKeyName, key},
                                       {"A.TXT", a},
                                       {"B.TXT", b},
                                       {"C.TXT", c},
                                       {"A.cpt", EncipheredForm(key, "A.TXT", a)},
                                       {"B.cpt", EncipheredForm(key, "B.TXT", b)},
                                       {"C.cpt", EncipheredForm(key, "C.TXT", c)},
                                       {"$A.TXT", a},
                                       {"$B.TXT", b},
                                       {"$C.TXT", c}}));
}

// The pinned vector: key.bin as the key file, VECTOR.TXT and its enciphered
// form VECTOR.cpt. Neither program may drift from it in either direction.
using support::VectorFile;

TEST(FormatVector, EncryptorWritesThePinnedFile) {
  Sandbox sandbox;
  sandbox.WriteFile(kKeyName, VectorFile("key.bin"));
  sandbox.WriteFile("VECTOR.TXT", VectorFile("VECTOR.TXT"));
  RunResult result = sandbox.Run(kEncryptor, {"VECTOR.TXT"});
  ASSERT_TRUE(ExitedWith(result, 0));
  EXPECT_TRUE(SameBytes(sandbox.ReadFile("VECTOR.cpt"), VectorFile("VECTOR.cpt"))) << "VECTOR.cpt";
}

TEST(FormatVector, DecryptorRestoresThePinnedFile) {
  Sandbox sandbox;
  sandbox.WriteFile(kKeyName, VectorFile("key.bin"));
  sandbox.WriteFile("VECTOR.cpt", VectorFile("VECTOR.cpt"));
  RunResult result = sandbox.Run(kDecryptor, {"VECTOR.cpt"});
  ASSERT_TRUE(ExitedWith(result, 0));
  EXPECT_TRUE(SameBytes(sandbox.ReadFile("$VECTOR.TXT"), VectorFile("VECTOR.TXT")))
      << "$VECTOR.TXT";
}

// The restatement of the format that the other tests compare with agrees
// with the pinned vector, so it cannot drift either.
TEST(FormatVector, RestatedFormatGivesThePinnedFile) {
  EXPECT_TRUE(
      SameBytes(EncipheredForm(VectorFile("key.bin"), "VECTOR.TXT", VectorFile("VECTOR.TXT")),
                VectorFile("VECTOR.cpt")))
      << "VECTOR.cpt";
}

} // namespace
} // namespace e2e
