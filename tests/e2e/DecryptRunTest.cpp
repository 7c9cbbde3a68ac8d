// The decryption run: the progress line after each block, the output name
// taken from the stored name (never from the .cpt file's own name, and always
// in the current directory), matches read through the argument's directory,
// headers that do not fit their file, and stored names that would restore
// over the input or the key file.
#include "RunSupport.h"

#include <string>
#include <vector>

namespace e2e {
namespace {

const size_t kKeySize = 10001;

struct ProgressCase {
  const char *name;
  std::string storedName;
  size_t plainSize;
  std::string progress;
};

void PrintTo(const ProgressCase &c, std::ostream *os) {
  *os << c.name;
}

// The share is of the enciphered file, header included, and is shown after
// the block is written; a read of 5,000 bytes or more calls for one more pass.
const ProgressCase kProgressCases[] = {
    {"TwelveCharacterNameAndOneBlock", "ABCDEFGH.TXT", 15000, Progress({100, 100})},
    {"TypicalRoad", "REPORT.TXT", 20000, Progress({75, 100, 100})},
    {"FileOfOneFullBlock", "REPORT.TXT", 14989, Progress({100, 100})},
    {"FileAtShortLimit", "REPORT.TXT", 4989, Progress({100, 100})},
    {"FileBelowShortLimit", "REPORT.TXT", 4988, Progress({100})},
    {"FileOfThreeFullBlocks", "REPORT.TXT", 44989, Progress({33, 67, 100, 100})},
};

class DecryptProgress : public testing::TestWithParam<ProgressCase> {};

TEST_P(DecryptProgress, ShowsOneShareAfterEachBlock) {
  const ProgressCase &c = GetParam();
  Sandbox sandbox;
  const std::string key = sandbox.WriteFileOfSize(kKeyName, kKeySize, 7);
  const std::string plain = SampleString(c.plainSize, 1);
  sandbox.WriteFile("X.cpt", EncipheredForm(key, c.storedName, plain));
  RunResult result = sandbox.Run(kDecryptor, {"X.cpt"});
  EXPECT_TRUE(ConsoleShows(result, Mode::Terminal, Decrypting("X.cpt") + c.progress));
  EXPECT_TRUE(SameBytes(sandbox.ReadFile("$" + c.storedName), plain)) << "$" << c.storedName;
}

INSTANTIATE_TEST_SUITE_P(EncipheredSizes, DecryptProgress, testing::ValuesIn(kProgressCases),
                         [](const auto &p) { return std::string(p.param.name); });

struct StoredNameCase {
  const char *name;
  std::string foundName;
  std::string storedName;
  std::string outputName;
};

void PrintTo(const StoredNameCase &c, std::ostream *os) {
  *os << c.name;
}

// Whatever the stored name holds up to its last "/" is dropped.
const StoredNameCase kStoredNameCases[] = {
    {"DirectoryPart", "A.cpt", "sub/NAME", "$NAME"},
    {"DeepDirectoryPart", "A.cpt", "a/b/c/NAME.TXT", "$NAME.TXT"},
    {"ParentDirectory", "A.cpt", "../ESCAPE", "$ESCAPE"},
    {"AbsolutePath", "A.cpt", "/tmp/ABSOLUTE", "$ABSOLUTE"},
    // "\\" and ":" are ordinary characters in a name here.
    {"BackslashAndColonAreOrdinary", "A.cpt", "C:\\DOS\\NAME", "$C:\\DOS\\NAME"},
    {"TrailingSeparator", "A.cpt", "sub/", "$"},
    {"LengthZero", "A.cpt", "", "$"},
    {"RenamedFile", "RENAMED.cpt", "REPORT.TXT", "$REPORT.TXT"},
    {"UpperCaseExtension", "A.CPT", "REPORT.TXT", "$REPORT.TXT"},
};

class DecryptStoredName : public testing::TestWithParam<StoredNameCase> {};

TEST_P(DecryptStoredName, RestoresUnderDollarAndTheBareNameHere) {
  const StoredNameCase &c = GetParam();
  Sandbox sandbox;
  const std::string key = sandbox.WriteFileOfSize(kKeyName, kKeySize, 7);
  sandbox.MakeDirectory("sub");
  const std::string plain = SampleString(300, 1);
  sandbox.WriteFile(c.foundName, EncipheredForm(key, c.storedName, plain));
  Tree expected = Snapshot(sandbox);
  RunResult result = sandbox.Run(kDecryptor, {c.foundName});
  EXPECT_TRUE(ConsoleShows(result, Mode::Terminal, Decrypting(c.foundName) + Progress({100})));
  expected[c.outputName] = plain;
  EXPECT_TRUE(DirectoryHolds(sandbox, expected));
}

INSTANTIATE_TEST_SUITE_P(StoredNames, DecryptStoredName, testing::ValuesIn(kStoredNameCases),
                         [](const auto &p) { return std::string(p.param.name); });

// Two matches that carry the same name: the earlier one replaces a longer
// file of that name without a question; the later one would replace the
// earlier one's output, which this run restored, and is refused instead.
TEST(DecryptSameStoredName, LaterMatchIsRefused) {
  Sandbox sandbox;
  const std::string key = sandbox.WriteFileOfSize(kKeyName, kKeySize, 7);
  const std::string first = SampleString(20000, 1);
  const std::string second = SampleString(300, 2);
  sandbox.WriteFile("A.cpt", EncipheredForm(key, "REPORT.TXT", first));
  sandbox.WriteFile("B.cpt", EncipheredForm(key, "REPORT.TXT", second));
  sandbox.WriteFileOfSize("$REPORT.TXT", 30000, 3);
  const std::string third = SampleString(400, 4);
  sandbox.WriteFile("C.cpt", EncipheredForm(key, "C.TXT", third));
  Tree expected = Snapshot(sandbox);
  RunResult result = sandbox.Run(kDecryptor, {"*.cpt"});
  EXPECT_TRUE(ConsoleShows(result, Mode::Terminal,
                           Decrypting("A.cpt") + Progress({75, 100, 100}) + Decrypting("B.cpt") +
                               "B.cpt would be restored over a file this run has restored.\n" +
                               Decrypting("C.cpt") + Progress({100})));
  expected["$REPORT.TXT"] = first;
  expected["$C.TXT"] = third;
  EXPECT_TRUE(DirectoryHolds(sandbox, expected));
}

// A stored name that holds a NUL byte, which no name can hold, was not stored
// by an encryptor (a wrong key file gives such names): the match is refused
// and the run goes on.
TEST(DecryptStoredNameWithNul, IsNotEncrypted) {
  Sandbox sandbox;
  const std::string key = sandbox.WriteFileOfSize(kKeyName, kKeySize, 7);
  sandbox.WriteFile("A.cpt", EncipheredForm(key, std::string("A\0B.TXT", 7), SampleString(300, 1)));
  const std::string next = SampleString(300, 2);
  sandbox.WriteFile("Y.cpt", EncipheredForm(key, "Y.TXT", next));
  Tree expected = Snapshot(sandbox);
  RunResult result = sandbox.Run(kDecryptor, {"*.cpt"});
  EXPECT_TRUE(ConsoleShows(result, Mode::Terminal,
                           Decrypting("A.cpt") + "A.cpt Is not encrypted or is misnamed.\n" +
                               Decrypting("Y.cpt") + Progress({100})));
  expected["$Y.TXT"] = next;
  EXPECT_TRUE(DirectoryHolds(sandbox, expected));
}

// A stored name that makes "$" and the name longer than a name can be here
// is refused, and the run goes on; the characters that Windows refuses are
// ordinary ones on Linux.
TEST(DecryptStoredNameTooLong, IsRefusedAndTheRunGoesOn) {
  Sandbox sandbox;
  const std::string key = sandbox.WriteFileOfSize(kKeyName, kKeySize, 7);
  sandbox.WriteFile("A.cpt", EncipheredForm(key, std::string(255, 'n'), SampleString(300, 1)));
  const std::string odd = SampleString(300, 2), next = SampleString(300, 3);
  sandbox.WriteFile("B.cpt", EncipheredForm(key, "a|b?<*>\"\t", odd));
  sandbox.WriteFile("Y.cpt", EncipheredForm(key, "Y.TXT", next));
  Tree expected = Snapshot(sandbox);
  RunResult result = sandbox.Run(kDecryptor, {"*.cpt"});
  EXPECT_TRUE(ConsoleShows(
      result, Mode::Terminal,
      Decrypting("A.cpt") + "A.cpt would be restored under a name this system cannot have.\n" +
          Decrypting("B.cpt") + Progress({100}) + Decrypting("Y.cpt") + Progress({100})));
  expected["$a|b?<*>\"\t"] = odd;
  expected["$Y.TXT"] = next;
  EXPECT_TRUE(DirectoryHolds(sandbox, expected));
}

// The input comes from the argument's directory, validated there under its
// path; the output is in the current directory. A same-named file here, too
// small to pass, is neither measured nor read.
TEST(DecryptArgumentWithDirectory, ReadsThereAndWritesHere) {
  Sandbox sandbox;
  const std::string key = sandbox.WriteFileOfSize(kKeyName, kKeySize, 7);
  sandbox.MakeDirectory("sub");
  const std::string plain = SampleString(20000, 1);
  sandbox.WriteFile("sub/REPORT.cpt", EncipheredForm(key, "REPORT.TXT", plain));
  sandbox.WriteFileOfSize("REPORT.cpt", 10, 2);
  Tree expected = Snapshot(sandbox);
  RunResult result = sandbox.Run(kDecryptor, {"sub/REPORT.cpt"});
  EXPECT_TRUE(
      ConsoleShows(result, Mode::Terminal, Decrypting("REPORT.cpt") + Progress({75, 100, 100})));
  expected["$REPORT.TXT"] = plain;
  EXPECT_TRUE(DirectoryHolds(sandbox, expected));
}

TEST(DecryptArgumentWithDirectory, SkipsRefusedMatchesAndGoesOn) {
  Sandbox sandbox;
  const std::string key = sandbox.WriteFileOfSize(kKeyName, kKeySize, 7);
  sandbox.MakeDirectory("sub");
  const std::string a = SampleString(300, 1);
  const std::string d = SampleString(400, 4);
  sandbox.WriteFile("sub/A.cpt", EncipheredForm(key, "A.TXT", a));
  sandbox.WriteFileOfSize("sub/B.TXT", 300, 2);
  sandbox.WriteFileOfSize("sub/C.cpt", 10, 3);
  sandbox.WriteFile("sub/D.cpt", EncipheredForm(key, "D.TXT", d));
  Tree expected = Snapshot(sandbox);
  RunResult result = sandbox.Run(kDecryptor, {"sub/*"});
  EXPECT_TRUE(ConsoleShows(result, Mode::Terminal,
                           Decrypting("A.cpt") + Progress({100}) +
                               "B.TXT Is not encrypted or is misnamed.\n"
                               "C.cpt had no data.\n" +
                               Decrypting("D.cpt") + Progress({100})));
  expected["$A.TXT"] = a;
  expected["$D.TXT"] = d;
  EXPECT_TRUE(DirectoryHolds(sandbox, expected));
}

// A "$" name is the input only where the input is: from another directory,
// "$A.cpt" stored as "A.cpt" restores here beside nothing it reads.
TEST(DecryptArgumentWithDirectory, DollarNameOfInputElsewhereIsRestored) {
  Sandbox sandbox;
  const std::string key = sandbox.WriteFileOfSize(kKeyName, kKeySize, 7);
  sandbox.MakeDirectory("sub");
  const std::string plain = SampleString(300, 1);
  sandbox.WriteFile("sub/$A.cpt", EncipheredForm(key, "A.cpt", plain));
  Tree expected = Snapshot(sandbox);
  RunResult result = sandbox.Run(kDecryptor, {"sub/$A.cpt"});
  EXPECT_TRUE(ConsoleShows(result, Mode::Terminal, Decrypting("$A.cpt") + Progress({100})));
  expected["$A.cpt"] = plain;
  EXPECT_TRUE(DirectoryHolds(sandbox, expected));
}

struct HeaderCase {
  const char *name;
  size_t nameLength; // L, the first byte
  size_t fileSize;   // the enciphered form cut to this
};

void PrintTo(const HeaderCase &c, std::ostream *os) {
  *os << c.name;
}

// A file shorter than 1 + L bytes is skipped with the validation's message
// and nothing is created; one of exactly 1 + L bytes restores an empty file.
const HeaderCase kHeaderCases[] = {
    {"LengthBeyondTheFile", 200, 150},     {"LongestLengthBeyondTheFile", 255, 200},
    {"ShortByOneByte", 149, 149},          {"HeaderWithoutData", 149, 150},
    {"SmallestFileWithoutData", 127, 128},
};

class DecryptHeader : public testing::TestWithParam<HeaderCase> {};

TEST_P(DecryptHeader, IsReadOnlyWithinTheFile) {
  const HeaderCase &c = GetParam();
  Sandbox sandbox;
  const std::string key = sandbox.WriteFileOfSize(kKeyName, kKeySize, 7);
  const std::string storedName(c.nameLength, 'N');
  sandbox.WriteFile("X.cpt", EncipheredForm(key, storedName, "").substr(0, c.fileSize));
  const std::string next = SampleString(300, 2);
  sandbox.WriteFile("Y.cpt", EncipheredForm(key, "Y.TXT", next));
  Tree expected = Snapshot(sandbox);
  RunResult result = sandbox.Run(kDecryptor, {"*.cpt"});
  const bool fits = c.fileSize >= 1 + c.nameLength;
  EXPECT_TRUE(ConsoleShows(
      result, Mode::Terminal,
      Decrypting("X.cpt") +
          (fits ? Progress({100}) : std::string("X.cpt Is not encrypted or is misnamed.\n")) +
          Decrypting("Y.cpt") + Progress({100})));
  if (fits)
    expected["$" + storedName] = "";
  expected["$Y.TXT"] = next;
  EXPECT_TRUE(DirectoryHolds(sandbox, expected));
}

INSTANTIATE_TEST_SUITE_P(ShortFiles, DecryptHeader, testing::ValuesIn(kHeaderCases),
                         [](const auto &p) { return std::string(p.param.name); });

struct OverItselfCase {
  const char *name;
  std::string foundName;
  std::string storedName;
  void (*prepare)(const Sandbox &); // what "$" and the stored name is beforehand
};

void PrintTo(const OverItselfCase &c, std::ostream *os) {
  *os << c.name;
}

void Nothing(const Sandbox &) {}

const OverItselfCase kOverItselfCases[] = {
    {"StoredNameMakesTheInput", "$A.cpt", "A.cpt", Nothing},
    {"StoredNameWithDirectoryMakesTheInput", "$A.cpt", "sub/A.cpt", Nothing},
    {"OutputLinksToInput", "L.cpt", "L",
     [](const Sandbox &sandbox) { sandbox.MakeSymlink("L.cpt", "$L"); }},
    {"OutputIsHardLinkToInput", "H.cpt", "H",
     [](const Sandbox &sandbox) { MakeHardLink(sandbox, "H.cpt", "$H"); }},
    {"OutputLinksToKeyFile", "K.cpt", "K",
     [](const Sandbox &sandbox) { sandbox.MakeSymlink(kKeyName, "$K"); }},
};

class DecryptOverItself : public testing::TestWithParam<OverItselfCase> {};

TEST_P(DecryptOverItself, SkipsTheMatchWithAMessageAndGoesOn) {
  const OverItselfCase &c = GetParam();
  Sandbox sandbox;
  const std::string key = sandbox.WriteFileOfSize(kKeyName, kKeySize, 7);
  sandbox.WriteFile(c.foundName, EncipheredForm(key, c.storedName, SampleString(20000, 1)));
  const std::string next = SampleString(300, 2);
  sandbox.WriteFile("Z.cpt", EncipheredForm(key, "Z.TXT", next));
  c.prepare(sandbox);
  Tree expected = Snapshot(sandbox);
  RunResult result = sandbox.Run(kDecryptor, {"*.cpt"});
  EXPECT_TRUE(ConsoleShows(result, Mode::Terminal,
                           Decrypting(c.foundName) + c.foundName +
                               " would be restored over itself or the key file.\n" +
                               Decrypting("Z.cpt") + Progress({100})));
  expected["$Z.TXT"] = next;
  EXPECT_TRUE(DirectoryHolds(sandbox, expected));
}

INSTANTIATE_TEST_SUITE_P(StoredNames, DecryptOverItself, testing::ValuesIn(kOverItselfCases),
                         [](const auto &p) { return std::string(p.param.name); });

} // namespace
} // namespace e2e
