// A plain file larger than 4 GiB, whose size and counts do not fit 32 bits.
// It is a sparse file, and its enciphered form goes to standard output, here
// a FIFO whose reader counts every byte, so that the disk is spared. The
// progress line depends on the size alone; the first block must be what a
// small file of the same name and zero bytes enciphers to.
//
// It reads 4 GiB: one run, and nothing else that large.
#include "RunSupport.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>

namespace e2e {
namespace {

// 2^32 + 3000: the last read holds 5296 bytes, so one more empty pass follows.
constexpr uint64_t kHugeSize = (uint64_t{1} << 32) + 3000;

const std::string kPrompt = PromptFor("HUGE.cpt");

TEST(FaultLargeFile, EnciphersPastFourGiBToStandardOutput) {
  Sandbox sandbox;
  PlacedFiles placed(sandbox);
  placed.Write("kestrix.exe", StandardKey());
  const std::string firstBlock =
      EncipheredForm(StandardKey(), "HUGE.TXT", std::string(kBlockSize, '\0'));
  // Takes the default output name, so that the prompt offers standard output.
  placed.Write("HUGE.cpt", firstBlock);
  SetFileSize(sandbox, "HUGE.TXT", kHugeSize);
  CountingReader reader(sandbox, "output.fifo", firstBlock.size());

  RunResult result = sandbox.Run(
      kEncryptor, {"HUGE.TXT"},
      RunOptions(Mode::Terminal, {WaitFor(OnScreen(kPrompt)), WaitForRawInput(), Send("\r")})
          .StdoutTo("output.fifo")
          .Timeout(100));
  // Not ExitedWith: its message would hold the whole screen, a line per block.
  ASSERT_TRUE(result.exited && result.exitStatus == 0)
      << DescribeEnd(result) << "; the screen ends \""
      << Printable(result.screen.substr(result.screen.size() -
                                        std::min<size_t>(result.screen.size(), 200)))
      << "\"";
  const std::string head = OnScreen(kPrompt + "\n" + "\nEncrypting HUGE.TXT\n");
  EXPECT_TRUE(SameBytes(result.screen.substr(0, head.size()), head));
  EXPECT_TRUE(SameProgress(std::string_view(result.screen).substr(head.size()),
                           EncryptorProgress(kHugeSize, 8)));
  EXPECT_EQ(reader.Count(), 1 + 8 + kHugeSize) << "bytes written to standard output";
  EXPECT_TRUE(SameBytes(reader.Head(), firstBlock)) << "the first block";
  EXPECT_EQ(std::filesystem::file_size(sandbox.PathOf("HUGE.TXT")), kHugeSize);
  EXPECT_TRUE(DirectoryHoldsNames(sandbox, {"HUGE.TXT", "HUGE.cpt", "kestrix.exe", "output.fifo"}));
  EXPECT_TRUE(placed.Unchanged());
}

// The decryptor past 4 GiB, where a 32-bit build's sizes would overflow.
// Under a key of zero bytes every delta is zero, so the enciphered form is
// the plain form and a sparse .cpt stands for it; the restored file is
// written whole, though, 4 GiB on disk, so only a 32-bit build runs it.
TEST(FaultLargeFile, DeciphersPastFourGiBOnA32BitBuild) {
  if (sizeof(size_t) > 4)
    GTEST_SKIP()
        << "a 64-bit build's sizes are 64 bits; the 4 GiB this writes are spent only where "
           "they are 32";
  Sandbox sandbox;
  sandbox.WriteFile("kestrix.exe", std::string(1000, '\0'));
  sandbox.WriteFile("HUGE.cpt", std::string(1, '\x08') + "HUGE.TXT"); // the name header
  const uint64_t encipheredSize = 9 + kHugeSize;
  SetFileSize(sandbox, "HUGE.cpt", encipheredSize);

  RunResult result = sandbox.Run(kDecryptor, {"HUGE.cpt"}, RunOptions(Mode::Terminal).Timeout(100));
  ASSERT_TRUE(result.exited && result.exitStatus == 0) << DescribeEnd(result);
  const std::string head = OnScreen("\nDecrypting HUGE.cpt\n");
  EXPECT_TRUE(SameBytes(result.screen.substr(0, head.size()), head));
  EXPECT_TRUE(SameProgress(std::string_view(result.screen).substr(head.size()),
                           DecryptorProgress(encipheredSize)));
  const std::string restored = sandbox.PathOf("$HUGE.TXT");
  EXPECT_EQ(std::filesystem::file_size(restored), kHugeSize);
  // Its last bytes, past 4 GiB: zero, as every byte before them.
  std::ifstream file(restored, std::ios::binary);
  file.seekg(static_cast<std::streamoff>(kHugeSize - 4096));
  std::string tail(4096, 'x');
  file.read(tail.data(), 4096);
  EXPECT_EQ(tail, std::string(4096, '\0'));
  std::filesystem::remove(restored);
}

} // namespace
} // namespace e2e
