// The keystream's fast path. The run functions, in every code the processor
// runs, against DeltaOf byte by byte; EncipherBytes and DecipherBytes, mixed
// with NextDelta, against a restatement of the delta sequence computed from
// the key bytes alone; and the fixed vector, enciphered and deciphered
// through the fast path.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <fstream>
#include <iterator>
#include <limits>
#include <optional>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "cipher/DeltaRuns.h"
#include "cipher/KeyStream.h"
#include "tests/support/FormatVector.h"
#include "tests/support/KeyFile.h"
#include "tests/support/PlainKeystream.h"
#include "tests/support/SameBytes.h"
#include "tests/support/SampleBytes.h"

using namespace kestrix;

namespace {

using Bytes = std::vector<uint8_t>;

constexpr int32_t kLargestWeight = std::numeric_limits<int32_t>::max();
constexpr int32_t kSmallestWeight = std::numeric_limits<int32_t>::min();

template <typename Case> std::string CaseName(const testing::TestParamInfo<Case> &testCase) {
  return testCase.param.name;
}

using support::SampleBytes;

const char *UseName(DeltaUse use) {
  switch (use) {
  case DeltaUse::Add:
    return "Add";
  case DeltaUse::Subtract:
    return "Subtract";
  case DeltaUse::Store:
    return "Store";
  }
  return "?";
}

// What a use makes of one byte and one delta, through the per-byte helpers.
uint8_t Applied(DeltaUse use, uint8_t in, int32_t delta) {
  switch (use) {
  case DeltaUse::Add:
    return Encipher(in, delta);
  case DeltaUse::Subtract:
    return Decipher(in, delta);
  case DeltaUse::Store:
    return static_cast<uint8_t>(static_cast<uint32_t>(delta));
  }
  return 0;
}

int32_t WeightAt(int32_t first, size_t i) {
  return static_cast<int32_t>(static_cast<uint32_t>(first) + static_cast<uint32_t>(i));
}

// ---------------------------------------------------------------------------
// The run functions
// ---------------------------------------------------------------------------

std::vector<const DeltaRunCode *> CodesOfThisProcessor() {
  std::vector<const DeltaRunCode *> codes{&PortableDeltaRuns()};
  if (Avx2DeltaRuns() != nullptr)
    codes.push_back(Avx2DeltaRuns());
  return codes;
}

class DeltaRunsIn : public testing::TestWithParam<const DeltaRunCode *> {};

// Bytes past the end of a run, which no run may change.
constexpr size_t kGuard = 40;
constexpr uint8_t kGuardByte = 0xEE;

// Runs KeyRun with every use, into a separate buffer and in place (in == out,
// or key == out for Store), at the given offset into buffers that end in
// guard bytes; names the first byte that differs from DeltaOf byte by byte.
testing::AssertionResult KeyRunMatches(const DeltaRunCode &code, const Bytes &key,
                                       int32_t firstWeight, size_t offset = 0) {
  const size_t n = key.size();
  const Bytes in = SampleBytes(n, static_cast<uint32_t>(n) * 31u + static_cast<uint32_t>(offset));
  for (const DeltaUse use : {DeltaUse::Add, DeltaUse::Subtract, DeltaUse::Store}) {
    for (const bool inPlace : {false, true}) {
      Bytes keyBuffer(offset + n + kGuard, kGuardByte);
      Bytes inBuffer(offset + n + kGuard, kGuardByte);
      Bytes outBuffer(offset + n + kGuard, kGuardByte);
      std::copy(key.begin(), key.end(), keyBuffer.begin() + static_cast<std::ptrdiff_t>(offset));
      std::copy(in.begin(), in.end(), inBuffer.begin() + static_cast<std::ptrdiff_t>(offset));
      const uint8_t *keyAt = keyBuffer.data() + offset;
      const uint8_t *inAt = use == DeltaUse::Store ? nullptr : inBuffer.data() + offset;
      uint8_t *const outAt = outBuffer.data() + offset;
      if (inPlace) {
        const Bytes &source = use == DeltaUse::Store ? key : in;
        std::copy(source.begin(), source.end(), outAt);
        (use == DeltaUse::Store ? keyAt : inAt) = outAt;
      }
      KeyRun(code, use, keyAt, firstWeight, inAt, outAt, n);
      for (size_t i = 0; i < n + kGuard; ++i) {
        const int32_t weight = WeightAt(firstWeight, i);
        const uint8_t expected = i < n ? Applied(use, in[i], DeltaOf(key[i], weight)) : kGuardByte;
        if (outAt[i] != expected) {
          auto failure = testing::AssertionFailure()
                         << UseName(use) << (inPlace ? " in place" : "") << ", " << n
                         << " bytes from weight " << firstWeight << " at offset " << offset;
          if (i >= n) {
            return failure << ": wrote guard byte " << (i - n) << " past the run: got "
                           << int{outAt[i]};
          }
          return failure << ", byte " << i << " (key byte " << int{key[i]} << ", weight " << weight
                         << ", delta " << DeltaOf(key[i], weight) << ", in " << int{in[i]}
                         << "): expected " << int{expected} << ", got " << int{outAt[i]};
        }
      }
    }
  }
  return testing::AssertionSuccess();
}

// With weights of 0 or more the delta depends only on the key byte and the
// weight's remainder by 255: key byte i / 255 at 65,280 consecutive weights
// meets every remainder with every key byte, at the bottom and at the top of
// the range.
TEST_P(DeltaRunsIn, GiveEveryKeyByteAtEveryWeightRemainder) {
  Bytes key(256 * 255);
  for (size_t i = 0; i < key.size(); ++i)
    key[i] = static_cast<uint8_t>(i / 255);
  const int32_t lastFirstWeight = kNonNegativeWeightLimit - static_cast<int32_t>(key.size()) + 1;
  for (const int32_t firstWeight : {0, 1, 254, lastFirstWeight})
    EXPECT_TRUE(KeyRunMatches(*GetParam(), key, firstWeight));
}

// The vector code for weights of 0 or more reads the weights' remainders from
// a table of a few thousand entries, stepping back within it as a run goes
// on: runs of 5,000 bytes from every remainder, at both parities of the first
// weight, go past every place where it steps back.
TEST_P(DeltaRunsIn, GiveLongRunsFromEveryWeightRemainder) {
  const Bytes key = SampleBytes(5000, 77);
  for (int32_t firstWeight = 1000 * 255; firstWeight < 1000 * 255 + 2 * 255; ++firstWeight)
    ASSERT_TRUE(KeyRunMatches(*GetParam(), key, firstWeight)) << "from weight " << firstWeight;
}

// Runs that cross the places where the product's sign rules change: out of
// the non-negative range, past the largest weight to the smallest, and from
// the negative weights up to 0.
TEST_P(DeltaRunsIn, CrossEveryWeightBoundary) {
  struct Window {
    const char *name;
    int32_t firstWeight;
  };
  const Window windows[] = {
      {"AcrossNonNegativeLimit", kNonNegativeWeightLimit - 4000},
      {"AcrossProduct2To31OfKeyByte128", (int32_t{1} << 24) - 4000},
      {"AcrossLargestWeight", kLargestWeight - 4000},
      {"FromSmallestWeight", kSmallestWeight},
      {"NegativeUpToZero", -4000},
      // The vector code takes the weights in pieces whose high 16 bits are
      // the same: across the change of the high 16 bits, from a run start at
      // an even and at an odd distance from it, for positive and negative
      // products and for negative weights.
      {"AcrossHigh16Change", 0x01230000 - 4000},
      {"AcrossHigh16ChangeOddStart", 0x01230000 - 4001},
      {"AcrossHigh16ChangeNegativeProducts", 0x7FFE0000 - 3999},
      {"AcrossHigh16ChangeOfNegativeWeight", -0x00050000 - 4003},
  };
  const Bytes key = SampleBytes(8000, 99);
  for (const Window &window : windows)
    EXPECT_TRUE(KeyRunMatches(*GetParam(), key, window.firstWeight)) << window.name;
}

// Products at the edges of the signed range, each in the middle of a run of
// that key byte so that the vector code takes it.
TEST_P(DeltaRunsIn, GiveTheDeltasOfSignedProductEdges) {
  struct Edge {
    uint8_t keyByte;
    int32_t weight;
  };
  const Edge edges[] = {
      {255, kNonNegativeWeightLimit},      // 2,147,483,520: the largest product below 2^31
      {255, kNonNegativeWeightLimit + 1},  // reads as -2,147,483,521
      {128, int32_t{1} << 24},             // exactly 2^31: -2^31
      {2, kSmallestWeight},                // -2^32: low 32 bits 0
      {1, kSmallestWeight},                // -2^31
      {255, kLargestWeight},               // low 32 bits 2,147,483,393
      {255, -kNonNegativeWeightLimit - 1}, // reads as +2,147,483,521
      {3, int32_t{1} << 30},               // 3 * 2^30 reads as -2^30
  };
  for (const Edge &edge : edges) {
    EXPECT_TRUE(KeyRunMatches(*GetParam(), Bytes(64, edge.keyByte),
                              static_cast<int32_t>(static_cast<uint32_t>(edge.weight) - 31u)))
        << "key byte " << int{edge.keyByte} << " at weight " << edge.weight;
  }
}

// The vector code for any weights finds the delta from the sign of the
// 32-bit product and the sum of its four bytes (0 to 1020). With the key byte
// 1 the product is the weight: a whole run of the low 16 bits under a high
// half of 0x0081, 0x7FFF, 0x8000 and 0xFFFF meets every byte sum from 129 to
// 892 with positive products and from 128 to 1020 with negative ones; the key
// byte 2 from weight -2^31 gives the products 0, 2, 4, ... and the sums below
// 129. Each run starts a little below the high half and ends a little above
// it.
TEST_P(DeltaRunsIn, GiveEveryByteSumOfTheProductWithEitherSign) {
  struct Window {
    uint8_t keyByte;
    int32_t firstWeight;
  };
  const Window windows[] = {
      {1, 0x00810000 - 37},
      {1, 0x7FFF0000 - 37},
      {1, static_cast<int32_t>(0x80000000u - 37u)},
      {1, static_cast<int32_t>(0xFFFF0000u - 37u)},
      {2, kSmallestWeight},
  };
  for (const Window &window : windows) {
    EXPECT_TRUE(KeyRunMatches(*GetParam(), Bytes(0x10000 + 75, window.keyByte), window.firstWeight))
        << "key byte " << int{window.keyByte} << " from weight " << window.firstWeight;
  }
}

// A million pairs of key byte and weight from a fixed seed, half of them with
// weights anywhere in 32 bits and half in the non-negative range.
TEST_P(DeltaRunsIn, MatchDeltaOfOverAMillionRandomPairs) {
  std::mt19937 random(2024);
  for (int run = 0; run < 4096; ++run) {
    const int32_t firstWeight =
        run % 2 == 0
            ? static_cast<int32_t>(random())
            : static_cast<int32_t>(random() % static_cast<uint32_t>(kNonNegativeWeightLimit));
    const Bytes key = SampleBytes(256, static_cast<uint32_t>(random()));
    ASSERT_TRUE(KeyRunMatches(*GetParam(), key, firstWeight)) << "run " << run;
  }
}

// Every run length up to a few vectors, at every offset into the buffers,
// so that the portable tail and the vector body meet at every place.
TEST_P(DeltaRunsIn, GiveTheSameBytesAtEveryLengthAndOffset) {
  const Bytes keys = SampleBytes(100, 5);
  // The last one: the high 16 bits of the weights change 50 bytes in.
  for (const int32_t firstWeight : {1000, kLargestWeight - 50, 0x76540000 - 50}) {
    for (size_t n = 0; n < 100; ++n) {
      for (size_t offset = 0; offset < 32; ++offset) {
        const Bytes key(keys.begin(), keys.begin() + static_cast<std::ptrdiff_t>(n));
        ASSERT_TRUE(KeyRunMatches(*GetParam(), key, firstWeight, offset));
      }
    }
  }
}

TEST_P(DeltaRunsIn, ApplyTableDeltasAtEveryLengthAndOffset) {
  const Bytes deltas = SampleBytes(100 + 32, 6);
  const Bytes in = SampleBytes(100 + 32, 7);
  for (const DeltaUse use : {DeltaUse::Add, DeltaUse::Subtract}) {
    for (size_t n = 0; n < 100; ++n) {
      for (size_t offset = 0; offset < 32; ++offset) {
        for (const bool inPlace : {false, true}) {
          Bytes out(offset + n + kGuard, kGuardByte);
          const uint8_t *source = in.data() + offset;
          if (inPlace) {
            std::copy(source, source + n, out.data() + offset);
            source = out.data() + offset;
          }
          GetParam()->tableRun(use, deltas.data() + offset, source, out.data() + offset, n);
          for (size_t i = 0; i < n + kGuard; ++i) {
            const uint8_t expected =
                i < n ? Applied(use, in[offset + i], deltas[offset + i]) : kGuardByte;
            ASSERT_EQ(int{out[offset + i]}, int{expected})
                << UseName(use) << (inPlace ? " in place" : "") << ", " << n << " bytes at offset "
                << offset << ", byte " << i;
          }
        }
      }
    }
  }
}

std::string CodeName(const testing::TestParamInfo<const DeltaRunCode *> &code) {
  return code.param->name;
}

INSTANTIATE_TEST_SUITE_P(Codes, DeltaRunsIn, testing::ValuesIn(CodesOfThisProcessor()), CodeName);

// ---------------------------------------------------------------------------
// The stream
// ---------------------------------------------------------------------------

using support::KeyFile;

// The delta sequence as the key bytes alone give it, and where the key file is
// read next. Refers to the bytes that it is given, which must outlive it;
// copies are cheap.
class Restated {
public:
  Restated(const Bytes &firstPass, size_t firstOffset, int64_t firstWeight, const Bytes &pass)
      : walk_(plain::WalkOf(firstPass, firstOffset, firstWeight, pass)) {}

