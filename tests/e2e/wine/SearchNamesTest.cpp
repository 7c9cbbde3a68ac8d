// "?" under wine stands for one character of a name, whatever its case: a
// letter of two UTF-8 bytes, a character of three, and an emoji that is two
// UTF-16 units on Windows, on names the Linux side made. Without a console,
// so that the emoji's name is compared as the bytes written.
#include "RunSupport.h"
#include "WineRun.h"

namespace wine {
namespace {

const std::string kCafe = "caf\xc3\xa9.txt";
const std::string kSummer = "\xc3\xa9t\xc3\xa9.txt";
const std::string kEmoji = "\xf0\x9f\x98\x80.txt";
const std::string kKanji = "\xe6\x97\xa5\xe6\x9c\xac.txt";

struct QuestionCase {
  const char *name;
  std::string argument;
  std::string found; // empty: not found
};

void PrintTo(const QuestionCase &c, std::ostream *os) {
  *os << c.name;
}

const QuestionCase kQuestionCases[] = {
    {"OneForAWholeCharacter", "caf?.txt", kCafe},
    {"OtherCase", "CAF?.TXT", kCafe},
    {"NotOneForEachByte", "caf??.txt", ""},
    {"BesideFoldedLetters", "?T?.txt", kSummer},
    {"FoldedLettersThemselves", "\xc3\x89T\xc3\x89.TXT", kSummer},
    {"OneForAnEmojiOfTwoUnits", "?.txt", kEmoji},
    {"TwoForTwoWideCharacters", "??.txt", kKanji},
    {"FourFindNoEmoji", "????.txt", kCafe},
};

class WineQuestionMark : public testing::TestWithParam<QuestionCase> {};

TEST_P(WineQuestionMark, MatchesOneCharacter) {
  const QuestionCase &c = GetParam();
  Sandbox sandbox;
  const std::string key = e2e::SampleString(2000, 7);
  sandbox.WriteFile("kestrix.exe", key);
  std::vector<std::string> names{"kestrix.exe"};
  unsigned seed = 1;
  for (const std::string &name : {kCafe, kSummer, kEmoji, kKanji}) {
    sandbox.WriteFileOfSize(name, 300, seed++);
    names.push_back(name);
  }
  RunResult result = RunWindows(sandbox, kEncryptor, {c.argument}, RunOptions(Mode::NoTerminal));
  if (c.found.empty()) {
    EXPECT_TRUE(
        WineShows(result, Mode::NoTerminal, c.argument + " was not found.\nCommand prompt error"));
  } else {
    const std::string output = e2e::DefaultOutputName(c.found);
    EXPECT_TRUE(
        WineShows(result, Mode::NoTerminal, e2e::Encrypting(c.found) + e2e::Progress({100})));
    EXPECT_TRUE(e2e::SameBytes(sandbox.ReadFile(output),
                               e2e::EncipheredForm(key, c.found, sandbox.ReadFile(c.found))));
    names.push_back(output);
  }
  EXPECT_TRUE(e2e::DirectoryHoldsNames(sandbox, names));
}

INSTANTIATE_TEST_SUITE_P(Utf8Names, WineQuestionMark, testing::ValuesIn(kQuestionCases),
                         [](const auto &p) { return std::string(p.param.name); });

} // namespace
} // namespace wine
