// Input and output move in transfers of many blocks, the key file in
// transfers of its own, while the programs still work block by block: every
// output, and the progress line of every block, is what a block at a time
// gives, around the short-block limit, the block, one transfer and two, for
// key files kept whole and read on every pass.
#include "RunSupport.h"

#include <string>
#include <vector>

namespace e2e {
namespace {

const std::string kName = "F.TXT";
constexpr uint64_t kHeader = 1 + 5; // the name header of F.TXT

// Plain sizes at each turn of the loops, with the name header's shift: the
// encryptor's first block counts the header, the decryptor's whole file does.
const std::vector<uint64_t> kPlainSizes = {
    kShortBlockLimit - kHeader - 1,
    kShortBlockLimit - kHeader,
    kBlockSize - 1,
    kBlockSize,
    kBlockSize + 1,
    kTransferSize - kHeader - 1,
    kTransferSize - kHeader,
    kTransferSize - 1,
    kTransferSize,
    kTransferSize + 1,
    kTransferSize + kShortBlockLimit - kHeader - 1,
    kTransferSize + kShortBlockLimit - kHeader,
    kTransferSize + kBlockSize,
    2 * kTransferSize - kHeader,
    2 * kTransferSize,
    2 * kTransferSize + 1,
};

struct KeyCase {
  const char *name;
  size_t size;
};

void PrintTo(const KeyCase &c, std::ostream *os) {
  *os << c.name;
}

// From a key that wraps in every block to one read in several transfers that
// never wraps within the largest file.
const KeyCase kKeyCases[] = {
    {"OneByte", 1},
    {"HundredBytes", 100},
    {"ProgramSized300KiB", 300 * 1024},
    {"Kept600KiB", 600 * 1024},
    {"ReadInTransfers3MiB", 3 * 1024 * 1024 + 17},
};

class TransferBoundaries : public testing::TestWithParam<KeyCase> {};

TEST_P(TransferBoundaries, GiveTheBytesAndProgressOfABlockAtATime) {
  Sandbox sandbox;
  const std::string key = sandbox.WriteFileOfSize(kKeyName, GetParam().size, 11);
  for (uint64_t size : kPlainSizes) {
    SCOPED_TRACE("plain file of " + std::to_string(size) + " bytes");
    const std::string plain =
        sandbox.WriteFileOfSize(kName, static_cast<size_t>(size), static_cast<unsigned>(size));
    RunResult enciphering = sandbox.Run(kEncryptor, {kName});
    EXPECT_TRUE(ConsoleShows(enciphering, Mode::Terminal,
                             Encrypting(kName) + EncryptorProgress(size, kName.size())));
    const std::string enciphered = EncipheredForm(key, kName, plain);
    EXPECT_TRUE(SameBytes(sandbox.ReadFile("F.cpt"), enciphered));
    Remove(sandbox, kName);
    RunResult restoring = sandbox.Run(kDecryptor, {"F.cpt"});
    EXPECT_TRUE(ConsoleShows(restoring, Mode::Terminal,
                             Decrypting("F.cpt") + DecryptorProgress(enciphered.size())));
    EXPECT_TRUE(SameBytes(sandbox.ReadFile("$" + kName), plain));
    Remove(sandbox, "F.cpt");
    Remove(sandbox, "$" + kName);
  }
}

INSTANTIATE_TEST_SUITE_P(Keys, TransferBoundaries, testing::ValuesIn(kKeyCases),
                         [](const auto &p) { return std::string(p.param.name); });

} // namespace
} // namespace e2e
