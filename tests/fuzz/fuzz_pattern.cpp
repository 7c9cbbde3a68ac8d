// The directory search's pattern matcher, the directory search itself and
// the path split, on arbitrary names and patterns.
//
//   - sys::MatchesPattern(name, pattern) against a plain table-filling matcher
//     ("*" any run, "?" one character, everything else itself) over the
//     characters of both texts (a valid UTF-8 sequence, or a byte that is
//     part of none), and that matcher against fnmatch where the two agree by
//     definition;
//   - FindFirst/FindNext over a fixed scratch directory (regular files with
//     awkward names, links, a dangling link, directories, a FIFO, a socket)
//     with the pattern as the last component, and with its own directory part
//     when that stays inside the scratch directory: the matches are the
//     regular files (or links to them) that the plain matcher accepts, in
//     byte order; a pattern holding a NUL byte or a missing directory finds
//     nothing;
//   - sys::SplitPath on the name and on the pattern: the three parts put together
//     give the text back, the directory is empty or ends in "/", the name
//     holds no "/" and no ".", the extension is empty or starts with "." and
//     holds no "/".
// No timeout on patterns of many stars ("*a*a*a...b"): run with -timeout.
//
// Input layout: bytes 0 and 1 (little-endian) give the pattern's length,
// taken modulo the rest's size + 1; the pattern comes next, the name is what
// follows it.
#include <fnmatch.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "FuzzScratch.h"
#include "platform/DirSearch.h"
#include "platform/Path.h"
#include "platform/Wildcard.h"

namespace {

std::string gScratch;

// The text cut into its characters, decoded by value: a sequence is UTF-8
// when its lead gives its length, every further byte is a continuation, and
// the value needs that many bytes, is no surrogate and is at most U+10FFFF.
void Characters(std::string_view text, std::vector<std::string_view> &characters) {
  characters.clear();
  size_t at = 0;
  while (at < text.size()) {
    const auto lead = static_cast<unsigned char>(text[at]);
    const size_t length = lead < 0x80       ? 1
                          : lead >> 5 == 6  ? 2
                          : lead >> 4 == 14 ? 3
                          : lead >> 3 == 30 ? 4
                                            : 0;
    bool valid = length == 1;
    if (length > 1 && at + length <= text.size()) {
      uint32_t value = lead & (0x7F >> length);
      valid = true;
      for (size_t k = 1; k < length; ++k) {
        const auto byte = static_cast<unsigned char>(text[at + k]);
        valid = valid && (byte & 0xC0) == 0x80;
        value = value << 6 | (byte & 0x3F);
      }
      const uint32_t smallest[] = {0, 0, 0x80, 0x800, 0x10000};
      valid = valid && value >= smallest[length] && value <= 0x10FFFF &&
              (value < 0xD800 || value > 0xDFFF);
    }
    const size_t taken = valid ? length : 1;
    characters.push_back(text.substr(at, taken));
    at += taken;
  }
}

// Fills the table of "the first i pattern characters match the first j name
// characters" one pattern character at a time.
bool PlainMatch(std::string_view nameText, std::string_view patternText) {
  // Kept: the search calls this for every entry.
  static std::vector<std::string_view> name, pattern;
  static std::vector<char> row, next;
  Characters(nameText, name);
  Characters(patternText, pattern);
  row.assign(name.size() + 1, 0);
  next.assign(name.size() + 1, 0);
  row[0] = 1;
  for (std::string_view c : pattern) {
    next[0] = c == "*" && row[0];
    for (size_t j = 1; j <= name.size(); ++j)
      if (c == "*")
        next[j] = row[j] || next[j - 1];
      else
        next[j] = (c == "?" || c == name[j - 1]) && row[j - 1];
    row.swap(next);
  }
  return row[name.size()] != 0;
}

bool IsAscii(std::string_view text) {
  return std::all_of(
      text.begin(), text.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; });
}

// fnmatch without flags reads "[" and "\" itself, stops at a NUL, takes bytes
// for characters in the C locale, and backtracks at every "*": only plain,
// short ASCII cases go to it.
bool FnmatchComparable(std::string_view name, std::string_view pattern) {
  return pattern.size() <= 64 && name.size() <= 64 && IsAscii(name) && IsAscii(pattern) &&
         pattern.find_first_of(std::string_view("[\\\0", 3)) == std::string_view::npos &&
         name.find('\0') == std::string_view::npos &&
         std::count(pattern.begin(), pattern.end(), '*') <= 4;
}

void CheckMatcher(const std::string &name, const std::string &pattern) {
  const bool expected = PlainMatch(name, pattern);
  if (sys::MatchesPattern(name, pattern) != expected)
    Broken("MatchesPattern(\"%s\", \"%s\") is %d, expected %d", Shown(name).c_str(),
           Shown(pattern).c_str(), !expected, expected);
  if (FnmatchComparable(name, pattern) &&
      (fnmatch(pattern.c_str(), name.c_str(), 0) == 0) != expected)
    Broken("the plain matcher and fnmatch differ on \"%s\", \"%s\"", Shown(name).c_str(),
           Shown(pattern).c_str());
}

