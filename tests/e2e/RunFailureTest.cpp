// How the runs end on a full disk: error 101, with nothing new under the
// output's name (the part written goes with the run's own file), and the
// plain files, the key file and any file the output would replace as they
// were. (The key file's failures, before any output exists, are KeyFileFault's.)
#include "RunSupport.h"

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace e2e {
namespace {

// Every case starts from the key file and REPORT.TXT of 30,000 bytes: two
// full blocks.
const size_t kPlainSize = 30000;

void OldOutput(const Sandbox &sandbox) {
  sandbox.WriteFileOfSize("REPORT.cpt", 300, 2);
}
void EncipheredInput(const Sandbox &sandbox) {
  sandbox.WriteFile("REPORT.cpt", EncipheredForm(sandbox.ReadFile(kKeyName), "REPORT.TXT",
                                                 sandbox.ReadFile("REPORT.TXT")));
}

struct FailureCase {
  const char *name;
  const char *program;
  std::vector<void (*)(const Sandbox &)> prepare; // in this order
  std::string argument;
  std::optional<std::string> typed; // the answer at the prompt
  std::optional<unsigned long> fileSizeLimit;
  std::string console; // before the report; "%D" is the current directory
  int status;          // the report's number
};

void PrintTo(const FailureCase &c, std::ostream *os) {
  *os << c.name;
}

const std::string kPrompt = PromptFor("REPORT.cpt");

const FailureCase kFailureCases[] = {
    // The encryptor shows the progress before it writes the block, the
    // decryptor after.
    {"EncryptorFileSizeLimitWithinSecondBlock",
     kEncryptor,
     {},
     "REPORT.TXT",
     {},
     20000,
     Encrypting("REPORT.TXT") + Progress({50, 100}),
     101},
    {"EncryptorFileSizeLimitAtEndOfFirstBlock",
     kEncryptor,
     {},
     "REPORT.TXT",
     {},
     15011,
     Encrypting("REPORT.TXT") + Progress({50, 100}),
     101},
    {"EncryptorFileSizeLimitZero",
     kEncryptor,
     {},
     "REPORT.TXT",
     {},
     0,
     Encrypting("REPORT.TXT") + Progress({50}),
     101},
    // The file the run would have replaced stays as it was.
    {"EncryptorFileSizeLimitOverReplacedOutput",
     kEncryptor,
     {OldOutput},
     "REPORT.TXT",
     "REPORT.TXT",
     20000,
     kPrompt + "REPORT.TXT\n" + Encrypting("REPORT.TXT") + Progress({50, 100}),
     101},
    {"DecryptorFileSizeLimitWithinFirstBlock",
     kDecryptor,
     {EncipheredInput},
     "REPORT.cpt",
     {},
     10000,
     Decrypting("REPORT.cpt"),
     101},
    {"DecryptorFileSizeLimitAtEndOfFirstBlock",
     kDecryptor,
     {EncipheredInput},
     "REPORT.cpt",
     {},
     14989,
     Decrypting("REPORT.cpt") + Progress({50}),
     101},
};

class RunFailure : public testing::TestWithParam<FailureCase> {};

TEST_P(RunFailure, EndsAndLeavesEveryOtherFileAsItWas) {
  const FailureCase &c = GetParam();
  Sandbox sandbox;
  sandbox.WriteFileOfSize(kKeyName, 10001, 7);
  sandbox.WriteFileOfSize("REPORT.TXT", kPlainSize, 1);
  for (auto prepare : c.prepare) {
    prepare(sandbox);
  }
  Tree expected = Snapshot(sandbox);

  RunOptions options(Mode::Terminal);
  if (c.typed) {
    options.script = {WaitFor(OnScreen(kPrompt)), WaitForRawInput(), Send(*c.typed + "\r")};
  }
  if (c.fileSizeLimit) {
    options.FileSizeLimit(*c.fileSizeLimit);
  }
  RunResult result = sandbox.Run(c.program, {c.argument}, options);
  EXPECT_TRUE(ShowsRunError(result, Mode::Terminal, InSandbox(sandbox, c.console), c.status));
  EXPECT_TRUE(DirectoryHolds(sandbox, expected));
}

INSTANTIATE_TEST_SUITE_P(FullDisk, RunFailure, testing::ValuesIn(kFailureCases),
                         [](const auto &p) { return std::string(p.param.name); });

} // namespace
} // namespace e2e
