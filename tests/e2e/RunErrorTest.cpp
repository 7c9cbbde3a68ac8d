// The run-time error report: a platform operation that fails where nothing
// tests it ends the program with "Runtime error NNN at XXXX:XXXX." and a line
// end on standard output, and the error number as the exit status.
#include "RunSupport.h"

#include <string>
#include <tuple>

namespace e2e {
namespace {

struct LockedCase {
  const char *name;
  const char *program;
  const char *file;
};

void PrintTo(const LockedCase &c, std::ostream *os) {
  *os << c.name;
}

// The first match exists but may not be read by the user who runs the program.
const LockedCase kLockedCases[] = {
    {"EncryptorNamedFile", kEncryptor, "LOCKED.TXT"},
    {"DecryptorNamedFile", kDecryptor, "LOCKED.cpt"},
};

class UnreadableMatch : public testing::TestWithParam<std::tuple<LockedCase, Mode>> {};

TEST_P(UnreadableMatch, EndsWithRunErrorFive) {
  if (std::string why = UnprivilegedUnavailable(); !why.empty())
    GTEST_SKIP() << why;
  const auto &[c, mode] = GetParam();
  Sandbox sandbox;
  sandbox.WriteFile("kestrix.exe", std::string(256, '\0'));
  sandbox.WriteFileOfSize(c.file, 200);
  sandbox.SetMode(c.file, 0);
  RunResult result = sandbox.Run(c.program, {c.file}, RunOptions(mode).AsNobody());
  EXPECT_TRUE(ShowsRunError(result, mode, "", 5));
}

INSTANTIATE_TEST_SUITE_P(AsUnprivilegedUser, UnreadableMatch,
                         testing::Combine(testing::ValuesIn(kLockedCases), EveryMode()),
                         CaseInModeName());

} // namespace
} // namespace e2e
