// The Windows file services on a real file system (under wine in CI): the
// directory search's case and order, the same-file test through other
// spellings, the creation test, long paths and the current directory's form.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "platform/DirSearch.h"
#include "platform/File.h"
#include "platform/Path.h"
#include "platform/RunError.h"

namespace {

namespace fs = std::filesystem;

class WindowsFiles : public testing::Test {
protected:
  void SetUp() override {
    std::random_device entropy;
    root_ = fs::temp_directory_path() / ("kestrix-files-" + std::to_string(entropy()));
    fs::create_directories(root_ / "dir");
  }
  void TearDown() override {
    std::error_code ignored;
    fs::remove_all(root_, ignored);
  }
  std::string In(const std::string &name) const { return root_.string() + "\\" + name; }
  void Write(const std::string &name, const std::string &bytes) const {
    std::ofstream(root_ / name, std::ios::binary) << bytes;
  }
  static std::vector<std::string> Found(const std::string &pattern) {
    std::vector<std::string> names;
    sys::DirSearch search;
    for (int status = sys::FindFirst(pattern, search); status == 0; status = sys::FindNext(search))
      names.push_back(search.found);
    return names;
  }

  fs::path root_;
};

TEST_F(WindowsFiles, SearchIgnoresCaseAndKeepsOrdinalOrder) {
  for (const char *name : {"b.txt", "A.TXT", "c.Txt", "d.dat"})
    Write(std::string("dir\\") + name, "x");
  fs::create_directory(root_ / "dir" / "e.txt"); // a directory is passed over
  const std::vector<std::string> expected{"A.TXT", "b.txt", "c.Txt"};
  EXPECT_EQ(Found(In("dir\\*.txt")), expected);
  EXPECT_EQ(Found(In("dir/*.TXT")), expected);
  EXPECT_EQ(Found(In("DIR\\?.tXt")), expected);
  EXPECT_EQ(Found(In("dir\\*")).size(), 4u) << "no \".\" or \"..\"";
  sys::DirSearch search;
  EXPECT_EQ(sys::FindFirst(In("dir\\*.none"), search), 18);
  EXPECT_NE(sys::FindFirst(In("missing\\*.txt"), search), 0);
}

TEST_F(WindowsFiles, SameFileThroughOtherSpellings) {
  Write("dir\\a.txt", "a");
  Write("dir\\b.txt", "b");
  EXPECT_TRUE(sys::SameFile(In("dir\\a.txt"), In("DIR/A.TXT")));
  EXPECT_TRUE(sys::SameFile(In("dir\\a.txt"), In("dir\\.\\..\\dir\\a.txt")));
  EXPECT_FALSE(sys::SameFile(In("dir\\a.txt"), In("dir\\b.txt")));
  EXPECT_FALSE(sys::SameFile(In("dir\\a.txt"), In("dir\\missing.txt")));
}

TEST_F(WindowsFiles, CreationTestCreatesAndEmptiesNothing) {
  Write("dir\\old.txt", "kept");
  EXPECT_EQ(sys::CreationTest(In("dir\\new.txt")), 0);
  EXPECT_FALSE(fs::exists(root_ / "dir" / "new.txt"));
  EXPECT_EQ(sys::CreationTest(In("dir\\old.txt")), 0);
  EXPECT_EQ(fs::file_size(root_ / "dir" / "old.txt"), 4u);
  EXPECT_EQ(sys::CreationTest(In("missing\\new.txt")), 3);
  EXPECT_EQ(sys::CreationTest(In("dir\\a*b")), 123);
  EXPECT_NE(sys::CreationTest(In("dir")), 0);
}

TEST_F(WindowsFiles, NamesThatAreNoText) {
  sys::File file;
  EXPECT_EQ(sys::TryOpenExisting(In("dir\\\xff.txt"), 1, sys::Access::Read, file), 123);
  EXPECT_EQ(sys::TryOpenExisting(In("dir\\missing.txt"), 1, sys::Access::Read, file), 2);
  EXPECT_EQ(sys::TryOpenExisting(In("missing\\x.txt"), 1, sys::Access::Read, file), 3);
  EXPECT_EQ(sys::TryOpenExisting(In("dir"), 1, sys::Access::Read, file), 5);
}

// Past MAX_PATH the calls take the "\\?\" form.
TEST_F(WindowsFiles, LongPathsWork) {
  std::string directory = In("dir");
  for (int level = 0; level < 6; ++level) {
    directory += "\\" + std::string(60, static_cast<char>('a' + level));
    fs::create_directory(fs::path(directory));
  }
  const std::string name = directory + "\\data.bin";
  ASSERT_GT(name.size(), 300u);
  sys::File out;
  ASSERT_EQ(sys::TryCreate(name, 1, sys::Creation::New, sys::File{}, out), 0);
  sys::File again;
  EXPECT_EQ(sys::TryCreate(name, 1, sys::Creation::New, sys::File{}, again), sys::kErrorFileExists);
  EXPECT_TRUE(sys::IsRegularFile(out));
  const char bytes[] = "0123456789";
  EXPECT_EQ(sys::BlockWrite(out, bytes, 10), 10u);
  sys::Close(out);
  sys::File in = sys::OpenExisting(name, 4, sys::Access::Read);
  EXPECT_EQ(sys::FileSize(in), 2u) << "whole 4-byte records";
  char back[12] = {};
  sys::Seek(in, 1);
  EXPECT_EQ(sys::BlockRead(in, back, 3), 1u);
  EXPECT_EQ(std::string(back, 4), "4567");
  sys::Close(in);
  EXPECT_EQ(sys::CreationTest(directory + "\\other.bin"), 0);
  EXPECT_TRUE(sys::SameFile(name, directory + "\\DATA.BIN"));
}

TEST(WindowsCurrentDirectory, IsDriveColonBackslashAndThePath) {
  const std::string directory = sys::CurrentDirectory();
  ASSERT_GE(directory.size(), 3u);
  EXPECT_EQ(directory.substr(1, 2), ":\\") << directory;
  EXPECT_TRUE(directory.size() == 3 || directory.back() != '\\') << directory;
}

} // namespace
