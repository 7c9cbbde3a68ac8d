// Files made on one machine come back on every other: the enciphered files in
// the table below were made by the x86-64 build and are pinned by their
// SHA-256, so that a build for any processor (64- and 32-bit ARM, big-endian
// s390x, under qemu-user in CI) must encipher the same plain file under the
// same key file to the same bytes, and restore it. The keys and plain files
// are SampleString bytes, the same on every system, so that no large file is
// kept: the sizes take a key smaller than a block, a program-sized one, and
// one past 16 MiB whose weights are large enough for a key byte's product to
// pass 2^31 and turn negative; files of a short block, a block and one byte,
// and one whole transfer.
//
// A table made anew on x86-64 (for a change of the format itself, never to
// follow the programs): each failing case prints the digest made here, which
// sha256sum of the case's .cpt also gives.
#include "RunSupport.h"

#include <string>

#include "tests/support/Sha256.h"

namespace e2e {
namespace {

struct PinnedCase {
  const char *name;
  size_t keySize;
  size_t plainSize;
  const char *sha256; // of DATA.cpt, as the x86-64 build makes it
};

void PrintTo(const PinnedCase &c, std::ostream *os) {
  *os << c.name;
}

constexpr size_t kProgramSized = 300 * 1024;
constexpr size_t kSignedProducts = 17 * 1024 * 1024;

const PinnedCase kPinnedCases[] = {
    {"Key1_Short", 1, 5000, "0c2efc2cfad180ac8e39e384140ce359d4b9e0e9c3e13cebb718d350c7a7084f"},
    {"Key1_BlockAndOne", 1, 15001,
     "99b5f3deaa6a18a53304c8d1e29110a5f534ba7f78b1cfdc076f84f5a67daa4b"},
    {"Key1_Transfer", 1, kTransferSize,
     "5ce798e68a763528cc75c0410eb5528152cc31501f3da0803463ba89db4f74d2"},
    {"Key100_Short", 100, 5000, "2489329eeb73b75b60d048f5bc10fd0cac2da54b763c579590a43e3f5c3055a2"},
    {"Key100_BlockAndOne", 100, 15001,
     "72dd995043dae515bdd9f8e8a19958da82ca0c8f6f6f465163b2b77d591f6f0f"},
    {"Key100_Transfer", 100, kTransferSize,
     "372db1b174a6ab197985f67393eace7d8153f9a204e8ec34ba02d335bc661a3a"},
    {"ProgramSizedKey_Short", kProgramSized, 5000,
     "48dd0a435d401221fa5c0ce71b56873c973d2cf30655542b17a60ff649b402e5"},
    {"ProgramSizedKey_BlockAndOne", kProgramSized, 15001,
     "2909b98e315e798ef54b61a2639c019a39e84bc70f3d9d045a737cbdc20a3a27"},
    {"ProgramSizedKey_Transfer", kProgramSized, kTransferSize,
     "c2bb445a79b23eb3c241c2241079b569b41f86e804cffed8cd4c1ef2e715d44c"},
    {"SignedProductKey_Short", kSignedProducts, 5000,
     "67b555d43842e4d542529da27389fc736aaeb4202c0409aee07cb87731977ca0"},
    {"SignedProductKey_BlockAndOne", kSignedProducts, 15001,
     "051b1c5fb5355d3ac8864e49e534c18c252fcb040cbf049ae04142ef2b54ec74"},
    {"SignedProductKey_Transfer", kSignedProducts, kTransferSize,
     "ee1989378bd99bc068f793687ee43d81f8d1c46cedce8c6053efb86f5eaae29a"},
};

class PinnedFiles : public testing::TestWithParam<PinnedCase> {};

TEST_P(PinnedFiles, AreMadeAndRestoredByteForByte) {
  const PinnedCase &c = GetParam();
  Sandbox sandbox;
  const std::string key = SampleString(c.keySize, 29);
  sandbox.WriteFile(kKeyName, key);
  const std::string plain = sandbox.WriteFileOfSize("DATA.TXT", c.plainSize, 31);
  ASSERT_TRUE(ExitedWith(sandbox.Run(kEncryptor, {"DATA.TXT"}, RunOptions(Mode::NoTerminal)), 0));
  const std::string enciphered = sandbox.ReadFile("DATA.cpt");
  EXPECT_EQ(support::Sha256Hex(enciphered), c.sha256)
      << "DATA.cpt is not the file the x86-64 build makes";
  // The table itself is held to the format.
  EXPECT_TRUE(SameBytes(enciphered, EncipheredForm(key, "DATA.TXT", plain)));
  Remove(sandbox, "DATA.TXT");
  ASSERT_TRUE(ExitedWith(sandbox.Run(kDecryptor, {"DATA.cpt"}, RunOptions(Mode::NoTerminal)), 0));
  EXPECT_TRUE(SameBytes(sandbox.ReadFile("$DATA.TXT"), plain));
}

INSTANTIATE_TEST_SUITE_P(Interchange, PinnedFiles, testing::ValuesIn(kPinnedCases),
                         [](const auto &p) { return std::string(p.param.name); });

} // namespace
} // namespace e2e
