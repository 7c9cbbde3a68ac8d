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

OutputStart CreateOutput(MatchFiles &files, const std::string &outputName, sys::Creation creation,
                         const sys::FileId &expected) {
  // Standard output carries the run's data from here on: a report there would
  // land in the middle of it.
  if (outputName.empty())
    sys::SendRunErrorsToConsole();
  int number = sys::TryCreateOutput(outputName, creation, files.input, files.output, expected);
  if (number == sys::kErrorFileExists)
    return OutputStart::Taken;
  if (number == sys::kErrorCannotReplace)
    return OutputStart::CannotReplace;
  if (number != 0)
    sys::RunError(number);
  return OutputStart::Created;
}

bool PublishOutput(const Match &match, MatchFiles &files, std::string_view done) {
  int number = sys::TryPublishOutput(files.output, files.input);
  if (number == 0)
    return true;
  if (number != sys::kErrorFileExists && number != sys::kErrorCannotReplace)
    sys::RunError(number);
  sys::ConsoleWriteLineEnd(); // after the progress line
  sys::ConsoleWriteName(match.foundName);
  sys::ConsoleWrite(" was not ");
  sys::ConsoleWrite(done);
  sys::ConsoleWrite(number == sys::kErrorFileExists ? ": its output name was taken meanwhile."
                                                    : ": its output name cannot be replaced.");
  sys::ConsoleWriteLineEnd();
  return false;
}

void ShowMatchLine(std::string_view action, const Match &match) {
  sys::ConsoleWriteLineEnd();
  sys::ConsoleWrite(action);
  sys::ConsoleWriteName(match.foundName);
  sys::ConsoleWriteLineEnd();
}

void WriteBlock(MatchFiles &files, const uint8_t *block, size_t count) {
  if (count > 0 && sys::BlockWrite(files.output.file, block, count) != count)
    sys::RunError(sys::kErrorDiskWrite);
}

void CloseMatch(MatchFiles &files) {
  Close(files.stream);
  if (int number = sys::DiscardOutput(files.output); number != 0)
    sys::RunError(number);
  sys::Close(files.input);
}

void RefuseMatch(const Match &match, std::string_view message) {
  sys::ConsoleWriteName(match.foundName);
  sys::ConsoleWrite(message);
  sys::ConsoleWriteLineEnd();
}