  int64_t Weight() const { return walk_.weight; }

  // Deltas up to the next read of the key file (or the end of the pass): the
  // reads deliver kKeyChunkSize bytes, up to the end of the key file.
  size_t ToNextRead() const {
    return std::min(kKeyChunkSize - walk_.index % kKeyChunkSize,
                    plain::PassOf(walk_).size() - walk_.index);
  }

  int32_t Next() { return static_cast<int32_t>(plain::Next(walk_)); }

  // The next delta's place, for messages.
  std::string Place() const {
    std::ostringstream text;
    text << "delta #" << walk_.count << " (key offset " << plain::Offset(walk_) << ", key byte "
         << int{plain::KeyByte(walk_)} << ", weight " << walk_.weight << ")";
    return text.str();
  }

private:
  plain::Walk walk_;
};

// Drives the stream, for at least total deltas, with runs of EncipherBytes
// and DecipherBytes (some short, some longer than a key chunk, some of no
// byte, some that end just where the key file is read next and are followed
// by NextDelta, in place or not) between single NextDelta calls, all drawn
// from a fixed seed. Names the first byte or weight that differs from the
// restatement.
testing::AssertionResult FollowsRestatement(KeyStream &stream, Restated expected, size_t total) {
  std::mt19937 random(1987);
  // Room for the longest run: a random one, or one up to the next read.
  const size_t room = std::max<size_t>(40000, kKeyChunkSize);
  Bytes in(room), out(room), wanted(room);
  size_t done = 0;
  for (int step = 0; done < total; ++step) {
    const auto pick = random() % 8;
    std::ostringstream what;
    const bool toNextRead = pick == 1;
    if (pick == 0) {
      const std::string place = expected.Place();
      const int32_t delta = NextDelta(stream);
      const int32_t wantedDelta = expected.Next();
      if (delta != wantedDelta) {
        return testing::AssertionFailure() << "step " << step << ", NextDelta, " << place
                                           << ": expected " << wantedDelta << ", got " << delta;
      }
      done += 1;
      what << "NextDelta";
    } else {
      const size_t n = toNextRead  ? expected.ToNextRead()
                       : pick == 2 ? random() % 65
                                   : random() % 40001;
      const bool decipher = random() % 2 == 0;
      const bool inPlace = random() % 2 == 0;
      for (size_t i = 0; i < n; ++i)
        in[i] = static_cast<uint8_t>(random());
      const Restated before = expected;
      for (size_t i = 0; i < n; ++i) {
        const int32_t delta = expected.Next();
        wanted[i] = decipher ? Decipher(in[i], delta) : Encipher(in[i], delta);
      }
      const uint8_t *source = in.data();
      if (inPlace) {
        std::copy(in.begin(), in.begin() + static_cast<std::ptrdiff_t>(n), out.begin());
        source = out.data();
      }
      (decipher ? DecipherBytes : EncipherBytes)(stream, source, out.data(), n);
      what << (decipher ? "DecipherBytes" : "EncipherBytes") << " of " << n << " bytes"
           << (inPlace ? " in place" : "");
      for (size_t i = 0; i < n; ++i) {
        if (out[i] != wanted[i]) {
          Restated at = before;
          for (size_t j = 0; j < i; ++j)
            at.Next();
          return testing::AssertionFailure()
                 << "step " << step << ", " << what.str() << ", byte " << i << ", " << at.Place()
                 << ": in " << int{in[i]} << ", expected " << int{wanted[i]} << ", got "
                 << int{out[i]};
        }
      }
      done += n;
      if (toNextRead) {
        const std::string place = expected.Place();
        const int32_t delta = NextDelta(stream);
        const int32_t wantedDelta = expected.Next();
        if (delta != wantedDelta) {
          return testing::AssertionFailure()
                 << "step " << step << ", NextDelta after " << what.str() << ", " << place
                 << ": expected " << wantedDelta << ", got " << delta;
        }
        done += 1;
      }
    }
    if (stream.weight != expected.Weight()) {
      return testing::AssertionFailure()
             << "step " << step << ", after " << what.str() << ": the stream's weight is "
             << stream.weight << ", the next delta's is " << expected.Weight();
    }
  }
  return testing::AssertionSuccess();
}

// Enough deltas for the first pass and three whole passes after it, and for
// many runs of every kind even with a tiny key.
size_t DeltasFor(size_t keySize) {
  return std::max<size_t>(keySize - keySize / 2 + 3 * keySize + 1, 300000);
}

struct StreamCase {
  const char *name;
  size_t keySize;
  std::optional<int32_t> firstWeight; // set right after Start; S div 2 otherwise
};

class FastPath : public testing::TestWithParam<StreamCase> {};

TEST_P(FastPath, GivesTheRestatedBytesMixedWithNextDelta) {
  const StreamCase &c = GetParam();
  const Bytes key = SampleBytes(c.keySize, static_cast<uint32_t>(c.keySize));
  const Bytes firstPass = plain::FirstPass(key);
  const KeyFile file(key);
  KeyStream stream;
  Open(stream, file.Path());
  ASSERT_TRUE(Start(stream));
  if (c.firstWeight)
    stream.weight = *c.firstWeight;
  const Restated expected(firstPass, key.size() / 2, stream.weight, key);
  EXPECT_TRUE(FollowsRestatement(stream, expected, DeltasFor(key.size())));
  Close(stream);
}

// Keys that wrap after every delta or every few; keys around one and two
// blocks and around one and two chunks of the key buffer; the largest key
// whose pass is kept, the smallest that is read again on every pass, and one
// read again whose size is a whole number of chunks (its last read of a pass
// is full, the next delivers nothing); and weights that only key files of
// millions of bytes reach.
INSTANTIATE_TEST_SUITE_P(
    Keys, FastPath,
    testing::Values(StreamCase{"OneByte", 1, {}}, StreamCase{"TwoBytes", 2, {}},
                    StreamCase{"ThreeBytes", 3, {}}, StreamCase{"HundredBytes", 100, {}},
                    StreamCase{"BlockLess1_14999", 14999, {}}, StreamCase{"Block15000", 15000, {}},
                    StreamCase{"BlockPlus1_15001", 15001, {}},
                    StreamCase{"TwoBlocks30000", 30000, {}},
                    StreamCase{"TwoBlocksPlus1_30001", 30001, {}},
                    StreamCase{"KeyChunkLess1", kKeyChunkSize - 1, {}},
                    StreamCase{"KeyChunk", kKeyChunkSize, {}},
                    StreamCase{"KeyChunkPlus1", kKeyChunkSize + 1, {}},
                    StreamCase{"TwoKeyChunks", 2 * kKeyChunkSize, {}},
                    StreamCase{"TwoKeyChunksPlus1", 2 * kKeyChunkSize + 1, {}},
                    StreamCase{"LargestKept", kKeptKeyLimit, {}},
                    StreamCase{"SmallestNotKept", kKeptKeyLimit + 1, {}},
                    StreamCase{"NotKeptWholeKeyChunks",
                               (kKeptKeyLimit / kKeyChunkSize + 1) * kKeyChunkSize,
                               {}},
                    StreamCase{"AcrossNonNegativeLimit", 40000, kNonNegativeWeightLimit - 5000},
                    StreamCase{"AcrossLargestWeight", 40000, kLargestWeight - 5000},
                    StreamCase{"NegativeWeights", 40000, -5000},
                    StreamCase{"Product2To31OfKeyByte128", 40000, (int32_t{1} << 24) - 5000}),
    CaseName<StreamCase>);

// A key file that changes during a run. A file started before the change
// goes on with the key file as Start read it, across its wraps, when that
// was kept whole; the next Start reads the changed key file, whatever size
// it now has, and starts its middle afresh.
struct ChangedKeyCase {
  const char *name;
  size_t sizeBefore;
  size_t sizeAfter;
};

class FastPathChangedKey : public testing::TestWithParam<ChangedKeyCase> {};

TEST_P(FastPathChangedKey, IsReadAgainByTheNextStart) {
  const ChangedKeyCase &c = GetParam();
  const Bytes before = SampleBytes(c.sizeBefore, 11);
  const Bytes after = SampleBytes(c.sizeAfter, 12);
  const KeyFile file(before);
  KeyStream stream;
  Open(stream, file.Path());
  ASSERT_TRUE(Start(stream));
  file.Write(after);
  if (c.sizeBefore <= kKeptKeyLimit) {
    const Bytes firstPass = plain::FirstPass(before);
    const Restated kept(firstPass, before.size() / 2, stream.weight, before);
    EXPECT_TRUE(FollowsRestatement(stream, kept, DeltasFor(before.size())))
        << "the file started before the change";
  }
  ASSERT_TRUE(Start(stream));
  const Bytes firstPass = plain::FirstPass(after);
  const Restated changed(firstPass, after.size() / 2, stream.weight, after);
  EXPECT_TRUE(FollowsRestatement(stream, changed, DeltasFor(after.size())))
      << "the file started after the change";
  Close(stream);
}

INSTANTIATE_TEST_SUITE_P(
    Changes, FastPathChangedKey,
    testing::Values(ChangedKeyCase{"Grown", 1000, 1600}, ChangedKeyCase{"Shrunk", 1000, 700},
                    ChangedKeyCase{"SameSizeOtherBytes", 1000, 1000},
                    ChangedKeyCase{"KeptToReadOnEveryPass", 1000, kKeptKeyLimit + 1},
                    ChangedKeyCase{"ReadOnEveryPassToKept", kKeptKeyLimit + 1, 1000}),
    CaseName<ChangedKeyCase>);

// An emptied key file gives no keystream at the next Start.
TEST(FastPathEmptiedKey, GivesNoKeystreamAtTheNextStart) {
  const KeyFile file(SampleBytes(1000, 11));
  KeyStream stream;
  Open(stream, file.Path());
  ASSERT_TRUE(Start(stream));
  file.Write({});
  EXPECT_FALSE(Start(stream));
  Close(stream);
}

// The fixed vector: the name header through NextDelta and the data through
// the fast path give the fixed enciphered file, and back.
TEST(FastPathVector, EnciphersAndDeciphersTheFixedFile) {
  const Bytes data = support::VectorBytes("VECTOR.TXT");
  const Bytes enciphered = support::VectorBytes("VECTOR.cpt");
  const std::string name = "VECTOR.TXT";
  ASSERT_EQ(enciphered.size(), 1 + name.size() + data.size()) << "fixture VECTOR.cpt";
  for (const bool decipher : {false, true}) {
    KeyStream stream;
    Open(stream, support::VectorPath("key.bin"));
    ASSERT_TRUE(Start(stream));
    Bytes actual(enciphered.size());
    if (decipher) {
      actual = enciphered;
      for (size_t i = 0; i < 1 + name.size(); ++i)
        actual[i] = Decipher(actual[i], NextDelta(stream));
      DecipherBytes(stream, actual.data() + 1 + name.size(), actual.data() + 1 + name.size(),
                    data.size());
    } else {
      actual[0] = Encipher(static_cast<uint8_t>(name.size()), NextDelta(stream));
      for (size_t i = 0; i < name.size(); ++i)
        actual[1 + i] = Encipher(static_cast<uint8_t>(name[i]), NextDelta(stream));
      EncipherBytes(stream, data.data(), actual.data() + 1 + name.size(), data.size());
    }
    Close(stream);
    Bytes expected = enciphered;
    if (decipher) {
      expected[0] = static_cast<uint8_t>(name.size());
      std::copy(name.begin(), name.end(), expected.begin() + 1);
      std::copy(data.begin(), data.end(),
                expected.begin() + 1 + static_cast<std::ptrdiff_t>(name.size()));
    }
    ASSERT_TRUE(support::SameBytes(actual, expected))
        << (decipher ? "the deciphered file" : "the enciphered file");
  }
}

} // namespace
