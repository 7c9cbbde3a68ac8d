// The enciphered file format: the name header helpers, and the fixed vector
// that every build must reproduce byte for byte (tests/fixtures/vector, made by
// make_vector.py there, independently of this code).
#include <gtest/gtest.h>

#include <cstdint>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "cipher/KeyStream.h"
#include "cipher/NameHeader.h"
#include "tests/support/FormatVector.h"
#include "tests/support/SameBytes.h"

using namespace kestrix;

namespace {

using Bytes = std::vector<uint8_t>;

// Names a parameterised case after its name field.
template <typename Case> std::string CaseName(const testing::TestParamInfo<Case> &testCase) {
  return testCase.param.name;
}

using support::SameBytes;

// The file's plain form: the name header, then the data.
Bytes PlainForm(const std::string &storedName, const Bytes &data) {
  Bytes form(NameHeaderSize(storedName.size()));
  PlaceNameHeader(storedName, form.data());
  form.insert(form.end(), data.begin(), data.end());
  return form;
}

class FixedVector : public testing::Test {
protected:
  void SetUp() override {
    key = support::VectorBytes("key.bin");
    data = support::VectorBytes("VECTOR.TXT");
    enciphered = support::VectorBytes("VECTOR.cpt");
    ASSERT_EQ(key.size(), 1237u) << "fixture key.bin";
    ASSERT_EQ(data.size(), 5000u) << "fixture VECTOR.TXT";
    Open(stream, support::VectorPath("key.bin"));
    ASSERT_TRUE(Start(stream));
  }
  void TearDown() override { Close(stream); }

  Bytes key, data, enciphered;
  KeyStream stream;
};

// The key is used up after 619 bytes and then every 1,237: the vector's 5,011
// bytes take four wraps, so it pins the wrap and kRestartWeight too.
TEST_F(FixedVector, EnciphersToTheFixedFile) {
  Bytes actual = PlainForm("VECTOR.TXT", data);
  for (uint8_t &byte : actual)
    byte = Encipher(byte, NextDelta(stream));
  EXPECT_TRUE(SameBytes(actual, enciphered));
}

TEST_F(FixedVector, DeciphersToTheNameHeaderAndData) {
  Bytes actual = enciphered;
  for (uint8_t &byte : actual)
    byte = Decipher(byte, NextDelta(stream));
  EXPECT_TRUE(SameBytes(actual, PlainForm("VECTOR.TXT", data)));
}

struct HeaderCase {
  const char *name;
  std::string storedName;
  Bytes header;
};

class NameHeader : public testing::TestWithParam<HeaderCase> {};

TEST_P(NameHeader, IsTheLengthByteThenTheCharacters) {
  const HeaderCase &c = GetParam();
  Bytes actual(kMaxNameHeader + 1, 0xEE); // one byte more, to show an overrun
  const size_t count = PlaceNameHeader(c.storedName, actual.data());
  Bytes expected = c.header;
  expected.resize(actual.size(), 0xEE);
  EXPECT_EQ(count, c.header.size());
  EXPECT_TRUE(SameBytes(actual, expected));
}

Bytes HeaderOf255() {
  Bytes header(256, 'x');
  header[0] = 255;
  return header;
}

INSTANTIATE_TEST_SUITE_P(
    StoredNames, NameHeader,
    testing::Values(HeaderCase{"ShortName",
                               "REPORT.TXT",
                               {10, 'R', 'E', 'P', 'O', 'R', 'T', '.', 'T', 'X', 'T'}},
                    HeaderCase{"NoExtension", "README", {6, 'R', 'E', 'A', 'D', 'M', 'E'}},
                    HeaderCase{"Empty", "", {0}},
                    HeaderCase{"Longest", std::string(255, 'x'), HeaderOf255()}),
    CaseName<HeaderCase>);

} // namespace
