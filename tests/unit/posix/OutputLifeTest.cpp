// The output's life on Linux, through the seam: the file a prompt accepted is
// the only one a creation takes to replace, and a publication replaces the
// name only while it holds the file accepted at the creation.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "platform/File.h"
#include "platform/Output.h"
#include "platform/RunError.h"

namespace {

namespace fs = std::filesystem;

class PosixOutputLife : public testing::Test {
protected:
  void SetUp() override {
    char pattern[] = "/tmp/kestrix-life-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    root_ = pattern;
  }
  void TearDown() override { fs::remove_all(root_); }
  std::string In(const std::string &name) const { return (root_ / name).string(); }
  void Write(const std::string &name, const std::string &bytes) const {
    std::ofstream(root_ / name, std::ios::binary) << bytes;
  }
  std::string Read(const std::string &name) const {
    std::ifstream file(root_ / name, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
  }
  // Another file under the name: removed and made anew, as a program's
  // "save" does; the file system may give it the old one's inode number.
  void Swap(const std::string &name, const std::string &bytes) const {
    fs::remove(root_ / name);
    Write(name, bytes);
  }
  static void Publish(sys::Output &output, int expected) {
    EXPECT_EQ(sys::BlockWrite(output.file, "new", 3), 3u);
    EXPECT_EQ(sys::TryPublishOutput(output, sys::File{}), expected);
  }

  fs::path root_;
};

TEST_F(PosixOutputLife, CreationTakesOnlyTheFileThePromptAccepted) {
  Write("out.cpt", "old");
  sys::FileId accepted;
  ASSERT_EQ(sys::CreationTest(In("out.cpt"), accepted), 0);
  Swap("out.cpt", "theirs");
  sys::Output refused;
  EXPECT_EQ(
      sys::TryCreateOutput(In("out.cpt"), sys::Creation::Replace, sys::File{}, refused, accepted),
      sys::kErrorFileExists);
  EXPECT_EQ(Read("out.cpt"), "theirs");

  ASSERT_EQ(sys::CreationTest(In("out.cpt"), accepted), 0);
  sys::Output output;
  ASSERT_EQ(
      sys::TryCreateOutput(In("out.cpt"), sys::Creation::Replace, sys::File{}, output, accepted),
      0);
  Publish(output, 0);
  EXPECT_EQ(Read("out.cpt"), "new");
}

TEST_F(PosixOutputLife, PublicationReplacesOnlyTheAcceptedFile) {
  Write("out.cpt", "old");
  sys::Output swapped;
  ASSERT_EQ(sys::TryCreateOutput(In("out.cpt"), sys::Creation::Replace, sys::File{}, swapped), 0);
  Swap("out.cpt", "theirs");
  Publish(swapped, sys::kErrorFileExists);
  EXPECT_EQ(Read("out.cpt"), "theirs");

  // The accepted file written in place is still the one accepted.
  sys::Output changed;
  ASSERT_EQ(sys::TryCreateOutput(In("out.cpt"), sys::Creation::Replace, sys::File{}, changed), 0);
  Write("out.cpt", "changed in place");
  Publish(changed, 0);
  EXPECT_EQ(Read("out.cpt"), "new");
  EXPECT_EQ(std::distance(fs::directory_iterator(root_), fs::directory_iterator()), 1)
      << "no own file stays behind";
}

} // namespace
