#include "decryptor/DecryptRun.h"

#include <algorithm>
#include <cstddef>
#include <memory>
#include <vector>

#include "cipher/NameHeader.h"
#include "front/Blocks.h"
#include "front/CheckInputFile.h"
#include "front/MatchFrame.h"
#include "front/OutputChoice.h"
#include "front/Progress.h"
#include "platform/File.h"
#include "platform/Path.h"
#include "platform/RunError.h"

namespace kestrix {

namespace {

// What the run keeps from match to match: the keystream, whose key file is
// read once, the buffer, so that nothing is allocated per block (each
// transfer is deciphered where it was read: one buffer in the cache instead
// of two), and the files it has restored, which no later match replaces.
struct DecryptState {
  KeyStream stream;
  struct Buffers {
    alignas(64) uint8_t bytes[kTransferSize];
  };
  std::unique_ptr<Buffers> buffers{new Buffers};
  std::vector<sys::FileId> restored;
};

// Creates the output under the restored name: made anew, or an existing
// regular file replaced as before. Anything else under that name refuses the
// match (OutputChoice.h); a file this user may not write ends the run, as a
// file that cannot be emptied does. A name that changed between the look and
// the creation is looked at once more. False when nothing was created.
bool CreateRestored(const DecryptState &run, const Match &match, MatchFiles &files,
                    const std::string &outputName) {
  const OutputContext context{OutputRule::StoredName, ProtectedOf(match, files), run.restored};
  OutputRefusal refusal = OutputRefusal::None;
  for (int look = 0; look < 2; ++look) {
    const OutputChoice choice = ChooseOutput(outputName, context);
    if (choice.refusal == OutputRefusal::Unwritable)
      sys::RunError(choice.error);
    refusal = choice.refusal;
    if (refusal == OutputRefusal::None)
      refusal = CreateOutput(files, choice);
    if (refusal != OutputRefusal::Taken)
      break;
  }
  if (refusal == OutputRefusal::None)
    return true;
  RefuseMatch(match, RefusalMessage(OutputRule::StoredName, refusal));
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
  if (!CreateRestored(run, match, files, DecipheredName(storedName)))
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
      size_t headerBytes = 0;
      if (!headerDone) {
        headerBytes = ReadNameHeader(run, transfer + at, n, match, files);
        if (headerBytes == 0)
          break;
        start = headerBytes;
        headerDone = true;
      }
      DecipherBytes(files.stream, transfer + at + headerBytes, transfer + at + headerBytes,
                    n - headerBytes);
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
  // The file restored is the own file, whose identity its name then shows.
  sys::FileId restored;
  const bool known = headerDone && sys::IdentityOfFile(files.output.file, restored);
  if (headerDone && PublishOutput(match, files, OutputRule::StoredName) && known)
    run.restored.push_back(restored);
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
