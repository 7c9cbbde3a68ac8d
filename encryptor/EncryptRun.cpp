#include "encryptor/EncryptRun.h"

#include "cipher/KeyStream.h"
#include "cipher/NameHeader.h"
#include "encryptor/AskOutputName.h"
#include "front/CheckInputFile.h"
#include "front/EmptyKey.h"
#include "front/Progress.h"
#include "platform/Console.h"
#include "platform/DirSearch.h"
#include "platform/File.h"
#include "platform/Path.h"
#include "platform/RunError.h"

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
  File existing = OpenExisting(defaultOutputName, 128, Access::ReadWrite, OnFailure::Pending);
  if (TakePendingError() != 0)
    return defaultOutputName;
  std::string outputName = AskOutputName(argument, defaultOutputName, protectedFiles);
  Close(existing);
  return outputName;
}

void EncryptMatch(const std::string &argument, const std::string &inputPath,
                  const std::string &foundName, const std::string &keyPath, Buffers &buffers) {
  if (CheckMatch(inputPath, foundName, ExtensionRule::RefuseEnciphered) != CheckResult::Accepted)
    return;
  // The file deciphers as "$" and its name: a name that leaves no room for the
  // "$" could be enciphered but never restored.
  if (foundName.size() + 1 > LongestName()) {
    ConsoleWrite(foundName);
    ConsoleWrite(" has a name too long to be restored; it is not encrypted.");
    ConsoleWriteLineEnd();
    return;
  }
  double percentage = 0;
  const ProtectedFiles protectedFiles{inputPath, keyPath};
  std::string outputName =
      ChooseOutputName(argument, SplitPath(foundName).name + ".cpt", protectedFiles);

  File input = OpenExisting(inputPath, 1, Access::Read);
  KeyStream stream;
  Open(stream, keyPath);
  if (!Start(stream))
    StopOnEmptyKey(keyPath);
  // The prompt refuses such names; a default name that is a link to the
  // input or the key file reaches this point without a prompt.
  if (WritesOver(outputName, protectedFiles)) {
    ConsoleWrite(foundName);
    ConsoleWrite(" would be enciphered over itself or the key file.");
    ConsoleWriteLineEnd();
    Close(stream);
    Close(input);
    return;
  }
  File output = CreateFile(outputName, 1);
  ConsoleWriteLineEnd();
  ConsoleWrite("Encrypting ");
  ConsoleWrite(foundName);
  ConsoleWriteLineEnd();

  bool headerDone = false;
  for (;;) {
    size_t n = BlockRead(input, buffers.input, BlockSize);
    size_t count = 0;
    if (!headerDone) {
      count = PlaceNameHeader(foundName, buffers.output);
      EncipherBytes(stream, buffers.output, buffers.output, count);
      headerDone = true;
    }
    EncipherBytes(stream, buffers.input, buffers.output + count, n);
    count += n;
    ShowProgress(input, percentage);
    // A block stored only in part (a full disk) must not pass for a whole file.
    if (count > 0 && BlockWrite(output, buffers.output, count) != count)
      RunError(kErrorDiskWrite);
    if (count < ShortBlockLimit)
      break;
  }
  Close(stream);
  Close(output);
  Close(input);
}

} // namespace

void EncryptRun(std::string argument, std::string keyFileName) {
  const std::string keyPath = CurrentDirectory() + DirectorySeparator() + keyFileName;
  const std::string directory = SplitPath(argument).directory;
  static Buffers buffers;
  DirSearch search;
  for (int status = FindFirst(argument, search); status == 0; status = FindNext(search))
    EncryptMatch(argument, directory + search.found, search.found, keyPath, buffers);
}
