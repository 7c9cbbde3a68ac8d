// What the argument finds. "?" stands for one character of a name: a whole
// UTF-8 character where the name is UTF-8, a byte on its own where it is not.
#include "FaultSupport.h"

#include <string>
#include <vector>

namespace e2e {
namespace {

using fault::DefaultOutputName;

constexpr size_t kKeySize = 10001;
constexpr size_t kPlainSize = 3000; // one block: "100% done!" once

const std::string kCafe = "caf\xc3\xa9.txt";               // é in UTF-8: four characters
const std::string kLatin1 = "caf\xe9.txt";                 // é in Latin-1, no UTF-8: four
const std::string kCut = "caf\xe6\xbc.txt";                // a character cut short: five
const std::string kEmoji = "\xf0\x9f\x98\x80.txt";         // one character of four bytes
const std::string kKanji = "\xe6\x97\xa5\xe6\x9c\xac.txt"; // two of three bytes each

struct QuestionCase {
  const char *name;
  std::string argument;
  std::vector<std::string> found; // in the run's order; none: not found
};

void PrintTo(const QuestionCase &c, std::ostream *os) {
  *os << c.name;
}

const QuestionCase kQuestionCases[] = {
    {"OneForAWholeCharacter", "caf?.txt", {kCafe, kLatin1}},
    {"NotOneForEachByte", "caf??.txt", {kCut}},
    {"OneForAnEmoji", "?.txt", {kEmoji}},
    {"TwoForTwoWideCharacters", "??.txt", {kKanji}},
    {"FourFindNoEmoji", "????.txt", {kCafe, kLatin1}},
    {"StarTakesEveryName", "*.txt", {kCafe, kCut, kLatin1, kKanji, kEmoji}},
    {"NoneForTooMany", "?????????.txt", {}},
};

class QuestionMark : public testing::TestWithParam<QuestionCase> {};

TEST_P(QuestionMark, MatchesOneCharacter) {
  const QuestionCase &c = GetParam();
  Sandbox sandbox;
  const std::string key = sandbox.WriteFileOfSize(kKeyName, kKeySize, 7);
  unsigned seed = 1;
  for (const std::string &name : {kCafe, kLatin1, kCut, kEmoji, kKanji}) {
    sandbox.WriteFileOfSize(name, kPlainSize, seed++);
  }
  Tree expected = Snapshot(sandbox);
  RunResult result = sandbox.Run(kEncryptor, {c.argument});
  std::string console;
  for (const std::string &found : c.found) {
    console += Encrypting(found) + Progress({100});
    expected[DefaultOutputName(found)] = EncipheredForm(key, found, sandbox.ReadFile(found));
  }
  if (c.found.empty()) {
    console = c.argument + " was not found.\nCommand prompt error";
  }
  EXPECT_TRUE(ConsoleShows(result, Mode::Terminal, console));
  EXPECT_TRUE(DirectoryHolds(sandbox, expected));
}

INSTANTIATE_TEST_SUITE_P(Utf8Names, QuestionMark, testing::ValuesIn(kQuestionCases),
                         [](const auto &p) { return std::string(p.param.name); });

} // namespace
} // namespace e2e
