// The files are the same on both systems: what the Windows build enciphers
// the Linux build deciphers, and the other way, byte for byte, under the same
// key file; and both builds encipher a file to the same bytes.
#include "WineRun.h"

namespace wine {
namespace {

struct Interchange : testing::Test {
  Sandbox sandbox;
  // A program file as the key, as in normal use: the Windows encryptor's.
  std::string key = e2e::ReadOutside(kEncryptor);
  void SetUp() override { sandbox.WriteFile("kestrix.exe", key); }
};

TEST_F(Interchange, WindowsEnciphersLinuxDeciphers) {
  const std::string plain = sandbox.WriteFileOfSize("REPORT.TXT", 40000, 11);
  EXPECT_TRUE(e2e::ExitedWith(RunWindows(sandbox, kEncryptor, {"REPORT.TXT"}), 0));
  EXPECT_TRUE(e2e::SameBytes(sandbox.ReadFile("REPORT.cpt"),
                             e2e::EncipheredForm(key, "REPORT.TXT", plain)));
  e2e::Remove(sandbox, "REPORT.TXT");
  EXPECT_TRUE(e2e::ExitedWith(sandbox.Run(kLinuxDecryptor, {"REPORT.cpt"}), 0));
  EXPECT_TRUE(e2e::SameBytes(sandbox.ReadFile("$REPORT.TXT"), plain));
}

TEST_F(Interchange, LinuxEnciphersWindowsDeciphers) {
  const std::string plain = sandbox.WriteFileOfSize("REPORT.TXT", 40000, 12);
  EXPECT_TRUE(e2e::ExitedWith(sandbox.Run(kLinuxEncryptor, {"REPORT.TXT"}), 0));
  e2e::Remove(sandbox, "REPORT.TXT");
  EXPECT_TRUE(e2e::ExitedWith(RunWindows(sandbox, kDecryptor, {"REPORT.cpt"}), 0));
  EXPECT_TRUE(e2e::SameBytes(sandbox.ReadFile("$REPORT.TXT"), plain));
}

TEST_F(Interchange, BothBuildsEncipherToTheSameBytes) {
  sandbox.MakeDirectory("linux");
  sandbox.MakeDirectory("windows");
  for (const char *directory : {"linux", "windows"}) {
    sandbox.WriteFile(std::string(directory) + "/kestrix.exe", key);
    sandbox.WriteFileOfSize(std::string(directory) + "/NOTES.TXT", 15013, 13);
  }
  EXPECT_TRUE(
      e2e::ExitedWith(sandbox.Run(kLinuxEncryptor, {"NOTES.TXT"}, RunOptions().In("linux")), 0));
  EXPECT_TRUE(e2e::ExitedWith(
      RunWindows(sandbox, kEncryptor, {"NOTES.TXT"}, RunOptions().In("windows")), 0));
  EXPECT_TRUE(
      e2e::SameBytes(sandbox.ReadFile("windows/NOTES.cpt"), sandbox.ReadFile("linux/NOTES.cpt")));
}

} // namespace
} // namespace wine
