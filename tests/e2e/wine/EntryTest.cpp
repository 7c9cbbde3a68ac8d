// The entry's validation of the argument, by the Windows programs under wine:
// the refusals with their messages, names matched whatever their case, and
// "\" and "/" both separating directories.
#include <optional>
#include <tuple>

#include "WineRun.h"

namespace wine {
namespace {

struct EntryCase {
  const char *name;
  const char *program;
  std::string argument;
  // The whole console; none when the argument is accepted.
  std::optional<std::string> console;
};

void PrintTo(const EntryCase &c, std::ostream *os) {
  *os << c.name;
}

const std::string kError = "Command prompt error";

const EntryCase kEntryCases[] = {
    {"AllFilesPattern", kEncryptor, "*.*", kError},
    {"NotFound", kEncryptor, "MISSING.TXT", "MISSING.TXT was not found.\n" + kError},
    {"NotFoundInMissingDirectory", kEncryptor, "nodir\\A.TXT",
     "nodir\\A.TXT was not found.\n" + kError},
    {"NoData", kEncryptor, "SHORT.TXT", "SHORT.TXT had no data.\n" + kError},
    {"EnciphererRefusesCpt", kEncryptor, "PLAIN.cpt", kError},
    {"EnciphererRefusesUpperCpt", kEncryptor, "UPPER.CPT", kError},
    {"DecipherRefusesPlain", kDecryptor, "REPORT.TXT",
     "REPORT.TXT Is not encrypted or is misnamed.\n" + kError},
    {"DecipherNotFound", kDecryptor, "MISSING.cpt", "MISSING.cpt was not found.\n" + kError},
    {"DirectoryIsPassedOver", kEncryptor, "folder", "folder was not found.\n" + kError},
    // The name as typed would clear the screen, set the window title and turn
    // the text red; its control characters show as "?".
    {"NameWithControlCharacters", kEncryptor, "\x1b[2J\x1b]0;TITLE\x07\x1b[31mX\x7f.TXT",
     "?[2J?]0;TITLE??[31mX?.TXT was not found.\n" + kError},
    // Any case finds the file; the found name is the file's own.
    {"OtherCase", kEncryptor, "report.txt", std::nullopt},
    {"Backslash", kEncryptor, "sub\\INNER.TXT", std::nullopt},
    {"Slash", kEncryptor, "sub/INNER.TXT", std::nullopt},
};

class WineEntry : public testing::TestWithParam<std::tuple<EntryCase, Mode>> {};

TEST_P(WineEntry, ValidatesTheFirstMatch) {
  const auto &[c, mode] = GetParam();
  Sandbox sandbox;
  const std::string key(256, '\0');
  sandbox.WriteFile("kestrix.exe", key);
  sandbox.WriteFileOfSize("REPORT.TXT", 200);
  sandbox.WriteFileOfSize("SHORT.TXT", 127);
  sandbox.WriteFileOfSize("PLAIN.cpt", 200);
  sandbox.WriteFileOfSize("UPPER.CPT", 200);
  sandbox.MakeDirectory("folder");
  sandbox.MakeDirectory("sub");
  sandbox.WriteFileOfSize("sub/INNER.TXT", 300, 1);
  RunResult result = RunWindows(sandbox, c.program, {c.argument}, RunOptions(mode));
  if (c.console) {
    EXPECT_TRUE(WineShows(result, mode, *c.console));
    EXPECT_FALSE(sandbox.Exists("REPORT.cpt"));
    return;
  }
  const bool inner = c.argument.find("INNER") != std::string::npos;
  const std::string found = inner ? "INNER.TXT" : "REPORT.TXT";
  EXPECT_TRUE(WineShows(result, mode, e2e::Encrypting(found) + e2e::Progress({100})));
  const std::string output = inner ? "INNER.cpt" : "REPORT.cpt";
  const std::string plain = sandbox.ReadFile(inner ? "sub/INNER.TXT" : "REPORT.TXT");
  EXPECT_TRUE(e2e::SameBytes(sandbox.ReadFile(output), e2e::EncipheredForm(key, found, plain)));
}

INSTANTIATE_TEST_SUITE_P(Cases, WineEntry,
                         testing::Combine(testing::ValuesIn(kEntryCases), ConsoleModes()),
                         e2e::CaseInModeName());

} // namespace
} // namespace wine
