#include "decryptor/DecryptRun.h"

#include "cipher/KeyStream.h"
#include "cipher/NameHeader.h"
#include "front/CheckInputFile.h"
#include "front/EmptyKey.h"
#include "front/Progress.h"
#include "front/ProtectedFiles.h"
#include "platform/Console.h"
#include "platform/DirSearch.h"
#include "platform/File.h"
#include "platform/Path.h"
#include "platform/RunError.h"

namespace {

struct Buffers {
  uint8_t input[BlockSize];
  uint8_t output[BlockSize];
};

// Skips the match with a message; nothing has been created for it.
size_t Refused(const std::string &foundName, const char *message) {
  ConsoleWrite(foundName);
  ConsoleWrite(message);
  ConsoleWriteLineEnd();
  return 0;
}

// Deciphers the name header at the start of the first block and creates the
// output under "$" and the stored name. Returns the bytes the header took, or
// 0 when the match is refused and nothing was created.
size_t ReadNameHeader(const uint8_t *block, size_t n, KeyStream &stream,
                      const std::string &foundName, const std::string &inputPath,
                      const std::string &keyPath, File &output) {
  // Only bytes that were read are deciphered: a header cut short is no header.
  if (n == 0)
    return Refused(foundName, " Is not encrypted or is misnamed.");
  size_t length = Decipher(block[0], NextDelta(stream));
  if (n < NameHeaderSize(length))
    return Refused(foundName, " Is not encrypted or is misnamed.");
  std::string storedName;
  for (size_t i = 1; i <= length; ++i)
    storedName.push_back(static_cast<char>(Decipher(block[i], NextDelta(stream))));
  std::string outputName = DecipheredName(storedName);
  if (WritesOver(outputName, ProtectedFiles{inputPath, keyPath}))
    return Refused(foundName, " would be restored over itself or the key file.");
  output = CreateFile(outputName, 1);
  return NameHeaderSize(length);
}

void DecryptMatch(const std::string &inputPath, const std::string &foundName,
                  const std::string &keyPath, Buffers &buffers) {
  double percentage = 0;
  if (CheckMatch(inputPath, foundName, ExtensionRule::RequireEnciphered) != CheckResult::Accepted)
    return;
  File input = OpenExisting(inputPath, 1, Access::Read);
  KeyStream stream;
  Open(stream, keyPath);
  if (!Start(stream))
    StopOnEmptyKey(keyPath);
  ConsoleWriteLineEnd();
  ConsoleWrite("Decrypting ");
  ConsoleWrite(foundName);
  ConsoleWriteLineEnd();

  File output;
  bool headerDone = false;
  for (;;) {
    size_t n = BlockRead(input, buffers.input, BlockSize);
    size_t index = 0;
    if (!headerDone) {
      index = ReadNameHeader(buffers.input, n, stream, foundName, inputPath, keyPath, output);
      if (index == 0)
        break;
      headerDone = true;
    }
    size_t count = n - index;
    DecipherBytes(stream, buffers.input + index, buffers.output, count);
    // A block stored only in part (a full disk) must not pass for a whole file.
    if (count > 0 && BlockWrite(output, buffers.output, count) != count)
      RunError(kErrorDiskWrite);
    ShowProgress(input, percentage);
    if (n < ShortBlockLimit)
      break;
  }
  Close(stream);
  if (headerDone)
    Close(output);
  Close(input);
}

} // namespace

void DecryptRun(std::string argument, std::string keyFileName) {
  const std::string keyPath = CurrentDirectory() + DirectorySeparator() + keyFileName;
  const std::string directory = SplitPath(argument).directory;
  static Buffers buffers;
  DirSearch search;
  for (int status = FindFirst(argument, search); status == 0; status = FindNext(search))
    DecryptMatch(directory + search.found, search.found, keyPath, buffers);
}
