#include "front/MatchFrame.h"

#include "front/EmptyKey.h"
#include "platform/Console.h"
#include "platform/DirSearch.h"
#include "platform/Path.h"
#include "platform/RunError.h"

void ForEachMatch(const std::string &argument, const std::string &keyFileName,
                  void (*visit)(const Match &match)) {
  Match match{argument, {}, {}, sys::CurrentDirectory() + sys::DirectorySeparator() + keyFileName};
  const std::string directory = sys::SplitPath(argument).directory;
  sys::DirSearch search;
  for (int status = sys::FindFirst(argument, search); status == 0; status = sys::FindNext(search)) {
    match.inputPath = directory + search.found;
    match.foundName = search.found;
    visit(match);
  }
}

void OpenInputAndKey(const Match &match, MatchFiles &files) {
  files.input = sys::OpenExisting(match.inputPath, 1, sys::Access::Read);
  Open(files.stream, match.keyPath);
  if (!Start(files.stream))
    StopOnEmptyKey(match.keyPath);
}

void CreateOutput(MatchFiles &files, const std::string &outputName) {
  files.output = sys::Create(outputName, 1);
}

void ShowMatchLine(std::string_view action, const Match &match) {
  sys::ConsoleWriteLineEnd();
  sys::ConsoleWrite(action);
  sys::ConsoleWrite(match.foundName);
  sys::ConsoleWriteLineEnd();
}

void WriteBlock(MatchFiles &files, const uint8_t *block, size_t count) {
  if (count > 0 && sys::BlockWrite(files.output, block, count) != count)
    sys::RunError(sys::kErrorDiskWrite);
}

void CloseMatch(MatchFiles &files) {
  Close(files.stream);
  if (sys::IsOpen(files.output))
    sys::Close(files.output);
  sys::Close(files.input);
}

void RefuseMatch(const Match &match, std::string_view message) {
  sys::ConsoleWrite(match.foundName);
  sys::ConsoleWrite(message);
  sys::ConsoleWriteLineEnd();
}
