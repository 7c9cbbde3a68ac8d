#include "encryptor/EncryptRun.h"

#include "cipher/NameHeader.h"
#include "encryptor/AskOutputName.h"
#include "front/Blocks.h"
#include "front/CheckInputFile.h"
#include "front/MatchFrame.h"
#include "front/Progress.h"
#include "platform/File.h"
#include "platform/Path.h"

namespace {

// The run's buffers, reused by every match: nothing is allocated per block.
struct Buffers {
  uint8_t input[BlockSize];
  uint8_t output[MaxNameHeader + BlockSize]; // the name header ahead of a full block
};

// The default output name, made anew, when no entry of that name exists;
// otherwise the prompt's answer. Any entry counts: a link, even a dangling
// one, a directory, a FIFO or a device is no free name.
OutputChoice ChooseOutputName(const std::string &argument, const std::string &defaultOutputName,
                              const ProtectedFiles &protectedFiles) {
  if (sys::KindOfEntry(defaultOutputName) == sys::EntryKind::Missing)
    return {defaultOutputName, sys::Creation::New, {}};
  return AskOutputName(argument, defaultOutputName, protectedFiles);
}

void EncryptMatch(const Match &match) {
  static Buffers buffers;
  if (CheckMatch(match.inputPath, match.foundName, ExtensionRule::RefuseEnciphered) !=
      CheckResult::Accepted)
    return;
  // The file deciphers as "$" and its name: a name that leaves no room for the
  // "$" could be enciphered but never restored.
  if (match.foundName.size() + 1 > sys::LongestName())
    return RefuseMatch(match, " has a name too long to be restored; it is not encrypted.");
  const std::string defaultOutputName = sys::SplitPath(match.foundName).name + ".cpt";
  if (defaultOutputName.size() > sys::LongestName())
    return RefuseMatch(match, " has a name too long for its .cpt file; it is not encrypted.");
  double percentage = 0;
  const ProtectedFiles protectedFiles{match.inputPath, match.keyName};
  OutputChoice output = ChooseOutputName(match.argument, defaultOutputName, protectedFiles);

  MatchFiles files;
  if (!OpenInputAndKey(match, files))
    return;
  // The prompt refuses such names; one changed since then is caught here.
  if (WritesOver(output.name, protectedFiles)) {
    RefuseMatch(match, " would be enciphered over itself or the key file.");
    return CloseMatch(files);
  }
  // Another program may have taken a free name since it was looked at, or
  // changed an accepted file: the name is taken, as at the existence test.
  while (CreateOutput(files, output.name, output.creation, output.accepted) != OutputStart::Created)
    output = AskOutputName(match.argument, defaultOutputName, protectedFiles);
  ShowMatchLine("Encrypting ", match);

  bool headerDone = false;
  for (;;) {
    size_t n = sys::BlockRead(files.input, buffers.input, BlockSize);
    size_t count = 0;
    if (!headerDone) {
      count = PlaceNameHeader(match.foundName, buffers.output);
      EncipherBytes(files.stream, buffers.output, buffers.output, count);
      headerDone = true;
    }
    EncipherBytes(files.stream, buffers.input, buffers.output + count, n);
    count += n;
    ShowProgress(files.input, percentage);
    WriteBlock(files, buffers.output, count);
    if (count < ShortBlockLimit)
      break;
  }
  PublishOutput(match, files, "encrypted");
  CloseMatch(files);
}

} // namespace

void EncryptRun(std::string argument, std::string keyFileName) {
  ForEachMatch(argument, keyFileName, EncryptMatch);
}
