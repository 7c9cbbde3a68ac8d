// Names on the console. A file name may hold any byte but "/" and NUL, and
// its control characters would drive the terminal (clear the screen, set the
// window title, turn the text red), the C1 ones too on a terminal that takes
// 8-bit controls, and its reordering marks would show it as another name;
// wherever a name is shown, each such character shows as "?", while the
// names on disk and inside the enciphered file stay whole. And
// the prompt's line editor keeps the screen and the typed name in step:
// Backspace takes a whole UTF-8 character and the columns it took.
#include "RunSupport.h"

#include <string>
#include <tuple>
#include <vector>

namespace e2e {
namespace {

constexpr size_t kKeySize = 10001;

// Clears the screen, sets the window title, turns the text red; DEL; then the
// C1 controls: CSI as the UTF-8 of U+009B and as the byte 0x9B alone (no
// UTF-8), NEL as U+0085, and the byte 0x80 alone; then the marks that reorder
// what follows them ("a\u202Etxt.exe" reads as "aexe.txt"): U+202E, U+200E,
// U+200F, U+202A, U+2066 and U+2069, the ends of their ranges. The other
// characters stay as they are: "é" in UTF-8 and in Latin-1 (0xE9 alone),
// U+00A0, "日", and the neighbours of those ranges: U+200D (the joiner of
// emoji sequences), U+202F and U+2070.
const std::string kHostile =
    "\x1b[2J\x1b]0;TITLE\x07\x1b[31mX\x7f"
    "\xc2\x9b"
    "1m\x9b"
    "2J\xc2\x85\x80"
    "\xe2\x80\xae"
    "exe_txt\xe2\x80\x8e\xe2\x80\x8f\xe2\x80\xaa\xe2\x81\xa6\xe2\x81\xa9"
    "caf\xc3\xa9\xe9\xc2\xa0\xe6\x97\xa5\xe2\x80\x8d\xe2\x80\xaf\xe2\x81\xb0";
const std::string kShown =
    "?[2J?]0;TITLE??[31mX?"
    "?1m?2J??"
    "?exe_txt?????"
    "caf\xc3\xa9\xe9\xc2\xa0\xe6\x97\xa5\xe2\x80\x8d\xe2\x80\xaf\xe2\x81\xb0";

struct NameCase {
  const char *name;
  const char *program;
  // Writes the files beside the key; returns the argument.
  std::string (*prepare)(const Sandbox &sandbox, const std::string &key);
  std::string console; // with kShown for the name
};

void PrintTo(const NameCase &c, std::ostream *os) {
  *os << c.name;
}

const NameCase kNameCases[] = {
    {"EncryptingLine", kEncryptor,
     [](const Sandbox &sandbox, const std::string &) {
       sandbox.WriteFileOfSize(kHostile + ".TXT", 3000, 1);
       return kHostile + ".TXT";
     },
     Encrypting(kShown + ".TXT") + Progress({100})},
    {"DecryptingLine", kDecryptor,
     [](const Sandbox &sandbox, const std::string &key) {
       sandbox.WriteFile(kHostile + ".cpt", EncipheredForm(key, "R.TXT", SampleString(3000, 1)));
       return kHostile + ".cpt";
     },
     Decrypting(kShown + ".cpt") + Progress({100})},
    {"NoDataMessage", kEncryptor,
     [](const Sandbox &sandbox, const std::string &) {
       sandbox.WriteFile(kHostile + ".TXT", "");
       return kHostile + ".TXT";
     },
     kShown + ".TXT had no data.\nCommand prompt error"},
    {"NotFoundMessage", kEncryptor,
     [](const Sandbox &, const std::string &) { return kHostile + ".TXT"; },
     kShown + ".TXT was not found.\nCommand prompt error"},
    {"MisnamedMessage", kDecryptor,
     [](const Sandbox &sandbox, const std::string &) {
       sandbox.WriteFileOfSize(kHostile + ".TXT", 3000, 1);
       return kHostile + ".TXT";
     },
     kShown + ".TXT Is not encrypted or is misnamed.\nCommand prompt error"},
    // It announces a stored name of 200 bytes and holds 150: the run refuses it.
    {"RefusedMatch", kDecryptor,
     [](const Sandbox &sandbox, const std::string &key) {
       sandbox.WriteFile(kHostile + ".cpt",
                         EncipheredForm(key, std::string(200, 'n'), "").substr(0, 150));
       return kHostile + ".cpt";
     },
     Decrypting(kShown + ".cpt") + kShown + ".cpt Is not encrypted or is misnamed.\n"},
};

class ShownName : public testing::TestWithParam<std::tuple<NameCase, Mode>> {};

TEST_P(ShownName, ShowsControlCharactersAsQuestionMarks) {
  const auto &[c, mode] = GetParam();
  Sandbox sandbox;
  const std::string key = sandbox.WriteFileOfSize(kKeyName, kKeySize, 7);
  const std::string argument = c.prepare(sandbox, key);
  const Tree before = Snapshot(sandbox);
  RunResult result = sandbox.Run(c.program, {argument}, RunOptions(mode));
  EXPECT_TRUE(ConsoleShows(result, mode, c.console));
  // The names on disk are whole: the output's, and the one stored inside it.
  Tree after = Snapshot(sandbox);
  for (const auto &[name, bytes] : before)
    after.erase(name);
  for (const auto &[name, bytes] : after) {
    EXPECT_TRUE(name == kHostile + ".cpt" || name == "$R.TXT") << Printable(name);
    if (name == kHostile + ".cpt") {
      EXPECT_TRUE(
          SameBytes(bytes, EncipheredForm(key, kHostile + ".TXT", sandbox.ReadFile(argument))))
          << Printable(name);
    }
  }
}

INSTANTIATE_TEST_SUITE_P(OnConsole, ShownName,
                         testing::Combine(testing::ValuesIn(kNameCases), EveryMode()),
                         CaseInModeName());

// The prompt's request line names the taken output name, and the empty-key
// message the key file's path, here below a directory of the hostile name.
class ShownNameAtPrompt : public testing::TestWithParam<Mode> {};

TEST_P(ShownNameAtPrompt, ShowsControlCharactersAsQuestionMarks) {
  const Mode mode = GetParam();
  Sandbox sandbox;
  const std::string key = sandbox.WriteFileOfSize(kKeyName, kKeySize, 7);
  const std::string plain = sandbox.WriteFileOfSize(kHostile + ".TXT", 3000, 1);
  sandbox.WriteFileOfSize(kHostile + ".cpt", 300, 2);
  const std::string prompt = PromptFor(kShown + ".cpt");
  std::vector<Action> script;
  if (mode == Mode::NoTerminal)
    script = {WaitFor(prompt), Send("NEW.cpt\n")};
  else
    script = {WaitFor(OnScreen(prompt)), WaitForRawInput(), Send("NEW.cpt\r")};
  RunResult result = sandbox.Run(kEncryptor, {kHostile + ".TXT"}, RunOptions(mode, script));
  const std::string typed = mode == Mode::NoTerminal ? "" : "NEW.cpt\n";
  EXPECT_TRUE(
      ConsoleShows(result, mode, prompt + typed + Encrypting(kShown + ".TXT") + Progress({100})));
  EXPECT_TRUE(SameBytes(sandbox.ReadFile("NEW.cpt"), EncipheredForm(key, kHostile + ".TXT", plain)))
      << "NEW.cpt";
}

TEST_P(ShownNameAtPrompt, ShowsTheEmptyKeyPathWithQuestionMarks) {
  const Mode mode = GetParam();
  Sandbox sandbox;
  sandbox.MakeDirectory(kHostile);
  sandbox.WriteFile(kHostile + "/" + kKeyName, "");
  sandbox.WriteFileOfSize(kHostile + "/R.TXT", 3000, 1);
  RunResult result = sandbox.Run(kEncryptor, {"R.TXT"}, RunOptions(mode).In(kHostile));
  EXPECT_TRUE(ConsoleShows(result, mode,
                           InSandbox(sandbox, "%D/" + kShown + "/kestrix.exe is empty.\n"), 1));
}

INSTANTIATE_TEST_SUITE_P(OnConsole, ShownNameAtPrompt, EveryMode(),
                         [](const auto &p) { return ModeName(p.param); });

// Backspace after a character of several bytes takes all of them, and blanks
// as many columns as it took: two for a wide character or an emoji, none for
// a combining mark. The name created is the one the screen shows.
struct EditCase {
  const char *name;
  std::string keys;   // as the terminal sends them, Enter last
  std::string echoed; // what the line editor shows for them
  const char *outputName;
};

void PrintTo(const EditCase &c, std::ostream *os) {
  *os << c.name;
}

const EditCase kEditCases[] = {
    {"TwoByteCharacter", "x\xc3\xa9\x7f\r", "x\xc3\xa9\b \b\n", "x"},
    {"ThreeByteCharacterThenMore",
     "a\xe2\x82\xac\x7f"
     "b\r",
     "a\xe2\x82\xac\b \bb\n", "ab"},
    {"FourByteEmojiAlone", "\xf0\x9f\x94\x91\x7fk\r", "\xf0\x9f\x94\x91\b\b  \b\bk\n", "k"},
    {"WideCharacterThenMore", "a\xe6\x97\xa5\x7fZ.cpt\r", "a\xe6\x97\xa5\b\b  \b\bZ.cpt\n",
     "aZ.cpt"},
    {"FullwidthLetterThenEsc",
     "\xef\xbc\xa1"
     "b\x1b"
     "c\r",
     "\xef\xbc\xa1"
     "b\b \b\b\b  \b\bc\n",
     "c"},
    {"CombiningMarkThenItsBase",
     "xe\xcc\x81\x7f\x7f"
     "y\r",
     "xe\xcc\x81\b \by\n", "xy"},
};

class BackspaceAtPrompt : public testing::TestWithParam<EditCase> {};

TEST_P(BackspaceAtPrompt, DeletesTheLastWholeCharacter) {
  const EditCase &c = GetParam();
  Sandbox sandbox;
  const auto [key, plain, prompt] = PlaceReportWithOutputTaken(sandbox, 3000);
  Tree expected = Snapshot(sandbox);
  RunResult result = sandbox.Run(
      kEncryptor, {"REPORT.TXT"},
      RunOptions(Mode::Terminal, {WaitFor(OnScreen(prompt)), WaitForRawInput(), Send(c.keys)}));
  EXPECT_TRUE(ConsoleShows(result, Mode::Terminal,
                           prompt + c.echoed + Encrypting("REPORT.TXT") + Progress({100})));
  expected[c.outputName] = EncipheredForm(key, "REPORT.TXT", plain);
  EXPECT_TRUE(DirectoryHolds(sandbox, expected));
}

INSTANTIATE_TEST_SUITE_P(Utf8, BackspaceAtPrompt, testing::ValuesIn(kEditCases),
                         [](const auto &p) { return std::string(p.param.name); });

} // namespace
} // namespace e2e
