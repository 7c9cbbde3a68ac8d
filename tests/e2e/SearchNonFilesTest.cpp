// Entries that a pattern meets but that are no files to read: a FIFO, a
// device (a link to /dev/null, and a device node where this system lets the
// tests make one), a dangling link, a link to itself and a directory. The
// search passes over them, ahead of a regular file and after it; none of them
// is opened, so nothing waits on a FIFO without a writer.
#include "RunSupport.h"

#include <iostream>
#include <string>
#include <vector>

namespace e2e {
namespace {

// Odd entries named to sort before "A" and after it.
void PlaceOddEntries(const Sandbox &sandbox, const std::string &extension,
                     std::vector<std::string> &names) {
  auto add = [&](const std::string &stem) {
    names.push_back(stem + extension);
    return stem + extension;
  };
  MakeFifo(sandbox, add("0fifo"));
  sandbox.MakeSymlink("/dev/null", add("1null"));
  sandbox.MakeSymlink("nowhere", add("2gone"));
  sandbox.MakeDirectory(add("3dir"));
  sandbox.MakeSymlink("4loop" + extension, add("4loop"));
  if (!MakeNullDevice(sandbox, "5node" + extension))
    std::cout << "[   NOTE   ] no device node: this system forbids mknod here\n";
  else
    names.push_back("5node" + extension);
  MakeFifo(sandbox, add("zfifo"));
}

struct SearchCase {
  const char *name;
  const char *program;
  std::string argument;
  std::string console;
  std::string output; // the one file made, if any
};

void PrintTo(const SearchCase &c, std::ostream *os) {
  *os << c.name;
}

const std::string kNone = "";

const SearchCase kSearchCases[] = {
    {"EncryptorPattern", kEncryptor, "*.TXT", "\nEncrypting A.TXT\n" + EncryptorProgress(300, 5),
     "A.cpt"},
    {"DecryptorPattern", kDecryptor, "*.cpt", "\nDecrypting A.cpt\n" + DecryptorProgress(306),
     "$A.TXT"},
    {"EncryptorOnlyOddMatches", kEncryptor, "?????.TXT",
     "?????.TXT was not found.\nCommand prompt error", kNone},
    {"DecryptorOnlyOddMatches", kDecryptor, "?????.cpt",
     "?????.cpt was not found.\nCommand prompt error", kNone},
    {"EncryptorFifoByName", kEncryptor, "0fifo.TXT",
     "0fifo.TXT was not found.\nCommand prompt error", kNone},
    {"DecryptorFifoByName", kDecryptor, "zfifo.cpt",
     "zfifo.cpt was not found.\nCommand prompt error", kNone},
    {"EncryptorDeviceLinkByName", kEncryptor, "1null.TXT",
     "1null.TXT was not found.\nCommand prompt error", kNone},
    {"DecryptorDanglingLinkByName", kDecryptor, "2gone.cpt",
     "2gone.cpt was not found.\nCommand prompt error", kNone},
};

class SearchFault : public testing::TestWithParam<SearchCase> {};

TEST_P(SearchFault, PassesOverEntriesThatAreNoFiles) {
  const SearchCase &c = GetParam();
  const bool encrypting = c.program == kEncryptor;
  Sandbox sandbox;
  PlacedFiles placed(sandbox);
  placed.Write("kestrix.exe", StandardKey());
  const std::string plain = SampleString(300, 9);
  placed.Write(encrypting ? "A.TXT" : "A.cpt",
               encrypting ? plain : EncipheredForm(StandardKey(), "A.TXT", plain));
  std::vector<std::string> names = placed.Names();
  PlaceOddEntries(sandbox, encrypting ? ".TXT" : ".cpt", names);

  RunResult result = sandbox.Run(c.program, {c.argument}, RunOptions(Mode::TerminalStdoutPiped));
  EXPECT_TRUE(ConsoleShows(result, Mode::TerminalStdoutPiped, c.console));
  if (!c.output.empty()) {
    names.push_back(c.output);
    EXPECT_TRUE(FileHolds(sandbox, c.output,
                          encrypting ? EncipheredForm(StandardKey(), "A.TXT", plain) : plain));
  }
  EXPECT_TRUE(DirectoryHoldsNames(sandbox, names));
  EXPECT_TRUE(placed.Unchanged());
}

INSTANTIATE_TEST_SUITE_P(Fault, SearchFault, testing::ValuesIn(kSearchCases),
                         [](const auto &p) { return std::string(p.param.name); });

} // namespace
} // namespace e2e
