#include "front/CheckInputFile.h"

#include "platform/Console.h"
#include "platform/DirSearch.h"
#include "platform/File.h"
#include "platform/Path.h"

namespace {

bool EndsInEncipheredExtension(const std::string &name) {
  if (name.size() < 4)
    return false;
  std::string_view last(name.data() + name.size() - 4, 4);
  return last == ".cpt" || last == ".CPT";
}

void Report(CheckResult result, const std::string &text, ExtensionRule rule) {
  const char *message = nullptr;
  if (result == CheckResult::NotFound)
    message = " was not found.";
  else if (result == CheckResult::NoData)
    message = " had no data.";
  else if (result == CheckResult::WrongKind && rule == ExtensionRule::RequireEnciphered)
    message = kNotEnciphered;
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

// The same on one directory entry, opened where the search found it.
CheckResult CheckEntry(const std::string &path, const std::string &foundName, ExtensionRule rule) {
  sys::File file = sys::OpenExisting(path, kSizeRecord, sys::Access::Read);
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
  Report(result, text, rule);
  return result;
}

CheckResult CheckMatch(uint64_t inputBytes, const std::string &foundName, ExtensionRule rule) {
  CheckResult result = ResultFor(inputBytes, foundName, rule);
  Report(result, foundName, rule);
  return result;
}
