// The encryption run: the progress line of each block, the output name made
// from the found name, matches read through the argument's directory and
// written here, refused matches skipped, and a default output name that would
// write over the input or the key file.
#include "RunSupport.h"

#include <string>
#include <vector>

namespace e2e {
namespace {

const size_t kKeySize = 10001;

struct ProgressCase {
  const char *name;
  std::string foundName;
  size_t size;
  std::string progress;
};

void PrintTo(const ProgressCase &c, std::ostream *os) {
  *os << c.name;
}

// One share of 15,000 bytes per pass, shown before the block is written; a
// block count (the name header included in the first) of 5,000 or more calls
// for one more pass.
const ProgressCase kProgressCases[] = {
    {"OnePass", "REPORT.TXT", 4000, Progress({100})},
    {"FirstBlockJustBelowLimit", "REPORT.TXT", 4988, Progress({100})},
    {"HeaderBringsFirstBlockToLimit", "REPORT.TXT", 4989, Progress({100, 100})},
    {"TwelveCharacterNameAt4990", "ABCDEFGH.TXT", 4990, Progress({100, 100})},
    {"OneFullBlock", "REPORT.TXT", 15000, Progress({100, 100})},
    {"TypicalRoad", "REPORT.TXT", 20000, Progress({75, 100, 100})},
    {"TwoFullBlocks", "REPORT.TXT", 30000, Progress({50, 100, 100})},
    {"LastBlockBelowLimit", "REPORT.TXT", 34999, Progress({43, 86, 100})},
    {"LastBlockAtLimit", "REPORT.TXT", 35000, Progress({43, 86, 100, 100})},
    {"HalfRoundsUpwards", "REPORT.TXT", 40000, Progress({38, 75, 100, 100})},
    {"ThreeFullBlocks", "REPORT.TXT", 45000, Progress({33, 67, 100, 100})},
};

class EncryptProgress : public testing::TestWithParam<ProgressCase> {};

TEST_P(EncryptProgress, ShowsOneShareBeforeEachBlock) {
  const ProgressCase &c = GetParam();
  Sandbox sandbox;
  const std::string key = sandbox.WriteFileOfSize(kKeyName, kKeySize, 7);
  const std::string plain = sandbox.WriteFileOfSize(c.foundName, c.size);
  RunResult result = sandbox.Run(kEncryptor, {c.foundName});
  EXPECT_TRUE(ConsoleShows(result, Mode::Terminal, Encrypting(c.foundName) + c.progress));
  const std::string output = c.foundName.substr(0, c.foundName.find('.')) + ".cpt";
  EXPECT_TRUE(SameBytes(sandbox.ReadFile(output), EncipheredForm(key, c.foundName, plain)))
      << output;
}

INSTANTIATE_TEST_SUITE_P(PlainSizes, EncryptProgress, testing::ValuesIn(kProgressCases),
                         [](const auto &p) { return std::string(p.param.name); });

struct NameCase {
  const char *name;
  std::string foundName;
  std::string outputName;
};

void PrintTo(const NameCase &c, std::ostream *os) {
  *os << c.name;
}

// The output name is what comes before the found name's first "." and
// ".cpt"; the name header holds the whole found name, which restores.
const NameCase kNameCases[] = {
    {"NoExtension", "README", "README.cpt"},
    {"SeveralDots", "archive.tar.gz", "archive.cpt"},
    {"LeadingDot", ".profile", ".cpt"},
    {"MixedCaseCptIsPlain", "X.Cpt", "X.cpt"},
    {"BackslashAndColonAreOrdinary", "C:\\DOS\\A:B.TXT", "C:\\DOS\\A:B.cpt"},
    {"BlanksAndNonAscii", "My File \xc3\xa9.txt", "My File \xc3\xa9.cpt"},
    {"LongNameIsNotCut", std::string(200, 'L') + ".TXT", std::string(200, 'L') + ".cpt"},
    // 254 bytes: "$" and it is the longest name there is.
    {"LongestRestorableName", std::string(250, 'N') + ".TXT", std::string(250, 'N') + ".cpt"},
};

class EncryptOutputName : public testing::TestWithParam<NameCase> {};

TEST_P(EncryptOutputName, IsTheNamePartWithCptAndTheHeaderHoldsTheWholeName) {
  const NameCase &c = GetParam();
  Sandbox sandbox;
  const std::string key = sandbox.WriteFileOfSize(kKeyName, kKeySize, 7);
  const std::string plain = sandbox.WriteFileOfSize(c.foundName, 300);
  RunResult enciphering = sandbox.Run(kEncryptor, {c.foundName});
  EXPECT_TRUE(ConsoleShows(enciphering, Mode::Terminal, Encrypting(c.foundName) + Progress({100})));
  Tree expected{{kKeyName, key},
                {c.foundName, plain},
                {c.outputName, EncipheredForm(key, c.foundName, plain)}};
  RunResult restoring = sandbox.Run(kDecryptor, {c.outputName});
  EXPECT_TRUE(ExitedWith(restoring, 0));
  expected["$" + c.foundName] = plain;
  EXPECT_TRUE(DirectoryHolds(sandbox, expected));
}

INSTANTIATE_TEST_SUITE_P(FoundNames, EncryptOutputName, testing::ValuesIn(kNameCases),
                         [](const auto &p) { return std::string(p.param.name); });

// A name of 255 bytes, the longest there is, would decipher as "$" and itself,
// one byte too long for any directory: such a file could never come back, so
// it is not enciphered at all, and the run goes on with the next match.
TEST(EncryptOutputName, RefusesANameThatCouldNeverBeRestored) {
  Sandbox sandbox;
  const std::string key = sandbox.WriteFileOfSize(kKeyName, kKeySize, 7);
  const std::string longest = std::string(251, 'N') + ".TXT";
  const std::string plain = sandbox.WriteFileOfSize(longest, 300, 1);
  const std::string next = sandbox.WriteFileOfSize("O.TXT", 300, 2);
  RunResult result = sandbox.Run(kEncryptor, {"*.TXT"});
  EXPECT_TRUE(ConsoleShows(result, Mode::Terminal,
                           longest + " has a name too long to be restored; it is not encrypted.\n" +
                               Encrypting("O.TXT") + Progress({100})));
  EXPECT_TRUE(DirectoryHolds(sandbox, {{kKeyName, key},
                                       {longest, plain},
                                       {"O.TXT", next},
                                       {"O.cpt", EncipheredForm(key, "O.TXT", next)}}));
}

// The input comes from the argument's directory, validated there; the output
// and the key file are in the current directory. A file of the same name here
// is neither measured nor read.
TEST(EncryptArgumentWithDirectory, ReadsThereAndWritesHere) {
  Sandbox sandbox;
  const std::string key = sandbox.WriteFileOfSize(kKeyName, kKeySize, 7);
  sandbox.MakeDirectory("sub");
  const std::string plain = sandbox.WriteFileOfSize("sub/REPORT.TXT", 20000, 1);
  const std::string decoy = sandbox.WriteFileOfSize("REPORT.TXT", 10, 2);
  RunResult result = sandbox.Run(kEncryptor, {"sub/REPORT.TXT"});
  EXPECT_TRUE(
      ConsoleShows(result, Mode::Terminal, Encrypting("REPORT.TXT") + Progress({75, 100, 100})));
  EXPECT_TRUE(DirectoryHolds(sandbox, {{kKeyName, key},
                                       {"sub", kDirectoryEntry},
                                       {"sub/REPORT.TXT", plain},
                                       {"REPORT.TXT", decoy},
                                       {"REPORT.cpt", EncipheredForm(key, "REPORT.TXT", plain)}}));
}

// In a pattern's run every match is validated where the search found it (the
// decoy B.TXT here is large enough): a small one is reported under its found
// name, as the run's other lines show it, an enciphered one passed over in
// silence, and the run goes on with the next.
TEST(EncryptArgumentWithDirectory, SkipsRefusedMatchesAndGoesOn) {
  Sandbox sandbox;
  const std::string key = sandbox.WriteFileOfSize(kKeyName, kKeySize, 7);
  sandbox.MakeDirectory("sub");
  const std::string a = sandbox.WriteFileOfSize("sub/A.TXT", 300, 1);
  const std::string b = sandbox.WriteFileOfSize("sub/B.TXT", 10, 2);
  const std::string c = sandbox.WriteFileOfSize("sub/C.cpt", 300, 3);
  const std::string d = sandbox.WriteFileOfSize("sub/D.TXT", 20000, 4);
  const std::string decoy = sandbox.WriteFileOfSize("B.TXT", 300, 5);
  RunResult result = sandbox.Run(kEncryptor, {"sub/?.*"});
  EXPECT_TRUE(ConsoleShows(result, Mode::Terminal,
                           Encrypting("A.TXT") + Progress({100}) + "B.TXT had no data.\n" +
                               Encrypting("D.TXT") + Progress({75, 100, 100})));
  EXPECT_TRUE(DirectoryHolds(sandbox, {{kKeyName, key},
                                       {"sub", kDirectoryEntry},
                                       {"sub/A.TXT", a},
                                       {"sub/B.TXT", b},
                                       {"sub/C.cpt", c},
                                       {"sub/D.TXT", d},
                                       {"B.TXT", decoy},
                                       {"A.cpt", EncipheredForm(key, "A.TXT", a)},
                                       {"D.cpt", EncipheredForm(key, "D.TXT", d)}}));
}

} // namespace
} // namespace e2e
