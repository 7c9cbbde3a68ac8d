// The keystream, drawn from real key files through the platform's file
// services, against a restatement of the delta sequence computed from the key
// bytes alone.
#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <map>
#include <string>
#include <vector>

#include "cipher/KeyStream.h"
#include "tests/support/KeyFile.h"
#include "tests/support/PlainKeystream.h"
#include "tests/support/SampleBytes.h"

using namespace kestrix;

namespace {

using Bytes = std::vector<uint8_t>;

// Names a parameterised case after its name field.
template <typename Case> std::string CaseName(const testing::TestParamInfo<Case> &testCase) {
  return testCase.param.name;
}

using support::KeyFile;

// Key bytes with every value 0..255 spread over the file, no two chunks alike.
Bytes SampleKey(size_t size) {
  return support::SampleBytes(size, 12345u);
}

// One delta as the key bytes alone give it.
struct Expected {
  size_t offset;  // of the key byte in the key file
  int64_t weight; // as a 32-bit signed value
  int64_t delta;
};

// The offsets run from S div 2 to S - 1, then from 0 to S - 1 again and again;
// the weight counts up from startWeight (S div 2 unless a test says otherwise)
// and is 1 at offset 0 of every later pass.
std::vector<Expected> Restated(const Bytes &key, size_t count, int64_t startWeight) {
  std::vector<Expected> sequence;
  plain::Walk walk = plain::WalkOf(key, startWeight);
  while (sequence.size() < count) {
    const size_t offset = plain::Offset(walk);
    const int64_t weight = walk.weight;
    sequence.push_back({offset, weight, plain::Next(walk)});
  }
  return sequence;
}

std::vector<Expected> Restated(const Bytes &key, size_t count) {
  return Restated(key, count, static_cast<int64_t>(key.size() / 2));
}

std::vector<int32_t> Draw(KeyStream &stream, size_t count) {
  std::vector<int32_t> deltas(count);
  for (auto &delta : deltas)
    delta = NextDelta(stream);
  return deltas;
}

// Names the first delta that differs, with the key byte and weight it stands for.
testing::AssertionResult SameDeltas(const std::vector<int32_t> &actual,
                                    const std::vector<Expected> &expected, const Bytes &key) {
  for (size_t i = 0; i < expected.size(); ++i) {
    if (actual[i] != expected[i].delta) {
      return testing::AssertionFailure()
             << "delta #" << i << " (key offset " << expected[i].offset << ", key byte "
             << int{key[expected[i].offset]} << ", weight " << expected[i].weight << "): expected "
             << expected[i].delta << ", got " << actual[i];
    }
  }
  return testing::AssertionSuccess();
}

// Enough deltas for the first pass and three whole passes after it.
size_t ThreePassesAfterFirst(size_t keySize) {
  return keySize - keySize / 2 + 3 * keySize + 1;
}

struct KeySizeCase {
  const char *name;
  size_t size;
};

class KeyStreamBySize : public testing::TestWithParam<KeySizeCase> {};

TEST_P(KeyStreamBySize, FollowsKeyBytesFromMiddleThenWrapsWithRestartWeight) {
  const Bytes key = SampleKey(GetParam().size);
  const KeyFile file(key);
  KeyStream stream;
  Open(stream, file.Path());
  ASSERT_TRUE(Start(stream));
  const size_t count = ThreePassesAfterFirst(key.size());
  const auto actual = Draw(stream, count);
  Close(stream);
  EXPECT_TRUE(SameDeltas(actual, Restated(key, count), key));
}

// Sizes around one, two and three blocks of the programs' runs, whose first
// pass fits one read, and around the chunk size of the key buffer: first reads
// that fall short of a chunk, first reads of exactly one chunk (the next read
// delivers nothing and wraps), and passes that take several reads.
INSTANTIATE_TEST_SUITE_P(
    KeySizes, KeyStreamBySize,
    testing::Values(
        KeySizeCase{"OneByte", 1}, KeySizeCase{"TwoBytes", 2}, KeySizeCase{"ThreeBytes", 3},
        KeySizeCase{"Even10000", 10000}, KeySizeCase{"Odd10001", 10001},
        KeySizeCase{"BlockLess1_14999", 14999}, KeySizeCase{"Block15000", 15000},
        KeySizeCase{"BlockPlus1_15001", 15001}, KeySizeCase{"TwoBlocksLess1_29999", 29999},
        KeySizeCase{"TwoBlocks30000", 30000}, KeySizeCase{"TwoBlocksPlus1_30001", 30001},
        KeySizeCase{"ThreeBlocks45000", 45000}, KeySizeCase{"FirstPassInOneRead61237", 61237},
        KeySizeCase{"KeyChunkLess1", kKeyChunkSize - 1}, KeySizeCase{"KeyChunk", kKeyChunkSize},
        KeySizeCase{"KeyChunkPlus1", kKeyChunkSize + 1},
        KeySizeCase{"FirstReadOneKeyChunk", 2 * kKeyChunkSize},
        KeySizeCase{"FirstReadKeyChunkPlus1", 2 * kKeyChunkSize + 1},
        KeySizeCase{"FirstPassFourKeyReads", 6 * kKeyChunkSize + 1237}),
    CaseName<KeySizeCase>);

// Weights that only key files of millions of bytes reach: past the range rule
// (products of 2^31 or more read as negative) and past the largest 32-bit
// weight, where the weight goes on from the smallest one.
struct StartWeightCase {
  const char *name;
  int32_t weight;
};

class KeyStreamLargeWeights : public testing::TestWithParam<StartWeightCase> {};

TEST_P(KeyStreamLargeWeights, GiveTheDeltasOfThe32BitProduct) {
  const Bytes key = SampleKey(1000);
  const KeyFile file(key);
  KeyStream stream;
  Open(stream, file.Path());
  ASSERT_TRUE(Start(stream));
  stream.weight = GetParam().weight;
  const size_t count = ThreePassesAfterFirst(key.size());
  const auto actual = Draw(stream, count);
  Close(stream);
  EXPECT_TRUE(SameDeltas(actual, Restated(key, count, GetParam().weight), key));
}

INSTANTIATE_TEST_SUITE_P(StartWeights, KeyStreamLargeWeights,
                         testing::Values(StartWeightCase{"AcrossRangeRule", 8421504 - 200},
                                         StartWeightCase{"AcrossLargestWeight",
                                                         std::numeric_limits<int32_t>::max() - 200},
                                         StartWeightCase{"Negative", -300}),
                         CaseName<StartWeightCase>);

// Small keys worked out by hand, so that the restatement above does not stand
// alone. kRestartWeight is 1.
struct ByHandCase {
  const char *name;
  Bytes key;
  std::vector<int32_t> deltas;
};

class KeyStreamByHand : public testing::TestWithParam<ByHandCase> {};

TEST_P(KeyStreamByHand, GivesTheWorkedOutDeltas) {
  const KeyFile file(GetParam().key);
  KeyStream stream;
  Open(stream, file.Path());
  ASSERT_TRUE(Start(stream));
  const auto actual = Draw(stream, GetParam().deltas.size());
  Close(stream);
  EXPECT_EQ(actual, GetParam().deltas);
}

INSTANTIATE_TEST_SUITE_P(
    Keys, KeyStreamByHand,
    testing::Values(
        // S = 1: weight 0 first, then the same byte at weight 1 after every wrap.
        ByHandCase{"OneByte", {7}, {0, 7, 7, 7, 7}},
        // S = 2: 130*1; then 200*1, 130*2 = 260 rem 255 = 5, again and again.
        ByHandCase{"TwoBytes", {200, 130}, {130, 200, 5, 200, 5}},
        // S = 3: 20*1, 30*2; then 10*1, 20*2, 30*3, 10*1.
        ByHandCase{"ThreeBytes", {10, 20, 30}, {20, 60, 10, 40, 90, 10}}),
    CaseName<ByHandCase>);

// Single deltas in large key files of zeros, where only the listed bytes are set.
struct LandmarkCase {
  const char *name;
  size_t keySize;
  std::map<size_t, uint8_t> keyBytes; // offset -> byte; all others 0
  size_t deltaIndex;                  // counting from 0
  int32_t delta;
};

class KeyStreamLandmarks : public testing::TestWithParam<LandmarkCase> {};

TEST_P(KeyStreamLandmarks, UseTheKeyByteAndWeightOfTheirPlace) {
  const LandmarkCase &c = GetParam();
  Bytes key(c.keySize, 0);
  for (const auto &[offset, byte] : c.keyBytes)
    key[offset] = byte;
  const KeyFile file(key);
  KeyStream stream;
  Open(stream, file.Path());
  ASSERT_TRUE(Start(stream));
  const auto actual = Draw(stream, c.deltaIndex + 1);
  Close(stream);
  EXPECT_EQ(actual[c.deltaIndex], c.delta);
}

INSTANTIATE_TEST_SUITE_P(
    Places, KeyStreamLandmarks,
    testing::Values(
        // The first delta: offset 5,000 at weight 5,000; 3*5000 rem 255 = 210.
        LandmarkCase{"First10000", 10000, {{5000, 3}}, 0, 210},
        LandmarkCase{"First10001", 10001, {{5000, 3}}, 0, 210},
        // The first pass of 10,000 bytes holds 5,000; the next delta is offset 0
        // at weight 1, then offset 1 at weight 2.
        LandmarkCase{"Wrap10000", 10000, {{0, 100}}, 5000, 100},
        LandmarkCase{"AfterWrap10000", 10000, {{1, 100}}, 5001, 200},
        // The first pass of 10,001 bytes holds 5,001: offset 10,000 at weight 10,000.
        LandmarkCase{"LastOfFirstPass10001", 10001, {{10000, 1}}, 5000, 10000 % 255},
        LandmarkCase{"Wrap10001", 10001, {{0, 100}}, 5001, 100},
        // 40,000 bytes: the byte a block into the first pass, offset 35,000, has
        // weight 35,000 (rem 255 = 65).
        LandmarkCase{"ABlockIntoFirstPass40000", 40000, {{35000, 1}}, 15000, 65},
        // After the wrap, a block into the pass: offset 15,000 at weight 15,001.
        LandmarkCase{"ABlockAfterWrap40000", 40000, {{15000, 1}}, 20000 + 15000, 15001 % 255},
        // Four chunks of 64 KiB (kKeyChunkSize): the first pass takes two
        // reads; the second read's first byte, offset 3 * 65,536, has weight
        // 196,608 (rem 255 = 3).
        LandmarkCase{"SecondKeyChunk", 4 * 65536, {{3 * 65536, 1}}, 65536, 3},
        // A key read again on every pass: nine chunks of 64 KiB, the first
        // pass from offset 294,912; after it offset 0 at weight 1, and the
        // first byte of the second chunk of that pass, offset 65,536, at
        // weight 65,537 (rem 255 = 2).
        LandmarkCase{"WrapNotKept", 9 * 65536, {{0, 100}}, 4 * 65536 + 32768, 100},
        LandmarkCase{"SecondKeyChunkNotKept", 9 * 65536, {{65536, 1}}, 5 * 65536 + 32768, 2}),
    CaseName<LandmarkCase>);

TEST(KeyStream, FreshStartsGiveTheSameSequence) {
  const Bytes key = SampleKey(20000);
  const KeyFile file(key);
  const size_t count = 40000;
  KeyStream first;
  Open(first, file.Path());
  ASSERT_TRUE(Start(first));
  const auto firstRun = Draw(first, count);
  ASSERT_TRUE(Start(first)); // the same stream, started again mid-sequence
  const auto restarted = Draw(first, count);
  Close(first);
  KeyStream second;
  Open(second, file.Path());
  ASSERT_TRUE(Start(second));
  const auto secondStream = Draw(second, count);
  Close(second);
  EXPECT_EQ(restarted, firstRun);
  EXPECT_EQ(secondStream, firstRun);
}

TEST(KeyStream, EmptyKeyFileGivesNoKeystream) {
  const KeyFile file(Bytes{});
  KeyStream stream;
  Open(stream, file.Path());
  EXPECT_FALSE(Start(stream));
  Close(stream);
}

struct DeltaCase {
  uint8_t keyByte;
  int32_t weight;
  int32_t delta;
};

TEST(DeltaOf, IsThe32BitProductRem255WithTheSignOfTheProduct) {
  const DeltaCase cases[] = {
      {0, 12345, 0},                                  // key byte 0
      {200, 0, 0},                                    // weight 0
      {7, 255, 0},                                    // weight a multiple of 255
      {7, -510, 0},                                   // a negative multiple of 255
      {1, 254, 254},                                  // the largest delta
      {254, 8421504, 126},                            // largest weight of the range rule
      {255, 8421504, 0},                              // 2,147,483,520: still positive
      {255, 8421505, -1},                             // 2,147,483,775 reads as -2,147,483,521
      {255, 2147483647, 128},                         // low 32 bits 2,147,483,393
      {128, 16777216, -128},                          // exactly 2^31: -2^31
      {3, 1073741824, -64},                           // 3 * 2^30 reads as -2^30
      {1, -1, -1},                                    // negative weight
      {1, std::numeric_limits<int32_t>::min(), -128}, // -2^31 rem 255
      {2, std::numeric_limits<int32_t>::min(), 0},    // -2^32: low 32 bits 0
      {255, -8421505, 1},                             // reads as +2,147,483,521
  };
  for (const DeltaCase &c : cases) {
    EXPECT_EQ(DeltaOf(c.keyByte, c.weight), c.delta)
        << "key byte " << int{c.keyByte} << ", weight " << c.weight;
  }
}

TEST(EncipherDecipher, AddAndSubtractEveryDeltaModulo256) {
  for (int32_t delta = -254; delta <= 254; ++delta) {
    for (int plain = 0; plain < 256; ++plain) {
      const auto p = static_cast<uint8_t>(plain);
      const uint8_t c = Encipher(p, delta);
      const int sum = ((plain + delta) % 256 + 256) % 256;
      ASSERT_EQ(int{c}, sum) << "plain " << plain << ", delta " << delta;
      ASSERT_EQ(int{Decipher(c, delta)}, plain) << "enciphered " << int{c} << ", delta " << delta;
    }
  }
}

} // namespace
