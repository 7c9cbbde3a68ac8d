// The output-name prompt of the Windows encryptor under wine: typing with the
// editing keys, the keys that do nothing, the refusals, and Ctrl-C.
#include "WineRun.h"

namespace wine {
namespace {

using e2e::Send;
using e2e::WaitFor;

// Wine's console reads the keyboard in chunks and takes an escape sequence
// with what follows it in one chunk as one key: each key is sent once the
// console has read the one before.
const auto kApart = e2e::WaitForKeysRead();

struct PromptFixture {
  Sandbox sandbox;
  std::string key = e2e::SampleString(2000, 7);
  std::string plain;
  PromptFixture() {
    sandbox.WriteFile("kestrix.exe", key);
    plain = sandbox.WriteFileOfSize("REPORT.TXT", 600, 8);
    sandbox.WriteFile("REPORT.cpt", "taken");
  }
  RunResult Run(std::vector<e2e::Action> keys) {
    // Until wine's console has the terminal in raw mode, the terminal itself
    // echoes what is typed.
    std::vector<e2e::Action> script{WaitFor("Enter a new output file name."),
                                    e2e::WaitForRawInput()};
    for (e2e::Action &action : keys) {
      script.push_back(std::move(action));
      script.push_back(kApart);
    }
    return RunWindows(sandbox, kEncryptor, {"REPORT.TXT"}, RunOptions(Mode::Terminal, script));
  }
};

const std::string kPrompt = e2e::PromptFor("REPORT.cpt");

TEST(WinePrompt, EditsWithBackspaceAndEsc) {
  PromptFixture f;
  RunResult result = f.Run({Send("abc"), Send("\x7f"), Send("\x1b"), Send("NEW"), Send("\x7f"),
                            Send("W.cpt"), Send("\r")});
  EXPECT_TRUE(WineShows(result, Mode::Terminal,
                        kPrompt + "NEW.cpt\n" + e2e::Encrypting("REPORT.TXT") + "100% done!"));
  EXPECT_TRUE(e2e::SameBytes(f.sandbox.ReadFile("NEW.cpt"),
                             e2e::EncipheredForm(f.key, "REPORT.TXT", f.plain)));
  EXPECT_EQ(f.sandbox.ReadFile("REPORT.cpt"), "taken");
}

// Wine's console gives each UTF-16 unit a column of its own, and an emoji
// outside the BMP is two of them: Backspace must blank both, or the screen
// keeps half of it before the rest of the name. (A wide character of the BMP
// takes one column there, where a Windows console gives it two: wine cannot
// show that case.)
TEST(WinePrompt, BackspaceBlanksBothColumnsOfAnEmoji) {
  PromptFixture f;
  RunResult result =
      f.Run({Send("a"), Send("\xf0\x9f\x98\x80"), Send("\x7f"), Send("Z.cpt"), Send("\r")});
  EXPECT_TRUE(WineShows(result, Mode::Terminal,
                        kPrompt + "aZ.cpt\n" + e2e::Encrypting("REPORT.TXT") + "100% done!"));
  EXPECT_TRUE(e2e::SameBytes(f.sandbox.ReadFile("aZ.cpt"),
                             e2e::EncipheredForm(f.key, "REPORT.TXT", f.plain)));
}

TEST(WinePrompt, TabCtrlZFunctionAndArrowKeysDoNothing) {
  PromptFixture f;
  RunResult result = f.Run({Send("O"), Send("\t"), Send("\x1a"), Send("\x1bOP"), Send("\x1b[15~"),
                            Send("\x1b[A"), Send("\x1b[D"), Send("K.cpt"), Send("\r")});
  EXPECT_TRUE(WineShows(result, Mode::Terminal,
                        kPrompt + "OK.cpt\n" + e2e::Encrypting("REPORT.TXT") + "100% done!"));
  EXPECT_TRUE(f.sandbox.Exists("OK.cpt"));
}

// A name no file can have, and the key file under another spelling.
TEST(WinePrompt, RefusedNamesAskAgain) {
  PromptFixture f;
  RunResult result = f.Run({Send("a<b\r"), WaitFor("Try again."), Send(".\\KESTRIX.EXE\r"),
                            WaitFor("Try again."), Send("GOOD.cpt\r")});
  EXPECT_TRUE(WineShows(result, Mode::Terminal,
                        kPrompt + "a<b\n" + e2e::kTryAgain + ".\\KESTRIX.EXE\n" + e2e::kTryAgain +
                            "GOOD.cpt\n" + e2e::Encrypting("REPORT.TXT") + "100% done!"));
  EXPECT_TRUE(f.sandbox.Exists("GOOD.cpt"));
  EXPECT_EQ(f.sandbox.ReadFile("kestrix.exe"), f.key);
}

// The break comes through the control handler, ahead of any key still queued,
// so it is sent once the last typed key is on the screen (wine echoes each key
// in sequences of its own, so "ab" never shows as one text).
TEST(WinePrompt, CtrlCEndsWithStatus255) {
  PromptFixture f;
  RunResult result = f.Run({Send("ab"), WaitFor("b"), Send("\x03")});
  EXPECT_TRUE(WineShows(result, Mode::Terminal, kPrompt + "ab^C\n", 255));
  EXPECT_FALSE(f.sandbox.Exists("ab"));
}

} // namespace
} // namespace wine
