#include "decryptor/DecryptRun.h"

#include <algorithm>
#include <vector>

#include "cipher/NameHeader.h"
#include "front/Blocks.h"
#include "front/CheckInputFile.h"
#include "front/MatchFrame.h"
#include "front/Progress.h"
#include "front/ProtectedFiles.h"
#include "platform/File.h"

namespace {

struct Buffers {
  uint8_t input[BlockSize];
  uint8_t output[BlockSize];
};

// The files this run has restored. Two enciphered files of one plain file
// carry one name (and on Windows "R.TXT" and "r.txt" are one file): the later
// would replace the earlier's output, so it is refused instead.
std::vector<sys::FileId> gRestored;

bool RestoredInThisRun(const std::string &outputName) {
  sys::FileId id;
  return sys::IdentityOf(outputName, id) &&
         std::find(gRestored.begin(), gRestored.end(), id) != gRestored.end();
}

// Creates the output under the restored name: made anew, or an existing
// regular file replaced as before. Anything else under that name, a link,
// FIFO, device, directory or socket, or a name that designates the input or
// the key file, refuses the match. A name that changed between the look and
// the creation is looked at once more. False when nothing was created.
bool CreateRestored(const Match &match, MatchFiles &files, const std::string &outputName) {
  for (int look = 0; look < 2; ++look) {
    if (WritesOver(outputName, ProtectedFiles{match.inputPath, match.keyName})) {
      RefuseMatch(match, " would be restored over itself or the key file.");
      return false;
    }
    sys::EntryKind kind = sys::KindOfEntry(outputName);
    if (kind == sys::EntryKind::Other)
      break;
    if (kind == sys::EntryKind::RegularFile && RestoredInThisRun(outputName)) {
      RefuseMatch(match, " would be restored over a file this run has restored.");
      return false;
    }
    OutputStart start =
        CreateOutput(files, outputName,
                     kind == sys::EntryKind::Missing ? sys::Creation::New : sys::Creation::Replace);
    if (start == OutputStart::Created)
      return true;
    if (start == OutputStart::CannotReplace) {
      RefuseMatch(match, " was not restored: its output name cannot be replaced.");
      return false;
    }
  }
  RefuseMatch(match, " would be restored over something that is not a regular file.");
  return false;
}

// Deciphers the name header at the start of the first block and creates the
// output under "$" and the stored name. Returns the bytes the header took, or
// 0 when the match is refused and nothing was created.
size_t ReadNameHeader(const uint8_t *block, size_t n, const Match &match, MatchFiles &files) {
  // Only bytes that were read are deciphered: a header cut short is no header.
  if (n == 0) {
    RefuseMatch(match, " Is not encrypted or is misnamed.");
    return 0;
  }
  size_t length = Decipher(block[0], NextDelta(files.stream));
  if (n < NameHeaderSize(length)) {
    RefuseMatch(match, " Is not encrypted or is misnamed.");
    return 0;
  }
  std::string storedName;
  for (size_t i = 1; i <= length; ++i)
    storedName.push_back(static_cast<char>(Decipher(block[i], NextDelta(files.stream))));
  // No system's names hold a NUL, so no encryptor stored one: the usual sign
  // of a wrong key file.
  if (storedName.find('\0') != std::string::npos) {
    RefuseMatch(match, " Is not encrypted or is misnamed.");
    return 0;
  }
  if (!CreateRestored(match, files, DecipheredName(storedName)))
    return 0;
  return NameHeaderSize(length);
}

void DecryptMatch(const Match &match) {
  static Buffers buffers;
  double percentage = 0;
  if (CheckMatch(match.inputPath, match.foundName, ExtensionRule::RequireEnciphered) !=
      CheckResult::Accepted)
    return;
  MatchFiles files;
  if (!OpenInputAndKey(match, files))
    return;
  ShowMatchLine("Decrypting ", match);

  bool headerDone = false;
  for (;;) {
    size_t n = sys::BlockRead(files.input, buffers.input, BlockSize);
    size_t index = 0;
    if (!headerDone) {
      index = ReadNameHeader(buffers.input, n, match, files);
      if (index == 0)
        break;
      headerDone = true;
    }
    size_t count = n - index;
    DecipherBytes(files.stream, buffers.input + index, buffers.output, count);
    WriteBlock(files, buffers.output, count);
    ShowProgress(files.input, percentage);
    if (n < ShortBlockLimit)
      break;
  }
  if (headerDone && PublishOutput(match, files, "restored"))
    gRestored.push_back(files.output.id);
  CloseMatch(files);
}

} // namespace

void DecryptRun(std::string argument, std::string keyFileName) {
  gRestored.clear();
  ForEachMatch(argument, keyFileName, DecryptMatch);
}
