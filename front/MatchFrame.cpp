#include "front/MatchFrame.h"

#include "front/CheckInputFile.h"
#include "front/EmptyKey.h"
#include "platform/Console.h"
#include "platform/Path.h"
#include "platform/RunError.h"

namespace kestrix {

void StartMatches(MatchSearch &matches, const std::string &argument,
                  const std::string &keyFileName) {
  // The input path and found name stay empty until NextMatch fills them in, so the match is not
  // usable before that returns true.
  matches.match =
      Match{argument, {}, {}, keyFileName, sys::JoinPath(sys::CurrentDirectory(), keyFileName)};
  matches.directory = sys::SplitPath(argument).directory;
  matches.status = sys::FindFirst(argument, matches.search);
}

bool NextMatch(MatchSearch &matches) {
  if (matches.status != 0)
    return false;
  // FindFirst has already fetched the first match, so the first call only hands it over; searching
  // on at that point would skip a file. A nonzero status is kept, so calls after the end go on
  // returning false.
  if (matches.started)
    matches.status = sys::FindNext(matches.search);
  matches.started = true;
  if (matches.status != 0)
    return false;
  // The directory part keeps its separator: "in/" and the found name "a.txt" give "in/a.txt".
  matches.match.inputPath = matches.directory + matches.search.found;
  matches.match.foundName = matches.search.found;
  return true;
}

namespace {

void RefuseIrregular(const Match &match, MatchFiles &files) {
  sys::Close(files.input);
  RefuseMatch(match, " is not a regular file.");
}

// Opens the input with its stamp. Another program may have taken it for
// itself since the search: that refuses the match (false), not the run.
bool OpenInput(const Match &match, MatchFiles &files) {
  int number =
      sys::TryOpenExisting(match.inputPath, 1, sys::Access::Read, files.input, &files.inputStamp);
  if (number == sys::kErrorSharingViolation) {
    RefuseMatch(match, kInUseMessage);
    return false;
  }
  if (number != 0)
    sys::RunError(number);
  return true;
}

} // namespace

bool OpenCheckedInput(const Match &match, MatchFiles &files, ExtensionRule rule) {
  if (!OpenInput(match, files))
    return false;
  if (CheckMatch(files.inputStamp.bytes, match.foundName, rule) != CheckResult::Accepted) {
    sys::Close(files.input);
    return false;
  }
  // What is read must be what the validation measured: a device would never end.
  if (!files.inputStamp.regular) {
    RefuseIrregular(match, files);
    return false;
  }
  return true;
}

bool ReopenChangedInput(const Match &match, MatchFiles &files) {
  sys::FileStamp now;
  // The file's identity decides, not its size or time, so a file changed in place keeps its open
  // handle. A name that shows nothing also leads to the reopening below, which replaces the stamp
  // along with the handle.
  if (sys::StampOf(match.inputPath, now) && now.id == files.inputStamp.id)
    return true;
  sys::Close(files.input);
  if (!OpenInput(match, files))
    return false;
  if (!files.inputStamp.regular) {
    RefuseIrregular(match, files);
    return false;
  }
  return true;
}

void StartKey(const Match &match, MatchFiles &files) {
  if (!Start(files.stream))
    StopOnEmptyKey(match.keyPath);
}

ProtectedFiles ProtectedOf(const Match &match, const MatchFiles &files) {
  return ProtectedFiles{match.inputPath, match.keyName, files.inputStamp.id, files.stream.stamp.id};
}

OutputRefusal CreateOutput(MatchFiles &files, const OutputChoice &choice, sys::SourcePlace where) {
  // Standard output carries the run's data from here on: a report there would
  // land in the middle of it.
  if (choice.name.empty())
    sys::SendRunErrorsToConsole();
  const int number = sys::TryCreateOutput(choice.name, choice.creation, files.input, files.output,
                                          choice.accepted);
  const OutputRefusal refusal = RefusalOfError(number);
  if (number != 0 && refusal == OutputRefusal::None)
    sys::RunError(number, where);
  return refusal;
}

bool PublishOutput(const Match &match, MatchFiles &files, OutputRule rule, sys::SourcePlace where) {
  const int number = sys::TryPublishOutput(files.output, files.input);
  if (number == 0)
    return true;
  const OutputRefusal refusal = RefusalOfError(number);
  if (refusal == OutputRefusal::None)
    sys::RunError(number, where);
  // After the progress line, on a line of its own.
  std::string line(1, '\n');
  line.append(sys::ShownName(match.foundName))
      .append(RefusalMessage(rule, refusal))
      .push_back('\n');
  sys::ConsoleWrite(line);
  return false;
}

void ShowMatchLine(std::string_view action, const Match &match) {
  std::string line(1, '\n');
  line.append(action).append(sys::ShownName(match.foundName)).push_back('\n');
  sys::ConsoleWrite(line);
}

bool ReadTransfer(const Match &match, MatchFiles &files, uint8_t *bytes, size_t count,
                  bool afterProgress, size_t &got) {
  const int number = sys::TryBlockRead(files.input, bytes, count, got);
  if (number == sys::kErrorLockViolation) {
    if (afterProgress)
      sys::ConsoleWrite("\n");
    RefuseMatch(match, kInUseMessage);
    return false;
  }
  if (number != 0)
    sys::RunError(number);
  return true;
}

void WriteBlock(MatchFiles &files, const uint8_t *block, size_t count) {
  // Both counts are in records: 512 asked and 300 stored ends the program. A count of zero passes,
  // since WriteTransfer then returns 0 without touching the file.
  if (WriteTransfer(files, block, count) != count)
    StopOnShortWrite();
}

size_t WriteTransfer(MatchFiles &files, const uint8_t *bytes, size_t count) {
  return count > 0 ? sys::BlockWrite(files.output.file, bytes, count) : 0;
}

void StopOnShortWrite() {
  // BlockWrite reports a full disk as a short count, not as an error, so the number is supplied
  // here.
  sys::RunError(sys::kErrorDiskWrite);
}

void CloseMatch(MatchFiles &files) {
  // The input must still be open when this is called: sys::Close on a closed file ends the
  // program, so a match refused by OpenCheckedInput, whose input is already closed, must not come
  // here.
  if (int number = sys::DiscardOutput(files.output); number != 0)
    sys::RunError(number);
  sys::Close(files.input);
}

void RefuseMatch(const Match &match, std::string_view message) {
  sys::ConsoleWrite(sys::ShownName(match.foundName) + std::string(message) + "\n");
}

} // namespace kestrix
