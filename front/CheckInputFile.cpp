#include "front/CheckInputFile.h"

#include <algorithm>

#include "platform/Console.h"
#include "platform/DirSearch.h"
#include "platform/File.h"
#include "platform/Path.h"
#include "platform/RunError.h"

namespace kestrix {

namespace {

char FoldedLetter(char c) {
  return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

// Where names ignore case, "Report.Cpt" is the same name as "Report.cpt": its
// extension must be one too, or a pattern would match a file that the
// extension test then refuses, and the encryptor would encipher a .cpt file.
bool EndsInEncipheredExtension(const std::string &name) {
  if (name.size() < 4)
    return false;
  std::string_view last(name.data() + name.size() - 4, 4);
  if (!sys::NamesIgnoreCase())
    return last == ".cpt" || last == ".CPT";
  return std::equal(last.begin(), last.end(), ".cpt",
                    [](char a, char b) { return FoldedLetter(a) == b; });
}

void Report(CheckResult result, const std::string &text, ExtensionRule rule) {
  const char *message = nullptr;
  if (result == CheckResult::NotFound)
    message = " was not found.";
  else if (result == CheckResult::NoData)
    message = " had no data.";
  else if (result == CheckResult::WrongKind && rule == ExtensionRule::RequireEnciphered)
    message = kNotEnciphered;
  else if (result == CheckResult::InUse)
    message = kInUseMessage;
  if (message != nullptr)
    sys::ConsoleWrite(sys::ShownName(text) + message + "\n");
}

// The extension test alone, on a found name.
bool HasWrongKind(const std::string &foundName, ExtensionRule rule) {
  bool enciphered = EndsInEncipheredExtension(foundName);
  return rule == ExtensionRule::RefuseEnciphered ? enciphered : !enciphered;
}

// The size and extension tests, on the entry's size in bytes and its found name.
CheckResult ResultFor(uint64_t bytes, const std::string &foundName, ExtensionRule rule) {
  CheckResult result = bytes / kSizeRecord == 0 ? CheckResult::NoData : CheckResult::Accepted;
  if (HasWrongKind(foundName, rule))
    result = CheckResult::WrongKind;
  return result;
}

// The same on one directory entry, opened where the search found it. A file
// that another program holds without sharing it with readers is that
// program's trouble, not the run's: it is InUse.
CheckResult CheckEntry(const std::string &path, const std::string &foundName, ExtensionRule rule) {
  sys::File file;
  int number = sys::TryOpenExisting(path, kSizeRecord, sys::Access::Read, file);
  if (number == sys::kErrorSharingViolation)
    return HasWrongKind(foundName, rule) ? CheckResult::WrongKind : CheckResult::InUse;
  if (number != 0)
    sys::RunError(number);
  const uint64_t bytes = sys::FileSize(file) * kSizeRecord;
  sys::Close(file);
  return ResultFor(bytes, foundName, rule);
}

} // namespace

CheckResult CheckInputFile(const std::string &text, ExtensionRule rule) {
  if (text == "*.*")
    return CheckResult::AllFilesPattern;
  sys::DirSearch search;
  CheckResult result = CheckResult::NotFound;
  if (sys::FindFirst(text, search) == 0)
    result = CheckEntry(sys::SplitPath(text).directory + search.found, search.found, rule);
  if (result == CheckResult::InUse)
    return CheckResult::Accepted;
  Report(result, text, rule);
  return result;
}

CheckResult CheckMatch(uint64_t inputBytes, const std::string &foundName, ExtensionRule rule) {
  CheckResult result = ResultFor(inputBytes, foundName, rule);
  Report(result, foundName, rule);
  return result;
}

} // namespace kestrix
