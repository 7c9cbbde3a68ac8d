// DecryptRun on arbitrary file contents with arbitrary key bytes.
//
// Each input becomes a key file "kestrix.exe" and an enciphered file "X.cpt"
// in a scratch directory of their own; DecryptRun("X.cpt", "kestrix.exe")
// runs there, and what it leaves behind is held against a decipherment worked
// out independently:
//   - X.cpt and kestrix.exe are byte for byte as they were written;
//   - a file of fewer than 128 bytes, or of fewer than 1 + L (L the
//     deciphered length byte), creates nothing and ends nothing;
//   - an empty key file ends the program with status 1 and creates nothing;
//   - a stored name holding a NUL byte anywhere is no name: the match is
//     refused as not enciphered, which creates nothing and ends nothing;
//   - a stored name that this system cannot give a file ("$" + its last
//     component longer than the system's longest name) is refused, which
//     creates nothing and ends nothing;
//   - otherwise exactly one more entry exists, "$" followed by the stored
//     name's last component (after its last "/"; "\" and ":" are ordinary
//     characters of a Linux name and stay), holding the decipherment of every
//     byte after the name header.
//
// Input layout (missing bytes count as 0):
//   byte 0   key shape: low 4 bits pick a key size (KeySize below)
//   byte 1   key size parameter p
//   byte 2   file shape: low 3 bits pick a file size (FileSize below);
//            bit 3 set: the file bytes are given in plain form and are
//            enciphered here first, so that the fuzzer steers the stored
//            length and name directly
//   byte 3   file size parameter q
//   then     the key seed, min(key size, 512) bytes, repeated to the key size
//   then     the file source, repeated (or cut) to the file size
// The size classes reach sizes that a small input cannot spell out: keys
// around one block of 15000 bytes and its multiples, files around the short
// block limit of 5000 bytes in their first, second and third blocks.
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "FuzzScratch.h"
#include "decryptor/DecryptRun.h"
#include "platform/Ending.h"
#include "tests/support/PlainKeystream.h"

using namespace kestrix;

