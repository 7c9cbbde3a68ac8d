// What the argument finds. "?" stands for one character of a name: a whole
// UTF-8 character where the name is UTF-8, a byte on its own where it is not.
// And a name without wildcards is found in a directory that may be searched
// but not read, as opening it by that name works; a pattern there finds
// nothing, since only a listing could match it. Another run's output under
// way is never found.
#include "RunSupport.h"

#include <string>
#include <vector>

namespace e2e {
namespace {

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
  for (const std::string &name : {kCafe, kLatin1, kCut, kEmoji, kKanji})
    sandbox.WriteFileOfSize(name, kPlainSize, seed++);
  Tree expected = Snapshot(sandbox);
  RunResult result = sandbox.Run(kEncryptor, {c.argument});
  std::string console;
  for (const std::string &found : c.found) {
    console += Encrypting(found) + Progress({100});
    expected[DefaultOutputName(found)] = EncipheredForm(key, found, sandbox.ReadFile(found));
  }
  if (c.found.empty())
    console = c.argument + " was not found.\nCommand prompt error";
  EXPECT_TRUE(ConsoleShows(result, Mode::Terminal, console));
  EXPECT_TRUE(DirectoryHolds(sandbox, expected));
}

INSTANTIATE_TEST_SUITE_P(Utf8Names, QuestionMark, testing::ValuesIn(kQuestionCases),
                         [](const auto &p) { return std::string(p.param.name); });

// A directory of mode d-wx--x--x beside the key, holding a file, a link to
// it, an enciphered file and a directory.
struct LockedCase {
  const char *name;
  const char *program;
  std::string argument;
  std::string found; // empty: not found
};

void PrintTo(const LockedCase &c, std::ostream *os) {
  *os << c.name;
}

const LockedCase kLockedCases[] = {
    {"ExactName", kEncryptor, "locked/R.TXT", "R.TXT"},
    {"LinkToAFile", kEncryptor, "locked/LINK.TXT", "LINK.TXT"},
    {"EncipheredFile", kDecryptor, "locked/S.cpt", "S.cpt"},
    {"PatternOfOneQuestionMark", kEncryptor, "locked/R.TX?", ""},
    {"PatternOfAStar", kDecryptor, "locked/*", ""},
    {"MissingName", kEncryptor, "locked/MISSING.TXT", ""},
    {"Directory", kEncryptor, "locked/sub", ""},
};

class UnreadableDirectory : public testing::TestWithParam<LockedCase> {};

TEST_P(UnreadableDirectory, FindsAnExactNameOnly) {
  if (std::string why = UnprivilegedUnavailable(); !why.empty())
    GTEST_SKIP() << why;
  const LockedCase &c = GetParam();
  const bool encrypting = c.program == kEncryptor;
  Sandbox sandbox;
  const std::string key = sandbox.WriteFileOfSize(kKeyName, kKeySize, 7);
  sandbox.MakeDirectory("locked");
  const std::string plain = sandbox.WriteFileOfSize("locked/R.TXT", kPlainSize, 1);
  sandbox.MakeSymlink("R.TXT", "locked/LINK.TXT");
  sandbox.WriteFile("locked/S.cpt", EncipheredForm(key, "S.TXT", plain));
  sandbox.MakeDirectory("locked/sub");
  Tree expected = Snapshot(sandbox);
  sandbox.SetMode("locked", 0311);
  RunResult result = sandbox.Run(c.program, {c.argument}, RunOptions().AsNobody());
  // Readable again, so that the snapshot and the clean-up can list it.
  sandbox.SetMode("locked", 0755);
  if (c.found.empty()) {
    EXPECT_TRUE(
        ConsoleShows(result, Mode::Terminal, c.argument + " was not found.\nCommand prompt error"));
  } else if (encrypting) {
    EXPECT_TRUE(ConsoleShows(result, Mode::Terminal, Encrypting(c.found) + Progress({100})));
    expected[DefaultOutputName(c.found)] = EncipheredForm(key, c.found, plain);
  } else {
    EXPECT_TRUE(ConsoleShows(result, Mode::Terminal, Decrypting(c.found) + Progress({100})));
    expected["$S.TXT"] = plain;
  }
  EXPECT_TRUE(DirectoryHolds(sandbox, expected));
}

INSTANTIATE_TEST_SUITE_P(SearchableOnly, UnreadableDirectory, testing::ValuesIn(kLockedCases),
                         [](const auto &p) { return std::string(p.param.name); });

// An output that another run is writing under its hidden name (where the
// system gives no nameless file) is no input yet: neither a pattern nor its
// exact name finds it, while a name that only looks like one is found.
TEST(UnfinishedOutput, IsNeverFound) {
  Sandbox sandbox;
  const std::string key = sandbox.WriteFileOfSize(kKeyName, kKeySize, 7);
  const std::string hidden = ".kestrix-0123456789abcdef.part";
  sandbox.WriteFileOfSize(hidden, kPlainSize, 1);
  const std::string plain = sandbox.WriteFileOfSize("notes.part", kPlainSize, 2);
  Tree expected = Snapshot(sandbox);
  EXPECT_TRUE(ConsoleShows(sandbox.Run(kEncryptor, {"*.part"}), Mode::Terminal,
                           Encrypting("notes.part") + Progress({100})));
  expected["notes.cpt"] = EncipheredForm(key, "notes.part", plain);
  EXPECT_TRUE(ConsoleShows(sandbox.Run(kEncryptor, {hidden}), Mode::Terminal,
                           hidden + " was not found.\nCommand prompt error"));
  EXPECT_TRUE(DirectoryHolds(sandbox, expected));
}

} // namespace
} // namespace e2e
