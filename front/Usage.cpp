#include "front/Usage.h"

#include "front/Version.h"
#include "platform/Console.h"
#include "platform/RunErrorStream.h"

#include <string>

namespace kestrix {

namespace {

// The two screens share their first seven lines and their last three. The
// lines down to the attribution stay word for word as users and their
// scripts have always seen them, typos and all ("an extry $", the
// decryptor's "to be encrypted").
constexpr std::string_view kEncryptorLines[] = {
    "Command Line Usage Syntax",
    "~~~~~~~~~~~~~~~~~~~~~~~~~",
    "KESTRIX [Filename]",
    "        [Filename] is the file to be encrypted.",
    "        [Filename] can be any valid file.",
    "        Wild cards can be used.",
    "When the program is encrypted,",
    "the resulting encrypted file will have the same filename,",
    "but with the default extension .cpt .",
    "if the default output file already exists, it will ask you",
    "to input another.",
    // The attribution lines: who holds the rights (as LICENSE says), the
    // release, and what the licence is. Each fits the screen's 58 columns, as
    // the lines above do.
    "Copyright (C) 2026 the Kestrix developers",
    KESTRIX_VERSION_LINE,
    "Free software under the MIT licence, with no warranty",
};

// Shared lines are taken by index, so inserting or removing a line above shifts what appears here:
// 11 to 13 must remain the closing three of the fourteen.
constexpr std::string_view kDecryptorLines[] = {
    kEncryptorLines[0],
    kEncryptorLines[1],
    kEncryptorLines[2],
    kEncryptorLines[3],
    kEncryptorLines[4],
    kEncryptorLines[5],
    kEncryptorLines[6],
    "the resulting encrypted file will have the same filename",
    "as the original file, but with an extry $ in the front.",
    kEncryptorLines[11],
    kEncryptorLines[12],
    kEncryptorLines[13],
};

} // namespace

// The header's extern declarations give these constants external linkage; a namespace-scope const
// would otherwise be local to this source.
const std::span<const std::string_view> kEncryptorUsage{kEncryptorLines};
const std::span<const std::string_view> kDecryptorUsage{kDecryptorLines};

void ShowUsage(std::span<const std::string_view> lines) {
  for (std::string_view line : lines) {
    sys::ConsoleWrite(line);
    sys::ConsoleWriteLineEnd();
  }
}

void WriteUsageToStandardOutput(std::span<const std::string_view> lines) {
  for (std::string_view line : lines)
    sys::WriteReportToStandardOutput(std::string(line) + '\n');
}

} // namespace kestrix
