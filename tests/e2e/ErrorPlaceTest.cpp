// The run-time error report's place names the call that failed, each call a
// place of its own, and scripts/error-place reads the place as the report
// prints it back to that file and line: the id of a source file is the same
// in the programs (platform/RunError.cpp) and in the tree's tools
// (cmake/SourceFileIds.cmake).
#include "RunSupport.h"

#include <cstdio>
#include <regex>
#include <string>
#include <vector>

namespace e2e {
namespace {

enum class Fault {
  None,            // the run as placed fails by itself
  ClosedDirectory, // run as nobody in a current directory that takes no new file
  NamingCallEio,   // every call that could give an output its name fails with EIO
};

struct PlaceCase {
  const char *name;
  const char *program;
  bool keyFile;
  const char *input;
  std::string content;
  Fault fault;
  int number;
  const char *file; // where the place points, from the tree's root
  const char *call; // the failing call, on that line
};

void PrintTo(const PlaceCase &c, std::ostream *os) {
  *os << c.name;
}

const std::string kPlain = SampleString(1000, 4);

const PlaceCase kPlaceCases[] = {
    {"KeyFileMissing", kEncryptor, false, "R.TXT", kPlain, Fault::None, 2, "cipher/KeyStream.cpp",
     "OpenExisting("},
    {"DecryptorCreatesInAClosedDirectory", kDecryptor, true, "R.cpt",
     EncipheredForm(StandardKey(), "R.TXT", kPlain), Fault::ClosedDirectory, 5,
     "decryptor/DecryptRun.cpp", "CreateOutput("},
    {"DecryptorPublishes", kDecryptor, true, "R.cpt",
     EncipheredForm(StandardKey(), "R.TXT", kPlain), Fault::NamingCallEio, 162,
     "decryptor/DecryptRun.cpp", "PublishOutput("},
    {"EncryptorPublishes", kEncryptor, true, "R.TXT", kPlain, Fault::NamingCallEio, 162,
     "encryptor/EncryptRun.cpp", "PublishOutput("},
};

// What scripts/error-place prints for the place, and how it ended.
std::string RunErrorPlace(const std::string &place, int &status) {
  const std::string command =
      "bash '" KESTRIX_SOURCE_DIR "/scripts/error-place' '" + place + "' 2>&1";
  std::string printed;
  FILE *pipe = popen(command.c_str(), "r");
  if (pipe == nullptr) {
    status = -1;
    return printed;
  }
  char chunk[256];
  for (size_t got; (got = fread(chunk, 1, sizeof chunk, pipe)) > 0;)
    printed.append(chunk, got);
  status = pclose(pipe);
  return printed;
}

class ErrorPlace : public testing::TestWithParam<PlaceCase> {};

TEST_P(ErrorPlace, ResolvesToTheFailingCall) {
  const PlaceCase &c = GetParam();
  if (c.fault == Fault::NamingCallEio) {
    if (std::string why = StraceUnavailable(); !why.empty())
      GTEST_SKIP() << why;
  }
  if (c.fault == Fault::ClosedDirectory) {
    if (std::string why = UnprivilegedUnavailable(); !why.empty())
      GTEST_SKIP() << why;
  }
  Sandbox sandbox;
  PlacedFiles placed(sandbox);
  if (c.keyFile)
    placed.Write(kKeyName, StandardKey());
  placed.Write(c.input, c.content);
  RunResult result;
  if (c.fault == Fault::NamingCallEio) {
    result =
        sandbox.Run(kStrace, Traced(c.program, c.input, "inject=" + kNamingCalls + ":error=EIO"),
                    RunOptions(Mode::NoTerminal));
  } else if (c.fault == Fault::ClosedDirectory) {
    sandbox.SetMode("", 0555);
    result = sandbox.Run(c.program, {c.input}, RunOptions(Mode::NoTerminal).AsNobody());
  } else {
    result = sandbox.Run(c.program, {c.input}, RunOptions(Mode::NoTerminal));
  }
  EXPECT_TRUE(ExitedWith(result, c.number));
  // Nothing of the output under way is left.
  EXPECT_TRUE(DirectoryHoldsNames(sandbox, placed.Names()));

  std::smatch report;
  static const std::regex kReport("Runtime error ([0-9]{3}) at ([0-9A-F]{4}:[0-9A-F]{4}\\.)\n");
  ASSERT_TRUE(std::regex_match(result.stdout_, report, kReport))
      << "standard output: " << Printable(result.stdout_);
  EXPECT_EQ(std::stoi(report[1]), c.number);
  int status = 0;
  const std::string printed = RunErrorPlace(report[2], status);
  EXPECT_EQ(status, 0) << printed;
  EXPECT_EQ(printed.rfind(std::string(c.file) + ":", 0), 0u)
      << "error-place " << report[2] << " names " << printed;
  EXPECT_NE(printed.find(c.call), std::string::npos)
      << "error-place " << report[2] << " names " << printed;
}

INSTANTIATE_TEST_SUITE_P(Report, ErrorPlace, testing::ValuesIn(kPlaceCases),
                         [](const testing::TestParamInfo<PlaceCase> &p) { return p.param.name; });

} // namespace
} // namespace e2e
