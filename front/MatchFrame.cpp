#include "front/MatchFrame.h"

#include "front/EmptyKey.h"
#include "platform/Console.h"
#include "platform/DirSearch.h"
#include "platform/Path.h"
#include "platform/RunError.h"

void ForEachMatch(const std::string &argument, const std::string &keyFileName,
                  void (*visit)(const Match &match)) {
  Match match{argument, {}, {}, keyFileName, sys::JoinPath(sys::CurrentDirectory(), keyFileName)};
  const std::string directory = sys::SplitPath(argument).directory;
  sys::DirSearch search;
  for (int status = sys::FindFirst(argument, search); status == 0; status = sys::FindNext(search)) {
    match.inputPath = directory + search.found;
    match.foundName = search.found;
    visit(match);
  }
}

bool OpenInputAndKey(const Match &match, MatchFiles &files) {
  files.input = sys::OpenExisting(match.inputPath, 1, sys::Access::Read);
  // What is read must be what the validation measured: a device would never end.
  if (!sys::IsRegularFile(files.input)) {
    sys::Close(files.input);
    RefuseMatch(match, " is not a regular file.");
    return false;
  }
  Open(files.stream, match.keyName);
  if (!Start(files.stream))
    StopOnEmptyKey(match.keyPath);
  return true;
}

namespace {

// False for a name that no longer holds what the output expects; any other
// failure ends the program.
bool UnlessTaken(int number) {
  if (number == sys::kErrorFileExists)
    return false;
  if (number != 0)
    sys::RunError(number);
  return true;
}

} // namespace

bool CreateOutput(MatchFiles &files, const std::string &outputName, sys::Creation creation) {
  // Standard output carries the run's data from here on: a report there would
  // land in the middle of it.
  if (outputName.empty())
    sys::SendRunErrorsToConsole();
  return UnlessTaken(sys::TryCreateOutput(outputName, creation, files.input, files.output));
}

bool PublishOutput(const Match &match, MatchFiles &files, std::string_view refusal) {
  if (UnlessTaken(sys::TryPublishOutput(files.output, files.input)))
    return true;
  sys::ConsoleWriteLineEnd(); // after the progress line
  RefuseMatch(match, refusal);
  return false;
}

void ShowMatchLine(std::string_view action, const Match &match) {
  sys::ConsoleWriteLineEnd();
  sys::ConsoleWrite(action);
  sys::ConsoleWriteName(match.foundName);
  sys::ConsoleWriteLineEnd();
}

void WriteBlock(MatchFiles &files, const uint8_t *block, size_t count) {
  if (WriteTransfer(files, block, count) != count)
    StopOnShortWrite();
}

size_t WriteTransfer(MatchFiles &files, const uint8_t *bytes, size_t count) {
  return count > 0 ? sys::BlockWrite(files.output.file, bytes, count) : 0;
}

void StopOnShortWrite() {
  sys::RunError(sys::kErrorDiskWrite);
}

void CloseMatch(MatchFiles &files) {
  Close(files.stream);
  sys::DiscardOutput(files.output);
  sys::Close(files.input);
}

void RefuseMatch(const Match &match, std::string_view message) {
  sys::ConsoleWriteName(match.foundName);
  sys::ConsoleWrite(message);
  sys::ConsoleWriteLineEnd();
}
