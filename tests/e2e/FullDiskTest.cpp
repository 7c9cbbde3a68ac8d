// How the runs end on a full disk, made by a file-size limit for the program
// (an output is never a device such as /dev/full): a block that is stored only
// in part ends the run with report 101, with nothing new under the output's
// name (the part written goes with the run's own file), and the plain files,
// the key file and any file the output would replace as they were. (The key
// file's failures, before any output exists, are KeyFileFault's.)
#include "RunSupport.h"

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace e2e {
namespace {

void OldOutput(const Sandbox &sandbox) {
  sandbox.WriteFileOfSize("REPORT.cpt", 300, 2);
}
void EncipheredInput(const Sandbox &sandbox) {
  sandbox.WriteFile("REPORT.cpt", EncipheredForm(sandbox.ReadFile(kKeyName), "REPORT.TXT",
                                                 sandbox.ReadFile("REPORT.TXT")));
}

struct FullDiskCase {
  const char *name;
  const char *program;
  size_t plainSize; // of REPORT.TXT: 30,000 bytes are two full blocks, 45,000 three
  std::vector<void (*)(const Sandbox &)> prepare; // in this order
  std::string argument;
  std::optional<std::string> typed; // the answer at the prompt
  unsigned long fileSizeLimit;
  Mode mode;
  std::string console; // before the report; "%D" is the current directory
};

void PrintTo(const FullDiskCase &c, std::ostream *os) {
  *os << c.name;
}

const std::string kPrompt = PromptFor("REPORT.cpt");
const std::string kEncrypting = Encrypting("REPORT.TXT");
const std::string kDecrypting = Decrypting("REPORT.cpt");
constexpr Mode kTerminal = Mode::Terminal;
// The report alone on standard output, the console on the screen.
constexpr Mode kPiped = Mode::TerminalStdoutPiped;

// The first passes of a progress line.
std::string FirstPasses(const std::string &progress, size_t passes) {
  size_t end = 0;
  for (size_t pass = 0; pass <= passes && end != std::string::npos; ++pass)
    end = progress.find('\r', end + (pass == 0 ? 0 : 1));
  return progress.substr(0, end);
}

// Two transfers and a block: a limit of a million bytes falls in the second.
constexpr size_t kLongPlain = 2 * kTransferSize + kBlockSize;
const std::string kLongEncryptor = EncryptorProgress(kLongPlain, 10);
const std::string kLongDecryptor = DecryptorProgress(1 + 10 + kLongPlain);

// The encryptor shows the progress of every block of a transfer before it
// writes the transfer, so it may be up to a transfer ahead of the block that
// filled the disk; the decryptor shows each block's after its write, up to
// the last block stored whole. A limit of 15,011 bytes is the first block and
// REPORT.TXT's name header; 14,989 the first block of plain bytes less the
// header the decryptor does not write.
const FullDiskCase kFullDiskCases[] = {
    {"EncryptorFileSizeLimitWithinSecondBlock",
     kEncryptor,
     30000,
     {},
     "REPORT.TXT",
     {},
     20000,
     kTerminal,
     kEncrypting + Progress({50, 100, 100})},
    {"EncryptorFileSizeLimitAtEndOfFirstBlock",
     kEncryptor,
     30000,
     {},
     "REPORT.TXT",
     {},
     15011,
     kTerminal,
     kEncrypting + Progress({50, 100, 100})},
    {"EncryptorFileSizeLimitZero",
     kEncryptor,
     30000,
     {},
     "REPORT.TXT",
     {},
     0,
     kTerminal,
     kEncrypting + Progress({50, 100, 100})},
    // The file the run would have replaced stays as it was.
    {"EncryptorFileSizeLimitOverReplacedOutput",
     kEncryptor,
     30000,
     {OldOutput},
     "REPORT.TXT",
     "REPORT.TXT",
     20000,
     kTerminal,
     kPrompt + "REPORT.TXT\n" + kEncrypting + Progress({50, 100, 100})},
    // The limit in the second transfer, in its 67th block (of plain bytes
    // 990,000 to 1,005,000).
    {"EncryptorFileSizeLimitInSecondTransfer",
     kEncryptor,
     kLongPlain,
     {},
     "REPORT.TXT",
     {},
     1000000,
     kTerminal,
     kEncrypting + FirstPasses(kLongEncryptor, 2 * kTransferBlocks)},
    {"DecryptorFileSizeLimitInSecondTransfer",
     kDecryptor,
     kLongPlain,
     {EncipheredInput},
     "REPORT.cpt",
     {},
     1000000,
     kTerminal,
     kDecrypting + FirstPasses(kLongDecryptor, 66)},
    {"DecryptorFileSizeLimitWithinFirstBlock",
     kDecryptor,
     30000,
     {EncipheredInput},
     "REPORT.cpt",
     {},
     10000,
     kTerminal,
     kDecrypting},
    {"DecryptorFileSizeLimitAtEndOfFirstBlock",
     kDecryptor,
     30000,
     {EncipheredInput},
     "REPORT.cpt",
     {},
     14989,
     kTerminal,
     kDecrypting + Progress({50})},
    // Three blocks, with the report apart from the console.
    {"PipedEncryptorFileSizeLimitZero",
     kEncryptor,
     45000,
     {},
     "REPORT.TXT",
     {},
     0,
     kPiped,
     kEncrypting + Progress({33, 67, 100, 100})},
    {"PipedEncryptorFileSizeLimitWithinSecondBlock",
     kEncryptor,
     45000,
     {},
     "REPORT.TXT",
     {},
     20000,
     kPiped,
     kEncrypting + Progress({33, 67, 100, 100})},
    {"PipedDecryptorFileSizeLimitZero",
     kDecryptor,
     45000,
     {EncipheredInput},
     "REPORT.cpt",
     {},
     0,
     kPiped,
     kDecrypting},
    {"PipedDecryptorFileSizeLimitWithinSecondBlock",
     kDecryptor,
     45000,
     {EncipheredInput},
     "REPORT.cpt",
     {},
     20000,
     kPiped,
     kDecrypting + Progress({33})},
};

class FullDisk : public testing::TestWithParam<FullDiskCase> {};

TEST_P(FullDisk, ReportsError101AndLeavesEveryOtherFileAsItWas) {
  const FullDiskCase &c = GetParam();
  Sandbox sandbox;
  sandbox.WriteFileOfSize(kKeyName, 10001, 7);
  sandbox.WriteFileOfSize("REPORT.TXT", c.plainSize, 1);
  for (auto prepare : c.prepare)
    prepare(sandbox);
  const Tree expected = Snapshot(sandbox);

  RunOptions options(c.mode);
  if (c.typed)
    options.script = {WaitFor(OnScreen(kPrompt)), WaitForRawInput(), Send(*c.typed + "\r")};
  options.FileSizeLimit(c.fileSizeLimit);
  RunResult result = sandbox.Run(c.program, {c.argument}, options);
  EXPECT_TRUE(ShowsRunError(result, c.mode, InSandbox(sandbox, c.console), 101));
  EXPECT_TRUE(DirectoryHolds(sandbox, expected));
}

INSTANTIATE_TEST_SUITE_P(Fault, FullDisk, testing::ValuesIn(kFullDiskCases),
                         [](const auto &p) { return std::string(p.param.name); });

} // namespace
} // namespace e2e
