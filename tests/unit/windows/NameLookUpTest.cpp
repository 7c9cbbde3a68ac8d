// The Windows lookup of an exact name, which the search falls back on when a
// directory may be searched but not listed. Wine lets the tests list every
// directory, so the lookup is called here directly: it finds the entry the
// name spells and nothing the system's rules for plain names would make of
// it.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "platform/DirList.h"

namespace {

namespace fs = std::filesystem;

class WindowsNameLookUp : public testing::Test {
protected:
  void SetUp() override {
    std::random_device entropy;
    root_ = fs::temp_directory_path() / ("kestrix-lookup-" + std::to_string(entropy()));
    fs::create_directories(root_ / "dir" / "sub");
    std::ofstream(root_ / "dir" / "R.TXT", std::ios::binary) << "x";
  }
  void TearDown() override {
    std::error_code ignored;
    fs::remove_all(root_, ignored);
  }
  std::string In(const std::string &name) const { return root_.string() + "\\" + name; }

  fs::path root_;
};

TEST_F(WindowsNameLookUp, FindsTheEntryTheNameSpells) {
  struct Case {
    const char *name;
    std::vector<std::string> found;
  } cases[] = {
      {"dir\\R.TXT", {"R.TXT"}},
      {"dir/R.TXT", {"R.TXT"}},
      {"dir\\r.txt", {"r.txt"}}, // without a listing, the name as given
      {"dir\\sub", {}},          // a directory is no file
      {"dir\\MISSING.TXT", {}},
      {"missing\\R.TXT", {}},
      {"dir\\", {}},
      // Taken literally, not as the plain form's rules would read them.
      {"dir\\R.TXT.", {}},
      {"dir\\R.TXT ", {}},
      {"dir\\NUL", {}},
      {"dir\\CON.TXT", {}},
  };
  for (const Case &c : cases) {
    std::vector<std::string> names;
    EXPECT_EQ(sys::LookUpName(In(c.name), names), 0) << c.name;
    EXPECT_EQ(names, c.found) << c.name;
  }
}

} // namespace
