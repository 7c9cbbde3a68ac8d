// An existing output that another program holds open, sharing reading and
// writing but not deletion (as a scanner may), cannot be replaced: the
// prompt asks again, and a restore refuses that match alone and goes on. The
// held file stays whole.
#include "WineRun.h"

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <thread>

namespace wine {
namespace {

using e2e::Send;
using e2e::WaitFor;

// The file holder beside the harness, once it holds the named file.
class Holder {
public:
  Holder(const Sandbox &sandbox, const std::string &name) : sandbox_(sandbox) {
    pid_ = StartBeside(sandbox, kFileHolder, {name});
    EXPECT_TRUE(WaitForHolder(sandbox, pid_)) << "the file holder never started holding";
  }
  ~Holder() {
    sandbox_.WriteFile("stop", "");
    int status = 0;
    waitpid(pid_, &status, 0);
  }
  Holder(const Holder &) = delete;
  Holder &operator=(const Holder &) = delete;

private:
  const Sandbox &sandbox_;
  pid_t pid_;
};

TEST(WineHeldOutput, PromptAsksAgain) {
  Sandbox sandbox;
  const std::string key = e2e::SampleString(2000, 7);
  sandbox.WriteFile("kestrix.exe", key);
  const std::string plain = sandbox.WriteFileOfSize("REPORT.TXT", 600, 8);
  sandbox.WriteFile("REPORT.cpt", "taken");
  Holder holder(sandbox, "REPORT.cpt");
  ASSERT_TRUE(sandbox.Exists("holding"));
  const std::string prompt = e2e::PromptFor("REPORT.cpt");
  RunResult result = RunWindows(
      sandbox, kEncryptor, {"REPORT.TXT"},
      RunOptions(Mode::NoTerminal, {WaitFor("Enter a new output file name."), Send("REPORT.TXT\n"),
                                    WaitFor("Try again."), Send("NEW.cpt\n")}));
  EXPECT_TRUE(
      WineShows(result, Mode::NoTerminal, prompt + e2e::kTryAgain + e2e::Encrypting("REPORT.TXT")));
  EXPECT_EQ(sandbox.ReadFile("REPORT.cpt"), "taken");
  EXPECT_TRUE(
      e2e::SameBytes(sandbox.ReadFile("NEW.cpt"), e2e::EncipheredForm(key, "REPORT.TXT", plain)));
}

TEST(WineHeldOutput, RestoreRefusesThatMatchAndGoesOn) {
  Sandbox sandbox;
  const std::string key = e2e::SampleString(2000, 7);
  sandbox.WriteFile("kestrix.exe", key);
  const std::string a = e2e::SampleString(3000, 1), b = e2e::SampleString(3000, 2);
  sandbox.WriteFile("A.cpt", e2e::EncipheredForm(key, "A.TXT", a));
  sandbox.WriteFile("B.cpt", e2e::EncipheredForm(key, "B.TXT", b));
  sandbox.WriteFile("$A.TXT", "held");
  Holder holder(sandbox, "$A.TXT");
  ASSERT_TRUE(sandbox.Exists("holding"));
  RunResult result = RunWindows(sandbox, kDecryptor, {"*.cpt"}, RunOptions(Mode::NoTerminal));
  EXPECT_TRUE(WineShows(result, Mode::NoTerminal,
                        e2e::Decrypting("A.cpt") +
                            "A.cpt was not restored: its output name cannot be replaced.\n" +
                            e2e::Decrypting("B.cpt")));
  EXPECT_EQ(sandbox.ReadFile("$A.TXT"), "held");
  EXPECT_TRUE(e2e::SameBytes(sandbox.ReadFile("$B.TXT"), b));
}

} // namespace
} // namespace wine
