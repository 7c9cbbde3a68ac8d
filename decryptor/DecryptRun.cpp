#include "decryptor/DecryptRun.h"

#include <algorithm>
#include <cstddef>
#include <memory>
#include <vector>

#include "cipher/NameHeader.h"
#include "front/Blocks.h"
#include "front/CheckInputFile.h"
#include "front/MatchFrame.h"
#include "front/Progress.h"
#include "front/ProtectedFiles.h"
#include "platform/File.h"
#include "platform/Path.h"

namespace kestrix {

namespace {

// What the run keeps from match to match: the keystream, whose key file is
// read once, the buffer, so that nothing is allocated per block (each
// transfer is deciphered where it was read: one buffer in the cache instead
// of two), and the files it has restored. Two enciphered files of one plain
// file carry one name (and on Windows "R.TXT" and "r.txt" are one file): the
// later would replace the earlier's output, so it is refused instead.
struct DecryptState {
  KeyStream stream;
  struct Buffers {
    alignas(64) uint8_t bytes[kTransferSize];
  };
  std::unique_ptr<Buffers> buffers{new Buffers};
  std::vector<sys::FileId> restored;
};

bool RestoredInThisRun(const DecryptState &run, const std::string &outputName) {
  sys::FileId id;
  return sys::IdentityOf(outputName, id) &&
         std::find(run.restored.begin(), run.restored.end(), id) != run.restored.end();
}

// Creates the output under the restored name: made anew, or an existing
// regular file replaced as before. Anything else under that name, a link,
// FIFO, device, directory or socket, or a name that designates the input or
// the key file, refuses the match. A name that changed between the look and
// the creation is looked at once more. False when nothing was created.
bool CreateRestored(const DecryptState &run, const Match &match, MatchFiles &files,
                    const std::string &outputName) {
  for (int look = 0; look < 2; ++look) {
    if (WritesOver(outputName, ProtectedFiles{match.inputPath, match.keyName})) {
      RefuseMatch(match, " would be restored over itself or the key file.");
      return false;
    }
    sys::EntryKind kind = sys::KindOfEntry(outputName);
    if (kind == sys::EntryKind::Other)
      break;
    if (kind == sys::EntryKind::RegularFile && RestoredInThisRun(run, outputName)) {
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
size_t ReadNameHeader(const DecryptState &run, const uint8_t *block, size_t n, const Match &match,
                      MatchFiles &files) {
  // Only bytes that were read are deciphered: a header cut short is no header.
  if (n == 0) {
    RefuseMatch(match, kNotEnciphered);
    return 0;
  }
  size_t length = Decipher(block[0], NextDelta(files.stream));
  if (n < NameHeaderSize(length)) {
    RefuseMatch(match, kNotEnciphered);
    return 0;
  }
  std::string storedName;
  for (size_t i = 1; i <= length; ++i)
    storedName.push_back(static_cast<char>(Decipher(block[i], NextDelta(files.stream))));
  // No system's names hold a NUL, so no encryptor stored one: the usual sign
  // of a wrong key file.
  if (storedName.find('\0') != std::string::npos) {
    RefuseMatch(match, kNotEnciphered);
    return 0;
  }
  // A file made on another system may carry a name this one cannot give a
  // file (Windows: "a|b", "what?", a control character): that match alone
  // is refused.
  const std::string outputName = DecipheredName(storedName);
  if (!sys::CanNameEntry(outputName)) {
    RefuseMatch(match, " would be restored under a name this system cannot have.");
    return 0;
  }
  if (!CreateRestored(run, match, files, outputName))
    return 0;
  return NameHeaderSize(length);
}

void DecryptMatch(DecryptState &run, const Match &match) {
  DecryptState::Buffers &buffers = *run.buffers;
  double percentage = 0;
  MatchFiles files{run.stream, {}, {}, {}};
  if (!OpenCheckedInput(match, files, ExtensionRule::RequireEnciphered))
    return;
  StartKey(match, files);
  ShowMatchLine("Decrypting ", match);

  // Blocks as if read one at a time: the name header in the first, the end
  // after a block below kShortBlockLimit (the header's bytes counted), and
  // the progress line after each block's write. A transfer that came back
  // short met the end of the file: its blocks run on to that end, and the
  // empty block that may follow takes no read of its own.
  bool headerDone = false;
  uint8_t *const transfer = buffers.bytes;
  for (bool ended = false; !ended;) {
    size_t got = 0;
    if (!ReadTransfer(match, files, transfer, kTransferSize, headerDone, got))
      return CloseMatch(files);
    size_t start = 0; // where the transfer's plain bytes begin: after the header
    size_t at = 0;
    size_t blockEnds[kMostBlocksPerTransfer]; // where each block's plain bytes end
    size_t blocks = 0;
    while (!ended && (at < got || got < kTransferSize)) {
      const size_t n = std::min(kBlockSize, got - at);
      size_t index = 0;
      if (!headerDone) {
        index = ReadNameHeader(run, transfer + at, n, match, files);
        if (index == 0)
          break;
        start = index;
        headerDone = true;
      }
      DecipherBytes(files.stream, transfer + at + index, transfer + at + index, n - index);
      at += n;
      blockEnds[blocks++] = at - start;
      ended = n < kShortBlockLimit;
    }
    if (!headerDone)
      break;
    // A disk that fills is reported at the block it filled in: the blocks
    // stored whole before it have shown their progress.
    const size_t count = at - start;
    const size_t stored = WriteTransfer(files, transfer + start, count);
    const uint64_t inputSize = sys::FileSize(files.input);
    for (size_t block = 0; block < blocks && blockEnds[block] <= stored; ++block)
      ShowProgress(inputSize, percentage);
    if (stored != count)
      StopOnShortWrite();
  }
  if (headerDone && PublishOutput(match, files, "restored"))
    run.restored.push_back(files.output.id);
  CloseMatch(files);
}

} // namespace

void DecryptRun(std::string argument, std::string keyFileName) {
  DecryptState run;
  Open(run.stream, keyFileName);
  MatchSearch matches;
  for (StartMatches(matches, argument, keyFileName); NextMatch(matches);)
    DecryptMatch(run, matches.match);
  Close(run.stream);
}

} // namespace kestrix