void CheckSplit(const std::string &path) {
  const sys::PathParts parts = sys::SplitPath(path);
  if (parts.directory + parts.name + parts.extension != path)
    Broken("SplitPath(\"%s\") gives \"%s\" \"%s\" \"%s\", which do not make it up",
           Shown(path).c_str(), Shown(parts.directory).c_str(), Shown(parts.name).c_str(),
           Shown(parts.extension).c_str());
  if (!parts.directory.empty() && parts.directory.back() != '/')
    Broken("SplitPath(\"%s\"): directory \"%s\" does not end in /", Shown(path).c_str(),
           Shown(parts.directory).c_str());
  if (parts.name.find_first_of("/.") != std::string::npos)
    Broken("SplitPath(\"%s\"): name \"%s\" holds / or .", Shown(path).c_str(),
           Shown(parts.name).c_str());
  if (!parts.extension.empty() &&
      (parts.extension[0] != '.' || parts.extension.find('/') != std::string::npos))
    Broken("SplitPath(\"%s\"): extension \"%s\"", Shown(path).c_str(),
           Shown(parts.extension).c_str());
}

// The directory part of a pattern stays inside the scratch directory unless
// a component of it is "..".
bool StaysInside(const std::string &directoryPart) {
  size_t start = 0;
  while (start < directoryPart.size()) {
    size_t slash = directoryPart.find('/', start);
    if (slash == std::string::npos)
      slash = directoryPart.size();
    if (directoryPart.compare(start, slash - start, "..") == 0)
      return false;
    start = slash + 1;
  }
  return true;
}

// The regular files, or links to them, in the pattern's directory whose names
// the plain matcher accepts, in byte order.
std::vector<std::string> ExpectedMatches(const std::string &pattern) {
  std::vector<std::string> matches;
  if (pattern.find('\0') != std::string::npos)
    return matches;
  const size_t slash = pattern.find_last_of('/');
  const std::string directory =
      gScratch + "/" + (slash == std::string::npos ? "" : pattern.substr(0, slash + 1));
  const std::string last = slash == std::string::npos ? pattern : pattern.substr(slash + 1);
  std::error_code error;
  if (!std::filesystem::is_directory(directory, error))
    return matches;
  for (const auto &entry : std::filesystem::directory_iterator(directory)) {
    const std::string name = entry.path().filename().string();
    if (PlainMatch(name, last) && std::filesystem::is_regular_file(entry.status()))
      matches.push_back(name);
  }
  std::sort(matches.begin(), matches.end());
  return matches;
}

void CheckSearch(const std::string &pattern) {
  const std::vector<std::string> expected = ExpectedMatches(pattern);
  sys::DirSearch search;
  std::vector<std::string> found;
  for (int status = sys::FindFirst(gScratch + "/" + pattern, search); status == 0;
       status = sys::FindNext(search)) {
    found.push_back(search.found);
    if (found.size() > expected.size())
      break;
  }
  if (found != expected)
    Broken("the search for \"%s\" found %zu entries (first \"%s\"), expected %zu (first \"%s\")",
           Shown(pattern).c_str(), found.size(), found.empty() ? "" : Shown(found[0]).c_str(),
           expected.size(), expected.empty() ? "" : Shown(expected[0]).c_str());
}

void MakeFile(const std::string &name) {
  WriteWholeFile(gScratch + "/" + name, Bytes{'x'});
}

void MakeSocket(const std::string &name) {
  const std::string path = gScratch + "/" + name;
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  if (path.size() >= sizeof address.sun_path)
    return; // a scratch path too long for a socket: the search meets one kind less
  std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
  int fd = socket(AF_UNIX, SOCK_STREAM, 0);
  if (fd < 0 || bind(fd, reinterpret_cast<sockaddr *>(&address), sizeof address) != 0)
    Broken("cannot make the socket %s: %s", path.c_str(), std::strerror(errno));
  close(fd);
}

// Names that patterns trip over: dots, wildcard characters, separators of
// other systems, blanks, control and high bytes, letter case, a long name.
void FillScratch() {
  for (const char *name :
       {"a",        "ab",    "abc.txt", "ABC.TXT", "X.cpt",       "X.CPT",  ".hidden", "a.b.c",
        "*",        "?",     "*.*",     "sp ace",  "back\\slash", "co:lon", "tab\t",   "\x01ctl",
        "\xff\xfe", "[set]", "dots..",  "e",       "ee",          "eee",    "eeee.e"})
    MakeFile(name);
  MakeFile(std::string(200, 'n') + ".long");
  std::filesystem::create_directory(gScratch + "/d");
  for (const char *name : {"d/a", "d/b.cpt", "d/.x", "d/aa"})
    MakeFile(name);
  std::filesystem::create_directory(gScratch + "/d/sub");
  std::filesystem::create_directory(gScratch + "/dir.d");
  if (mkfifo((gScratch + "/fifo.p").c_str(), 0644) != 0)
    Broken("cannot make the FIFO: %s", std::strerror(errno));
  MakeSocket("sock.s");
  std::filesystem::create_symlink("abc.txt", gScratch + "/link.txt");
  std::filesystem::create_symlink("nowhere", gScratch + "/dangling.txt");
  std::filesystem::create_directory_symlink("d", gScratch + "/linkdir");
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***) {
  gScratch = MakeScratchDirectory("pattern");
  FillScratch();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  if (size < 2)
    return 0;
  const size_t rest = size - 2;
  const size_t patternLength = (size_t{data[0]} | size_t{data[1]} << 8) % (rest + 1);
  const std::string pattern(reinterpret_cast<const char *>(data + 2), patternLength);
  const std::string name(reinterpret_cast<const char *>(data + 2 + patternLength),
                         rest - patternLength);

  CheckMatcher(name, pattern);
  CheckSplit(name);
  CheckSplit(pattern);
  const size_t slash = pattern.find_last_of('/');
  if (StaysInside(slash == std::string::npos ? "" : pattern.substr(0, slash + 1)))
    CheckSearch(pattern);
  return 0;
}
