#include "encryptor/EncryptRun.h"

#include "cipher/NameHeader.h"
#include "encryptor/AskOutputName.h"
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

// The default output name when it is taken by a file that opens, otherwise
// the default name itself.
std::string ChooseOutputName(const std::string &argument, const std::string &defaultOutputName,
                             const ProtectedFiles &protectedFiles) {
  sys::File existing;
  if (sys::TryOpenExisting(defaultOutputName, kSizeRecord, sys::Access::ReadWrite, existing) != 0)
    return defaultOutputName;
  std::string outputName = AskOutputName(argument, defaultOutputName, protectedFiles);
  sys::Close(existing);
  return outputName;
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
  double percentage = 0;
  const ProtectedFiles protectedFiles{match.inputPath, match.keyPath};
  std::string outputName = ChooseOutputName(
      match.argument, sys::SplitPath(match.foundName).name + ".cpt", protectedFiles);

  MatchFiles files;
  OpenInputAndKey(match, files);
  // The prompt refuses such names; a default name that is a link to the
  // input or the key file reaches this point without a prompt.
  if (WritesOver(outputName, protectedFiles)) {
    RefuseMatch(match, " would be enciphered over itself or the key file.");
    return CloseMatch(files);
  }
  CreateOutput(files, outputName);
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
  CloseMatch(files);
}

} // namespace

void EncryptRun(std::string argument, std::string keyFileName) {
  ForEachMatch(argument, keyFileName, EncryptMatch);
}
