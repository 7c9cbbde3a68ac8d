// The run-time error report: its fixed form, and the place it names by the
// source file's base name, whichever compiler wrote the path.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "platform/RunError.h"

namespace {

TEST(RunErrorReport, HasTheFixedForm) {
  sys::SourcePlace here = sys::SourcePlace::Current();
  std::string report = sys::FormatRunError(5, here);
  char expected[64];
  std::snprintf(expected, sizeof expected, "Runtime error 005 at %04X:%04X.\n",
                sys::SourceFileId(here.file), here.line);
  EXPECT_EQ(report, expected);
  EXPECT_EQ(sys::FormatRunError(123, here).substr(0, 17), "Runtime error 123");
}

TEST(RunErrorReport, NamesTheFileByItsBaseName) {
  EXPECT_EQ(sys::SourceFileId("/x/y/EncryptRun.cpp"), sys::SourceFileId("EncryptRun.cpp"));
  // The same whichever compiler wrote the path.
  EXPECT_EQ(sys::SourceFileId("C:\\x\\y\\EncryptRun.cpp"), sys::SourceFileId("EncryptRun.cpp"));
  EXPECT_NE(sys::SourceFileId("EncryptRun.cpp"), sys::SourceFileId("DecryptRun.cpp"));
}

} // namespace