namespace {

constexpr size_t kMaxKeySeed = 512;
constexpr size_t kValidationRecord = 128;
constexpr int kEmptyKeyStatus = 1;
constexpr int kReturned = -1; // DecryptRun returned: no sys::ProgramEnded

std::string gScratch;
size_t gNameMax = 255;

size_t KeySize(uint8_t shape, uint8_t p) {
  // One line per case: read as a table.
  // clang-format off
  switch (shape & 0x0F) {
  case 0: return 0;
  case 1: return 1;
  case 2: return 2;
  case 3: return 3;
  case 4: case 5: case 6: case 7: return 1 + size_t{p};
  case 8: return 4999 + p % 3;
  case 9: return 10000 + p % 2;
  case 10: return 14999 + p % 3;
  case 11: return 15000 + size_t{p};
  case 12: return 29999 + p % 3;
  case 13: return 30000 + size_t{p};
  case 14: return 45000 + p % 2;
  default: return 1 + size_t{p} * 60;
  }
  // clang-format on
}

// 0 for the file source as it is.
size_t FileSize(uint8_t shape, uint8_t q) {
  // One line per case: read as a table.
  // clang-format off
  switch (shape & 0x07) {
  case 2: return 100 + size_t{q};
  case 3: return 4990 + q % 20;
  case 4: return 14990 + q % 20;
  case 5: return 19990 + q % 20;
  case 6: return 29990 + q % 20;
  case 7: return 34990 + q % 20;
  default: return 0;
  }
  // clang-format on
}

struct Case {
  Bytes key;
  Bytes file;
};

Case Shape(const uint8_t *data, size_t size) {
  auto at = [&](size_t i) -> uint8_t { return i < size ? data[i] : 0; };
  const size_t head = size < 4 ? size : 4;
  const uint8_t *rest = data + head;
  size_t restSize = size - head;

  Case shaped;
  const size_t keySize = KeySize(at(0), at(1));
  const size_t seed = std::min({keySize, kMaxKeySeed, restSize});
  shaped.key = Repeated(rest, seed, keySize);
  rest += seed;
  restSize -= seed;

  const size_t fileSize = FileSize(at(2), at(3));
  shaped.file = fileSize == 0 ? Bytes(rest, rest + restSize) : Repeated(rest, restSize, fileSize);
  const bool plainForm = (at(2) & 0x08) != 0;
  if (plainForm && !shaped.key.empty()) {
    const auto deltas = plain::Deltas(shaped.key, shaped.file.size());
    for (size_t i = 0; i < shaped.file.size(); ++i)
      shaped.file[i] = plain::Enciphered(shaped.file[i], deltas[i]);
  }
  return shaped;
}

struct Expected {
  int status = kReturned;
  bool creates = false;
  std::string outputName;
  Bytes contents;
  size_t length = 0;      // the deciphered length byte, for the messages
  std::string storedName; // for the messages
};

std::string LastComponent(const std::string &name) {
  const size_t cut = name.rfind('/');
  return cut == std::string::npos ? name : name.substr(cut + 1);
}

Expected Expect(const Case &shaped) {
  Expected expected;
  const Bytes &file = shaped.file;
  if (file.size() < kValidationRecord)
    return expected;
  if (shaped.key.empty()) {
    expected.status = kEmptyKeyStatus;
    return expected;
  }
  const auto deltas = plain::Deltas(shaped.key, file.size());
  const size_t length = plain::Deciphered(file[0], deltas[0]);
  expected.length = length;
  if (file.size() < 1 + length)
    return expected;
  for (size_t i = 1; i <= length; ++i)
    expected.storedName.push_back(static_cast<char>(plain::Deciphered(file[i], deltas[i])));
  if (expected.storedName.find('\0') != std::string::npos)
    return expected;
  const std::string bare = LastComponent(expected.storedName);
  expected.outputName = "$" + bare;
  if (expected.outputName.size() > gNameMax)
    return expected;
  expected.creates = true;
  for (size_t i = 1 + length; i < file.size(); ++i)
    expected.contents.push_back(plain::Deciphered(file[i], deltas[i]));
  return expected;
}

void CheckUnchanged(const char *name, const Bytes &written) {
  Bytes now;
  if (!ReadWholeFile(name, now))
    Broken("%s is gone after the run", name);
  if (now != written)
    Broken("%s changed: %zu bytes written, %zu bytes now", name, written.size(), now.size());
}

void CheckOutcome(const Case &shaped, const Expected &expected, int status) {
  if (status != expected.status)
    Broken("the run ended with %d, expected %d (-1: returned); file %zu bytes, key %zu bytes, "
           "stored name \"%s\"",
           status, expected.status, shaped.file.size(), shaped.key.size(),
           Shown(expected.storedName).c_str());
  CheckUnchanged("X.cpt", shaped.file);
  CheckUnchanged("kestrix.exe", shaped.key);

  std::vector<std::string> others;
  for (const std::string &name : DirectoryEntries(gScratch))
    if (name != "X.cpt" && name != "kestrix.exe")
      others.push_back(name);
  if (!expected.creates) {
    if (!others.empty())
      Broken("the run created \"%s\" (and %zu more), expected nothing; file %zu bytes",
             Shown(others[0]).c_str(), others.size() - 1, shaped.file.size());
    return;
  }
  if (others.size() != 1 || others[0] != expected.outputName)
    Broken("the run created %zu entries (first \"%s\"), expected only \"%s\" from the stored "
           "name \"%s\"",
           others.size(), others.empty() ? "" : Shown(others[0]).c_str(),
           Shown(expected.outputName).c_str(), Shown(expected.storedName).c_str());
  Bytes contents;
  if (!ReadWholeFile(expected.outputName, contents))
    Broken("cannot read the output \"%s\"", Shown(expected.outputName).c_str());
  if (contents.size() != expected.contents.size())
    Broken("the output holds %zu bytes, expected %zu (file %zu bytes, stored length %zu)",
           contents.size(), expected.contents.size(), shaped.file.size(),
           expected.storedName.size());
  for (size_t i = 0; i < contents.size(); ++i)
    if (contents[i] != expected.contents[i])
      Broken("output byte %zu is %u, expected %u (file %zu bytes, key %zu bytes)", i,
             unsigned{contents[i]}, unsigned{expected.contents[i]}, shaped.file.size(),
             shaped.key.size());
}

// With KESTRIX_FUZZ_DESCRIBE set, each input's case and the outcome it
// expects go to standard error: for reading a reproducer or a seed.
void Describe(const Case &shaped, const Expected &expected) {
  std::fprintf(
      stderr, "file %zu bytes, key %zu bytes, stored length %zu, name \"%s\": ", shaped.file.size(),
      shaped.key.size(), expected.length, Shown(expected.storedName).c_str());
  if (expected.creates)
    std::fprintf(stderr, "creates \"%s\" of %zu bytes\n", Shown(expected.outputName).c_str(),
                 expected.contents.size());
  else if (expected.status != kReturned)
    std::fprintf(stderr, "ends with status %d, creates nothing\n", expected.status);
  else
    std::fprintf(stderr, "creates nothing\n");
}

bool gDescribe = false;

} // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***) {
  SilenceConsole();
  gDescribe = std::getenv("KESTRIX_FUZZ_DESCRIBE") != nullptr;
  gScratch = MakeScratchDirectory("decrypt");
  const long nameMax = pathconf(gScratch.c_str(), _PC_NAME_MAX);
  if (nameMax > 0)
    gNameMax = static_cast<size_t>(nameMax);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  const Case shaped = Shape(data, size);
  const Expected expected = Expect(shaped);
  if (gDescribe)
    Describe(shaped, expected);

  WorkingDirectory inScratch(gScratch);
  WriteWholeFile("kestrix.exe", shaped.key);
  WriteWholeFile("X.cpt", shaped.file);
  const auto descriptors = OpenDescriptors();
  int status = kReturned;
  try {
    DecryptRun("X.cpt", "kestrix.exe");
  } catch (const sys::ProgramEnded &ended) {
    status = ended.status;
  }
  // A run that returns has closed every file it opened; an ending mid-file
  // leaves the input, the key file and the output open.
  if (status == kReturned && OpenDescriptors() != descriptors)
    Broken("the run returned with %zu descriptors open, %zu before it", OpenDescriptors().size(),
           descriptors.size());
  CloseDescriptorsOpenedSince(descriptors);
  CheckOutcome(shaped, expected, status);
  EmptyDirectory(gScratch);
  return 0;
}
