// A single argument: the first match of the argument is validated, a refusal
// is reported with its message and "Command prompt error", an accepted one is
// handed to the run, and every ending is exit status 0. Each case runs on a
// terminal, on a terminal with standard output redirected, and with no
// terminal at all.
#include "RunSupport.h"

#include <optional>
#include <string>
#include <tuple>
#include <vector>

namespace e2e {
namespace {

// What a case puts in the directory before the run.
struct Item {
  enum class Kind { File, Directory, Link } kind;
  std::string name;
  std::string content; // a file's bytes, or a link's target
};

Item File(std::string name, size_t size) {
  return {Item::Kind::File, std::move(name), SampleString(size)};
}
Item Directory(std::string name) {
  return {Item::Kind::Directory, std::move(name), {}};
}
Item Link(std::string name, std::string target) {
  return {Item::Kind::Link, std::move(name), std::move(target)};
}
// An enciphered file of the given size that restores as "$" + storedName.
// Every test directory's key file is all zero bytes, which makes every delta
// 0: an enciphered file is then its name header and data as they are.
Item Enciphered(std::string name, const std::string &storedName, size_t size = 200) {
  std::string bytes = static_cast<char>(storedName.size()) + storedName;
  return {Item::Kind::File, std::move(name), bytes + SampleString(size - bytes.size())};
}

const std::string kKeyFile(256, '\0');

struct EntryCase {
  const char *name;
  const char *program;
  std::vector<Item> items;
  std::string argument;
  // The whole console; none when the argument is accepted and the run takes it.
  std::optional<std::string> console;
};

void PrintTo(const EntryCase &c, std::ostream *os) {
  *os << c.name;
}

const std::string kError = "Command prompt error";
const std::optional<std::string> kAccepted;

const std::string kLongName = std::string(200, 'L') + ".TXT";

const EntryCase kEntryCases[] = {
    // The results of the validation, for each program.
    {"EncryptorNotFound", kEncryptor, {}, "NOFILE.TXT", "NOFILE.TXT was not found.\n" + kError},
    {"EncryptorEmptyFile",
     kEncryptor,
     {File("EMPTY.TXT", 0)},
     "EMPTY.TXT",
     "EMPTY.TXT had no data.\n" + kError},
    {"Encryptor127Bytes",
     kEncryptor,
     {File("SMALL.TXT", 127)},
     "SMALL.TXT",
     "SMALL.TXT had no data.\n" + kError},
    {"Encryptor128Bytes", kEncryptor, {File("EXACT.TXT", 128)}, "EXACT.TXT", kAccepted},
    {"EncryptorRefusesUpperCpt", kEncryptor, {File("X.CPT", 200)}, "X.CPT", kError},
    {"EncryptorRefusesLowerCpt", kEncryptor, {File("X.cpt", 200)}, "X.cpt", kError},
    {"EncryptorEmptyCptIsWrongKind", kEncryptor, {File("X.CPT", 0)}, "X.CPT", kError},
    {"EncryptorTakesMixedCaseCpt", kEncryptor, {File("X.Cpt", 200)}, "X.Cpt", kAccepted},
    {"EncryptorTakesTwoLetterName", kEncryptor, {File("AB", 200)}, "AB", kAccepted},
    {"EncryptorAllFilesPattern", kEncryptor, {File("A.TXT", 200)}, "*.*", kError},
    {"EncryptorAllFilesPatternLooksAtNothing", kEncryptor, {}, "*.*", kError},

    {"DecryptorNotFound", kDecryptor, {}, "NOFILE.cpt", "NOFILE.cpt was not found.\n" + kError},
    {"DecryptorEmptyCpt", kDecryptor, {File("X.CPT", 0)}, "X.CPT", "X.CPT had no data.\n" + kError},
    {"Decryptor127Bytes",
     kDecryptor,
     {File("SMALL.cpt", 127)},
     "SMALL.cpt",
     "SMALL.cpt had no data.\n" + kError},
    {"Decryptor128Bytes",
     kDecryptor,
     {Enciphered("EXACT.cpt", "A.TXT", 128)},
     "EXACT.cpt",
     kAccepted},
    {"DecryptorTakesUpperCpt", kDecryptor, {Enciphered("X.CPT", "A.TXT")}, "X.CPT", kAccepted},
    {"DecryptorRefusesOtherName",
     kDecryptor,
     {File("REPORT.TXT", 200)},
     "REPORT.TXT",
     "REPORT.TXT Is not encrypted or is misnamed.\n" + kError},
    {"DecryptorEmptyOtherNameIsWrongKind",
     kDecryptor,
     {File("EMPTY.TXT", 0)},
     "EMPTY.TXT",
     "EMPTY.TXT Is not encrypted or is misnamed.\n" + kError},
    {"DecryptorRefusesMixedCaseCpt",
     kDecryptor,
     {File("X.Cpt", 200)},
     "X.Cpt",
     "X.Cpt Is not encrypted or is misnamed.\n" + kError},
    {"DecryptorRefusesTwoLetterName",
     kDecryptor,
     {File("AB", 200)},
     "AB",
     "AB Is not encrypted or is misnamed.\n" + kError},
    {"DecryptorAllFilesPattern", kDecryptor, {Enciphered("A.cpt", "A.TXT")}, "*.*", kError},

    // Only the first match in byte order of the names counts, whatever order
    // the directory keeps them in, and a message repeats the argument with its
    // wildcards. "Z" sorts before "a"; it is created first, and three others
    // follow, so that neither creation nor hash order puts it first by chance.
    {"EncryptorFirstMatchSmall",
     kEncryptor,
     {File("Z.TXT", 10), File("a.TXT", 200), File("b.TXT", 200), File("c.TXT", 200)},
     "*.TXT",
     "*.TXT had no data.\n" + kError},
    {"EncryptorFirstMatchLarge",
     kEncryptor,
     {File("Z.TXT", 200), File("a.TXT", 10), File("b.TXT", 10), File("c.TXT", 10)},
     "*.TXT",
     kAccepted},
    {"DecryptorFirstMatchSmall",
     kDecryptor,
     {File("Z.cpt", 10), Enciphered("a.cpt", "A.TXT"), Enciphered("b.cpt", "B.TXT"),
      Enciphered("c.cpt", "C.TXT")},
     "*.cpt",
     "*.cpt had no data.\n" + kError},
    {"DecryptorFirstMatchWrongKind",
     kDecryptor,
     {File("A.TXT", 200), Enciphered("B.cpt", "B.TXT"), Enciphered("C.cpt", "C.TXT")},
     "*",
     "* Is not encrypted or is misnamed.\n" + kError},
    {"SingleStarIsSearched", kEncryptor, {File("A.TXT", 10)}, "*", "* had no data.\n" + kError},
    {"AllFilesPatternBehindDirectoryIsSearched",
     kEncryptor,
     {Directory("sub"), File("sub/A.TXT", 10)},
     "sub/*.*",
     "sub/*.* had no data.\n" + kError},

    // How names and patterns match on this system.
    {"StarMatchesTheDot",
     kEncryptor,
     {File("REPORT.TXT", 10)},
     "REPORT*",
     "REPORT* had no data.\n" + kError},
    {"QuestionMarkMatchesOneCharacter",
     kEncryptor,
     {File("REPORT.TXT", 10)},
     "REPORT.TX?",
     "REPORT.TX? had no data.\n" + kError},
    {"QuestionMarkMatchesNoMore",
     kEncryptor,
     {File("REPORT.TXT", 10)},
     "REPORT.T?",
     "REPORT.T? was not found.\n" + kError},
    {"NamesAreCaseSensitive",
     kEncryptor,
     {File("REPORT.TXT", 200)},
     "report.txt",
     "report.txt was not found.\n" + kError},
    {"PatternsAreCaseSensitive",
     kEncryptor,
     {File("REPORT.TXT", 200)},
     "*.txt",
     "*.txt was not found.\n" + kError},
    {"DirectoryIsNotFound",
     kEncryptor,
     {Directory("A.TXT")},
     "A.TXT",
     "A.TXT was not found.\n" + kError},
    {"DirectoryIsPassedOver",
     kEncryptor,
     {Directory("A.TXT"), File("B.TXT", 10)},
     "*.TXT",
     "*.TXT had no data.\n" + kError},
    {"LinkToFileIsMeasuredByItsFile",
     kEncryptor,
     {File("REAL.TXT", 10), Link("LINK.TXT", "REAL.TXT")},
     "LINK.TXT",
     "LINK.TXT had no data.\n" + kError},
    {"LinkToDirectoryIsNotFound",
     kEncryptor,
     {Directory("D"), Link("LINK.TXT", "D")},
     "LINK.TXT",
     "LINK.TXT was not found.\n" + kError},
    {"DanglingLinkIsNotFound",
     kEncryptor,
     {Link("GONE.TXT", "nowhere")},
     "GONE.TXT",
     "GONE.TXT was not found.\n" + kError},
    {"BackslashAndColonAreOrdinary",
     kEncryptor,
     {File("C:\\A.TXT", 10)},
     "C:\\A.TXT",
     "C:\\A.TXT had no data.\n" + kError},
    {"MissingDirectoryIsNotFound",
     kEncryptor,
     {},
     "nodir/A.TXT",
     "nodir/A.TXT was not found.\n" + kError},
    {"LongNameIsNotCut",
     kEncryptor,
     {File(kLongName, 10)},
     kLongName,
     kLongName + " had no data.\n" + kError},

    // A match in another directory is validated there, whatever the current
    // directory holds under the same name.
    {"OtherDirectoryAlone",
     kEncryptor,
     {Directory("sub"), File("sub/REPORT.TXT", 200)},
     "sub/REPORT.TXT",
     kAccepted},
    {"OtherDirectoryOverSmallSameName",
     kEncryptor,
     {Directory("sub"), File("sub/REPORT.TXT", 200), File("REPORT.TXT", 10)},
     "sub/REPORT.TXT",
     kAccepted},
    {"OtherDirectorySmallUnderLargeSameName",
     kEncryptor,
     {Directory("sub"), File("sub/REPORT.TXT", 10), File("REPORT.TXT", 200)},
     "sub/REPORT.TXT",
     "sub/REPORT.TXT had no data.\n" + kError},
    {"OtherDirectorySmallAlone",
     kEncryptor,
     {Directory("sub"), File("sub/REPORT.TXT", 10)},
     "sub/REPORT.TXT",
     "sub/REPORT.TXT had no data.\n" + kError},
    {"DecryptorOtherDirectorySmallUnderLargeSameName",
     kDecryptor,
     {Directory("sub"), File("sub/X.cpt", 10), Enciphered("X.cpt", "A.TXT")},
     "sub/X.cpt",
     "sub/X.cpt had no data.\n" + kError},
};

class SingleArgument : public testing::TestWithParam<std::tuple<EntryCase, Mode>> {};

TEST_P(SingleArgument, ShowsTheValidationResultAndExitsWithZero) {
  const auto &[c, mode] = GetParam();
  Sandbox sandbox;
  sandbox.WriteFile("kestrix.exe", kKeyFile);
  for (const Item &item : c.items) {
    switch (item.kind) {
    case Item::Kind::File:
      sandbox.WriteFile(item.name, item.content);
      break;
    case Item::Kind::Directory:
      sandbox.MakeDirectory(item.name);
      break;
    case Item::Kind::Link:
      sandbox.MakeSymlink(item.content, item.name);
      break;
    }
  }
  RunResult result = sandbox.Run(c.program, {c.argument}, RunOptions(mode));
  if (c.console) {
    EXPECT_TRUE(ConsoleShows(result, mode, *c.console));
  } else {
    // The run's own output is its own tests' matter; the entry only hands over.
    const std::string &console = mode == Mode::NoTerminal ? result.stderr_ : result.screen;
    EXPECT_TRUE(ExitedWith(result, 0) && console.find(kError) == std::string::npos)
        << "expected the run to take the argument, exit status 0 and no \"" << kError << "\"; got "
        << DescribeEnd(result) << "\n  console: \"" << Printable(console) << "\"";
  }
}

INSTANTIATE_TEST_SUITE_P(Validation, SingleArgument,
                         testing::Combine(testing::ValuesIn(kEntryCases), EveryMode()),
                         CaseInModeName());

} // namespace
} // namespace e2e
