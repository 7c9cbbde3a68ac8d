// The Windows programs open exactly the entry a search found and the output
// they name, whatever the name: trailing dots and blanks stay, device names
// such as NUL.txt and COM1.cpt are files, and a long name in a long directory
// works. A name typed at the prompt that Windows would take for a device is
// refused; and the decryptor never writes over a file it restored itself,
// though Windows takes R.TXT and r.txt for one file.
#include "RunSupport.h"
#include "WineRun.h"

#include <string>
#include <vector>

namespace wine {
namespace {

using e2e::Send;
using e2e::WaitFor;

struct NameCase {
  const char *name;
  std::string directory; // where the run starts; made first
  std::vector<std::string> plainNames;
  std::string argument;
};

void PrintTo(const NameCase &c, std::ostream *os) {
  *os << c.name;
}

const std::string kDeep = std::string(200, 'd');

const NameCase kNameCases[] = {
    {"TrailingDot", "", {"trail.txt."}, "trail.txt?"},
    {"TrailingSpace", "", {"space.txt "}, "space.txt?"},
    {"NulTxt", "", {"NUL.txt"}, "NUL.txt"},
    {"LowerNulCpt", "", {"nul.txt"}, "nul.txt"},
    {"Com1", "", {"COM1.txt"}, "COM1.txt"},
    {"AuxFirstInPattern", "", {"AUX.doc", "ok.doc"}, "*.doc"},
    {"Con", "", {"CON.txt"}, "*.txt"},
    {"LongNameInLongDirectory", kDeep, {std::string(250, 'n') + ".t"}, "*.t"},
};

class WineExactNames : public testing::TestWithParam<NameCase> {};

// Each name is enciphered by the Windows encryptor, under its own name and
// into its own .cpt file, and restored by the Windows decryptor from it.
TEST_P(WineExactNames, AreTheFilesTheyName) {
  const NameCase &c = GetParam();
  Sandbox sandbox;
  const std::string at = c.directory.empty() ? "" : c.directory + "/";
  if (!c.directory.empty())
    sandbox.MakeDirectory(c.directory);
  const std::string key = e2e::SampleString(3000, 9);
  sandbox.WriteFile(at + "kestrix.exe", key);
  std::vector<std::string> plains;
  unsigned seed = 1;
  for (const std::string &name : c.plainNames) {
    plains.push_back(sandbox.WriteFileOfSize(at + name, 1000 + 100 * seed, seed));
    ++seed;
  }
  RunOptions options(Mode::NoTerminal);
  if (!c.directory.empty())
    options.In(c.directory);
  std::string console;
  for (const std::string &name : c.plainNames)
    console += e2e::Encrypting(name);
  EXPECT_TRUE(
      WineShows(RunWindows(sandbox, kEncryptor, {c.argument}, options), Mode::NoTerminal, console));
  for (size_t i = 0; i < c.plainNames.size(); ++i) {
    const std::string &name = c.plainNames[i];
    const std::string output = e2e::DefaultOutputName(name);
    SCOPED_TRACE(name);
    EXPECT_TRUE(
        e2e::SameBytes(sandbox.ReadFile(at + output), e2e::EncipheredForm(key, name, plains[i])));
    e2e::Remove(sandbox, at + name);
    EXPECT_TRUE(WineShows(RunWindows(sandbox, kDecryptor, {output}, options), Mode::NoTerminal,
                          e2e::Decrypting(output)));
    EXPECT_TRUE(e2e::SameBytes(sandbox.ReadFile(at + "$" + name), plains[i]));
  }
}

INSTANTIATE_TEST_SUITE_P(Names, WineExactNames, testing::ValuesIn(kNameCases),
                         [](const auto &p) { return std::string(p.param.name); });

// Names that Windows takes for devices are no output names.
TEST(WinePromptDeviceNames, AreRefused) {
  Sandbox sandbox;
  const std::string key = e2e::SampleString(2000, 7);
  sandbox.WriteFile("kestrix.exe", key);
  const std::string plain = sandbox.WriteFileOfSize("REPORT.TXT", 600, 8);
  sandbox.WriteFile("REPORT.cpt", "taken");
  const std::vector<std::string> devices{"CON",     "CONOUT$",  "conin$",           "COM1", "AUX",
                                         "con.txt", "nul .cpt", "\\\\?\\Z:\\x.cpt", "lpt1"};
  const std::string prompt = e2e::PromptFor("REPORT.cpt");
  // Without a console the text has CR LF line ends: the waits take none.
  std::vector<e2e::Action> script{WaitFor("Enter a new output file name.")};
  std::string console = prompt;
  for (const std::string &device : devices) {
    script.push_back(Send(device + "\n"));
    script.push_back(WaitFor("Try again."));
    console += e2e::kTryAgain;
  }
  script.push_back(Send("GOOD.cpt\n"));
  console += e2e::Encrypting("REPORT.TXT");
  EXPECT_TRUE(WineShows(
      RunWindows(sandbox, kEncryptor, {"REPORT.TXT"}, RunOptions(Mode::NoTerminal, script)),
      Mode::NoTerminal, console));
  EXPECT_TRUE(
      e2e::SameBytes(sandbox.ReadFile("GOOD.cpt"), e2e::EncipheredForm(key, "REPORT.TXT", plain)));
  EXPECT_TRUE(
      e2e::DirectoryHoldsNames(sandbox, {"GOOD.cpt", "REPORT.TXT", "REPORT.cpt", "kestrix.exe"}));
}

// R.TXT and r.txt, enciphered on Linux, restore to one file on Windows: the
// later match is refused, and the earlier one's output stays.
TEST(WineRestoredOverItsOwnOutput, IsRefused) {
  Sandbox sandbox;
  const std::string key = e2e::SampleString(3000, 9);
  sandbox.WriteFile("kestrix.exe", key);
  const std::string upper = e2e::SampleString(700, 1), lower = e2e::SampleString(800, 2);
  sandbox.WriteFile("a.cpt", e2e::EncipheredForm(key, "R.TXT", upper));
  sandbox.WriteFile("b.cpt", e2e::EncipheredForm(key, "r.txt", lower));
  EXPECT_TRUE(WineShows(RunWindows(sandbox, kDecryptor, {"*.cpt"}, RunOptions(Mode::NoTerminal)),
                        Mode::NoTerminal,
                        e2e::Decrypting("a.cpt") + e2e::Decrypting("b.cpt") +
                            "b.cpt would be restored over a file this run has restored.\n"));
  EXPECT_TRUE(e2e::SameBytes(sandbox.ReadFile("$R.TXT"), upper));
  EXPECT_TRUE(e2e::DirectoryHoldsNames(sandbox, {"$R.TXT", "a.cpt", "b.cpt", "kestrix.exe"}));
}

} // namespace
} // namespace wine
