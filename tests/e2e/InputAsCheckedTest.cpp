// What is read is what was checked: an input that is no regular file by the
// time it is opened is skipped before anything is created. And the key file
// is found from a current directory of any depth.
#include "RunSupport.h"

#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <climits>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

namespace e2e {
namespace {

// The encryptor's input replaced while the prompt waits, which gives any
// amount of time between the search and the open.
struct SwappedInputCase {
  const char *name;
  void (*swap)(const Sandbox &); // puts something other than a regular file under X.TXT
};

void PrintTo(const SwappedInputCase &c, std::ostream *os) {
  *os << c.name;
}

const SwappedInputCase kSwappedInputCases[] = {
    {"LinkToDevZero",
     [](const Sandbox &sandbox) {
       Remove(sandbox, "X.TXT");
       sandbox.MakeSymlink("/dev/zero", "X.TXT");
     }},
    {"Fifo",
     [](const Sandbox &sandbox) {
       Remove(sandbox, "X.TXT");
       MakeFifo(sandbox, "X.TXT");
     }},
};

class SwappedInput : public testing::TestWithParam<SwappedInputCase> {};

TEST_P(SwappedInput, SkipsTheMatchBeforeAnythingIsCreated) {
  Sandbox sandbox;
  PlacedFiles placed(sandbox);
  placed.Write("kestrix.exe", StandardKey());
  placed.Write("X.cpt", SampleString(300, 99));
  sandbox.WriteFile("X.TXT", SampleString(20000, 1));
  WhileStopped changer(sandbox, [&] { GetParam().swap(sandbox); });
  const std::string prompt = PromptFor("X.cpt");
  const Mode mode = Mode::TerminalStdoutPiped;
  RunResult result = sandbox.Run(kEncryptor, {"X.TXT"},
                                 RunOptions(mode, {WaitFor(OnScreen(prompt)), WaitForRawInput(),
                                                   SendSignal(SIGSTOP), Send("NEW.cpt\r")}));
  EXPECT_TRUE(changer.Changed()) << "the program was never seen stopped at the prompt";
  EXPECT_TRUE(ConsoleShows(result, mode, prompt + "NEW.cpt\n" + "X.TXT is not a regular file.\n"));
  EXPECT_TRUE(DirectoryHoldsNames(sandbox, {"X.TXT", "X.cpt", "kestrix.exe"}));
  EXPECT_TRUE(placed.Unchanged());
}

INSTANTIATE_TEST_SUITE_P(Inputs, SwappedInput, testing::ValuesIn(kSwappedInputCases),
                         [](const auto &p) { return std::string(p.param.name); });

// The decryptor has no prompt: its window between the validation and the open
// is short, and a loop that keeps swapping the input for a link to /dev/zero
// reaches into it now and then. Every run must end soon, and any output must
// be the whole plain file: never bytes read from the device.
TEST(SwappedInputLoop, DecryptorNeverReadsADevice) {
  Sandbox sandbox;
  sandbox.WriteFile("kestrix.exe", StandardKey());
  const std::string plain = SampleString(20000, 2);
  sandbox.WriteFile("REAL", EncipheredForm(StandardKey(), "X.TXT", plain));
  const std::string cpt = sandbox.PathOf("X.cpt");
  const std::string real = sandbox.PathOf("REAL"), realLink = sandbox.PathOf("real.tmp");
  const std::string zeroLink = sandbox.PathOf("zero.tmp");
  std::atomic<bool> stop{false};
  std::thread swapper([&] {
    while (!stop) {
      // A step fails now and then when the name it needs is taken or gone:
      // the next round puts it right.
      [[maybe_unused]] int status = link(real.c_str(), realLink.c_str());
      rename(realLink.c_str(), cpt.c_str());
      status = symlink("/dev/zero", zeroLink.c_str());
      rename(zeroLink.c_str(), cpt.c_str());
    }
  });
  for (int runs = 0; runs < 100; ++runs) {
    RunResult result = sandbox.Run(kDecryptor, {"X.cpt"}, RunOptions(Mode::NoTerminal));
    if (!ExitedWith(result, 0)) {
      ADD_FAILURE() << "run " << runs + 1 << ": " << ExitedWith(result, 0).message();
      break;
    }
    if (sandbox.Exists("$X.TXT")) {
      if (!FileHolds(sandbox, "$X.TXT", plain)) {
        ADD_FAILURE() << "run " << runs + 1 << ": "
                      << FileHolds(sandbox, "$X.TXT", plain).message();
        break;
      }
      Remove(sandbox, "$X.TXT");
    }
  }
  stop = true;
  swapper.join();
}

// ---------------------------------------------------------------------------
// A start directory deeper than the longest path the system opens: reached by
// a short path through a link, since no one can name it whole.

constexpr int kLevels = 12; // of 200-byte names, on each side of the link

std::string Levels(char letter) {
  std::string path;
  for (int i = 0; i < kLevels; ++i)
    path += (i == 0 ? "" : "/") + std::string(200, letter);
  return path;
}

class DeepDirectory : public testing::Test {
protected:
  void SetUp() override {
    std::string first;
    for (int i = 0; i < kLevels; ++i) {
      first += (i == 0 ? "" : "/") + std::string(200, 'a');
      sandbox_.MakeDirectory(first);
    }
    sandbox_.MakeSymlink(Levels('a'), "L");
    std::string second = "L";
    for (int i = 0; i < kLevels; ++i) {
      second += "/" + std::string(200, 'b');
      sandbox_.MakeDirectory(second);
    }
    start_ = second;
  }

  // What the sandbox cannot reach by whole paths is taken apart here.
  void TearDown() override {
    std::filesystem::path deepest = sandbox_.PathOf(start_);
    for (const auto &entry : std::filesystem::directory_iterator(deepest))
      std::filesystem::remove(entry.path());
    for (std::string level = start_; level != "L"; level = level.substr(0, level.rfind('/')))
      rmdir(sandbox_.PathOf(level).c_str());
  }

  std::string In(const std::string &name) const { return start_ + "/" + name; }

  Sandbox sandbox_;
  std::string start_;
};

TEST_F(DeepDirectory, BothProgramsFindTheKeyFile) {
  char real[PATH_MAX];
  ASSERT_EQ(realpath(sandbox_.PathOf(start_).c_str(), real), nullptr)
      << "the start directory is not deeper than the longest path";
  const std::string key = StandardKey();
  sandbox_.WriteFile(In("kestrix.exe"), key);
  const std::string plain = SampleString(20000, 3);
  sandbox_.WriteFile(In("R.TXT"), plain);
  RunResult enciphering =
      sandbox_.Run(kEncryptor, {"R.TXT"}, RunOptions(Mode::NoTerminal).In(start_));
  EXPECT_TRUE(ConsoleShows(enciphering, Mode::NoTerminal,
                           "\nEncrypting R.TXT\n" + EncryptorProgress(20000, 5)));
  EXPECT_EQ(sandbox_.ReadFile(In("R.cpt")), EncipheredForm(key, "R.TXT", plain));
  RunResult restoring =
      sandbox_.Run(kDecryptor, {"R.cpt"}, RunOptions(Mode::NoTerminal).In(start_));
  EXPECT_TRUE(
      ConsoleShows(restoring, Mode::NoTerminal, "\nDecrypting R.cpt\n" + DecryptorProgress(20006)));
  EXPECT_EQ(sandbox_.ReadFile(In("$R.TXT")), plain);
}

} // namespace
} // namespace e2e
