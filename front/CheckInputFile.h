// The validation of an input file before either program works on it.
#pragma once

#include <cstdint>
#include <string>

#include "front/Program.h"

namespace kestrix {

enum class CheckResult {
  Accepted = 2,
  NotFound = 3,
  NoData = 4,
  WrongKind = 5,
  AllFilesPattern = 6,
  InUse = 7, // another program holds the match open and lets no one read it
};

// The size test counts whole records of this many bytes: 1 to 127 bytes hold
// no data. The encryptor's existence test opens in the same records.
constexpr uint32_t kSizeRecord = 128;

// The refusal of a match that another program holds open and lets no one
// read, after its name: the validation and the run's own open both give it.
inline constexpr const char *kInUseMessage = " is in use by another program.";

// Looks at the first match of the text only and writes its own one-line
// message for NotFound, NoData and the decryptor's WrongKind. A first match
// that another program holds so that it cannot be measured is Accepted: the
// run then refuses that match alone, and goes on with the others.
CheckResult CheckInputFile(const std::string &text, ExtensionRule rule);

// The same tests on one match of a run's own search, given the size in bytes
// of the file the run opened at its input path (the argument's directory part
// followed by the found name); messages show the found name, as the run's
// other lines do.
CheckResult CheckMatch(uint64_t inputBytes, const std::string &foundName, ExtensionRule rule);

// The message of a file that the decryptor takes for no enciphered file.
inline constexpr const char *kNotEnciphered = " Is not encrypted or is misnamed.";

} // namespace kestrix
