// Ctrl-C in the middle of a long file, for the Windows programs under wine:
// the control handler ends the run with status 255 after "^C", and nothing of
// the output under way stays, so that only the files that were there stay:
// a file the output would replace is kept whole, and another program that
// waits to open the output (without delete sharing) finds nothing to hold.
#include "RunSupport.h"
#include "WineRun.h"

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <regex>
#include <thread>

namespace wine {
namespace {

using e2e::Send;
using e2e::WaitFor;

// Far more than a run gets through before the break reaches it: a sparse
// file, so that its zero bytes take no room on disk.
constexpr uint64_t kLongFileSize = uint64_t{8} << 30;

// Succeeds when the screen is the run's line, then one progress text (the
// last redraw) and the program's "^C". While no key read is on, wine's console
// may leave the terminal in its own line mode, and the terminal then shows the
// key as "^C" too, ahead of the program's.
testing::AssertionResult BrokenOffInTheMiddle(const RunResult &result, const std::string &line) {
  if (testing::AssertionResult ended = e2e::ExitedWith(result, 255); !ended)
    return ended;
  const std::string screen = RenderScreen(result.screen);
  const std::string head = ScreenOf(line);
  static const std::regex kTail("\n[0-9]{1,2}% done!(\\^C)?\\^C$");
  if (screen.compare(0, head.size(), head) != 0 ||
      !std::regex_match(screen.substr(head.size()), kTail)) {
    return testing::AssertionFailure()
           << "expected \"" << e2e::Printable(head) << "\", a progress text and \"^C\", got \""
           << e2e::Printable(screen) << "\"";
  }
  return testing::AssertionSuccess();
}

struct BreakCase {
  const char *name;
  const char *program;
};

void PrintTo(const BreakCase &c, std::ostream *os) {
  *os << c.name;
}

const BreakCase kBreakCases[] = {
    {"Encryptor", kEncryptor},
    {"Decryptor", kDecryptor},
};

class WineBreakInLongFile : public testing::TestWithParam<BreakCase> {};

TEST_P(WineBreakInLongFile, EndsWith255AndLeavesNoPartialOutput) {
  const BreakCase &c = GetParam();
  const bool encrypting = c.program == kEncryptor;
  Sandbox sandbox;
  const std::string key = e2e::SampleString(3000, 9);
  sandbox.WriteFile("kestrix.exe", key);
  // The decryptor's input: a real first block, which names the output, and
  // zero bytes after it.
  if (!encrypting) {
    sandbox.WriteFile("BIG.cpt",
                      e2e::EncipheredForm(key, "BIG.TXT", e2e::SampleString(e2e::kBlockSize, 6)));
  }
  const std::string input = encrypting ? "BIG.TXT" : "BIG.cpt";
  e2e::SetFileSize(sandbox, input, kLongFileSize);

  // The other program waits for the output from before the run to after it.
  // It runs beside the harness, its streams on /dev/null: while a wine
  // program that the harness runs is alive, the harness sees the program on
  // the terminal end only when that one ends too.
  const pid_t holder = StartBeside(sandbox, kFileHolder, {encrypting ? "BIG.cpt" : "$BIG.TXT"});
  ASSERT_TRUE(WaitForHolder(sandbox, holder)) << "the other program never started holding";
  RunResult result = RunWindows(sandbox, c.program, {input},
                                RunOptions(Mode::Terminal, {WaitFor("% done!"), Send("\x03")}));
  EXPECT_TRUE(BrokenOffInTheMiddle(result, encrypting ? e2e::Encrypting("BIG.TXT")
                                                      : e2e::Decrypting("BIG.cpt")));
  sandbox.WriteFile("stop", "");
  int status = 0;
  ASSERT_EQ(waitpid(holder, &status, 0), holder);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "the other program ended early";
  EXPECT_TRUE(e2e::DirectoryHoldsNames(sandbox, {"holding", "kestrix.exe", input, "stop"}));
  EXPECT_EQ(sandbox.ReadFile("kestrix.exe"), key);
  EXPECT_EQ(std::filesystem::file_size(sandbox.PathOf(input)), kLongFileSize);
}

INSTANTIATE_TEST_SUITE_P(Break, WineBreakInLongFile, testing::ValuesIn(kBreakCases),
                         [](const auto &p) { return std::string(p.param.name); });

// The answer at the prompt replaces the old BIG.cpt only once the new one is
// whole: the break before that leaves it as it was.
TEST(WineBreakInReplacedOutput, KeepsTheOldFileWhole) {
  Sandbox sandbox;
  const std::string key = e2e::SampleString(3000, 9);
  sandbox.WriteFile("kestrix.exe", key);
  e2e::SetFileSize(sandbox, "BIG.TXT", kLongFileSize);
  const std::string old = e2e::SampleString(300, 99);
  sandbox.WriteFile("BIG.cpt", old);
  RunResult result = RunWindows(
      sandbox, kEncryptor, {"BIG.TXT"},
      RunOptions(Mode::Terminal,
                 {WaitFor("Enter a new output file name."), e2e::WaitForRawInput(), Send("BIG.TXT"),
                  e2e::WaitForKeysRead(), Send("\r"), WaitFor("% done!"), Send("\x03")}));
  EXPECT_TRUE(e2e::ExitedWith(result, 255));
  EXPECT_TRUE(e2e::DirectoryHoldsNames(sandbox, {"BIG.TXT", "BIG.cpt", "kestrix.exe"}));
  EXPECT_EQ(sandbox.ReadFile("BIG.cpt"), old);
  EXPECT_EQ(sandbox.ReadFile("kestrix.exe"), key);
}

} // namespace
} // namespace wine
