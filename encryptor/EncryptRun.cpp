#include "encryptor/EncryptRun.h"

#include <algorithm>
#include <memory>

#include "cipher/NameHeader.h"
#include "encryptor/AskOutputName.h"
#include "front/Blocks.h"
#include "front/CheckInputFile.h"
#include "front/MatchFrame.h"
#include "front/Progress.h"
#include "platform/File.h"
#include "platform/Path.h"

namespace kestrix {

namespace {

// Room ahead of a transfer for the name header, in whole cache lines, so that
// the transfer itself starts on one.
constexpr size_t kHeaderRoom = (kMaxNameHeader + 63) / 64 * 64;

// What the run keeps from match to match: the keystream, whose key file is
// read once, and the buffer, so that nothing is allocated per block. Each
// transfer is enciphered where it was read: one buffer in the cache instead
// of two, and the header placed right before the first transfer's bytes.
struct EncryptState {
  KeyStream stream;
  struct Buffers {
    alignas(64) uint8_t bytes[kHeaderRoom + kTransferSize];
  };
  std::unique_ptr<Buffers> buffers{new Buffers};
};

// The default output name, made anew, when no entry of that name exists;
// otherwise the prompt's answer. Any entry counts: a link, even a dangling
// one, a directory, a FIFO or a device is no free name.
// True, with the prompt's answer, when it asked.
bool ChooseOutputName(const std::string &argument, const std::string &defaultOutputName,
                      const ProtectedFiles &protectedFiles, OutputChoice &output) {
  if (sys::KindOfEntry(defaultOutputName) == sys::EntryKind::Missing) {
    output = OutputChoice{defaultOutputName, sys::Creation::New, {}, OutputRefusal::None, 0};
    return false;
  }
  output = AskOutputName(argument, defaultOutputName, protectedFiles);
  return true;
}

void EncryptMatch(EncryptState &run, const Match &match) {
  EncryptState::Buffers &buffers = *run.buffers;
  MatchFiles files{run.stream, {}, {}, {}};
  if (!OpenCheckedInput(match, files, ExtensionRule::RefuseEnciphered))
    return;
  // The file deciphers as "$" and its name: a name that leaves no room for the
  // "$" could be enciphered but never restored.
  const size_t longestName = sys::LongestName();
  if (match.foundName.size() + 1 > longestName) {
    RefuseMatch(match, " has a name too long to be restored; it is not encrypted.");
    return CloseMatch(files);
  }
  const std::string defaultOutputName = sys::SplitPath(match.foundName).name + ".cpt";
  if (defaultOutputName.size() > longestName) {
    RefuseMatch(match, " has a name too long for its .cpt file; it is not encrypted.");
    return CloseMatch(files);
  }
  double percentage = 0;
  OutputChoice output;
  if (ChooseOutputName(match.argument, defaultOutputName, ProtectedOf(match, files), output) &&
      !ReopenChangedInput(match, files))
    return;
  StartKey(match, files);
  // The prompt refuses such names; one changed since then is caught here.
  if (WritesOver(output, ProtectedOf(match, files))) {
    RefuseMatch(match, RefusalMessage(OutputRule::TypedName, OutputRefusal::OverProtected));
    return CloseMatch(files);
  }
  // Another program may have taken a free name since it was looked at, or
  // changed an accepted file: the name is taken, as at the existence test.
  // A name the file system refuses only now refuses the match.
  for (OutputRefusal refusal; (refusal = CreateOutput(files, output)) != OutputRefusal::None;) {
    if (refusal == OutputRefusal::ImpossibleName) {
      RefuseMatch(match, RefusalMessage(OutputRule::TypedName, refusal));
      return CloseMatch(files);
    }
    output = AskOutputName(match.argument, defaultOutputName, ProtectedOf(match, files));
  }
  ShowMatchLine("Encrypting ", match);

  // Blocks as if read one at a time: the name header ahead of the first, the
  // progress line before each block's write, and the end after a block
  // (header included) below kShortBlockLimit. A transfer that came back short
  // met the end of the file: its blocks run on to that end, and the empty
  // block that may follow takes no read of its own.
  bool headerDone = false;
  uint8_t *const transfer = buffers.bytes + kHeaderRoom;
  for (bool ended = false; !ended;) {
    size_t got = 0;
    if (!ReadTransfer(match, files, transfer, kTransferSize, headerDone, got))
      return CloseMatch(files);
    const uint64_t inputSize = sys::FileSize(files.input);
    uint8_t *start = transfer;
    size_t at = 0;
    while (!ended && (at < got || got < kTransferSize)) {
      const size_t n = std::min(kBlockSize, got - at);
      size_t blockCount = n;
      if (!headerDone) {
        const size_t headerCount = NameHeaderSize(match.foundName.size());
        start = transfer - headerCount;
        PlaceNameHeader(match.foundName, start);
        EncipherBytes(files.stream, start, start, headerCount);
        blockCount += headerCount;
        headerDone = true;
      }
      EncipherBytes(files.stream, transfer + at, transfer + at, n);
      at += n;
      ShowProgress(inputSize, percentage);
      ended = blockCount < kShortBlockLimit;
    }
    WriteBlock(files, start, static_cast<size_t>(transfer + at - start));
  }
  PublishOutput(match, files, OutputRule::TypedName);
  CloseMatch(files);
}

} // namespace

void EncryptRun(std::string argument, std::string keyFileName) {
  EncryptState run;
  Open(run.stream, keyFileName);
  MatchSearch matches;
  for (StartMatches(matches, argument, keyFileName); NextMatch(matches);)
    EncryptMatch(run, matches.match);
  Close(run.stream);
}

} // namespace kestrix
