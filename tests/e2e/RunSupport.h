// What the run tests share: the enciphered form of a file worked out on its
// own from the format's definition, the texts the runs show, and a snapshot of
// the files on disk to compare whole.
#pragma once

#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <initializer_list>
#include <iterator>
#include <map>
#include <regex>
#include <string>
#include <string_view>

#include "Harness.h"

namespace e2e {

inline const std::string kKeyName = "kestrix.exe";

// The weight of the first key byte after every wrap, part of the file format.
inline constexpr uint32_t kRestartWeight = 1;

// The enciphered file for a plain file under the key file's bytes: the name
// length, the name and the data, each byte with the next delta added modulo
// 256. The deltas: key bytes from offset S / 2 to the end, then from offset 0
// again and again; the weight starts at S / 2, grows by one per byte and is
// kRestartWeight at every wrap; delta = 32-bit product rem 255 with the sign
// of the product. The name is stored whole, whatever it holds.
inline std::string EncipheredForm(std::string_view key, std::string_view storedName,
                                  std::string_view data) {
  std::string plain = static_cast<char>(static_cast<unsigned char>(storedName.size())) +
                      std::string(storedName) + std::string(data);
  const size_t size = key.size();
  size_t offset = size / 2;
  uint32_t weight = static_cast<uint32_t>(size / 2);
  for (char &byte : plain) {
    uint32_t product = static_cast<unsigned char>(key[offset]) * weight;
    int32_t delta = static_cast<int32_t>(product) % 255;
    byte = static_cast<char>(static_cast<unsigned char>(byte) + static_cast<uint32_t>(delta));
    weight += 1;
    if (++offset == size) {
      offset = 0;
      weight = kRestartWeight;
    }
  }
  return plain;
}

// The console texts of a run.
inline std::string Encrypting(const std::string &foundName) {
  return "\nEncrypting " + foundName + "\n";
}
inline std::string Decrypting(const std::string &foundName) {
  return "\nDecrypting " + foundName + "\n";
}
inline std::string Progress(std::initializer_list<int> percentages) {
  std::string line;
  for (int percentage : percentages) {
    line += "\r" + std::to_string(percentage) + "% done!";
  }
  return line;
}
inline std::string PromptFor(const std::string &defaultOutputName) {
  return "\n" + defaultOutputName + " already exists.  Enter a new output file name.\n";
}
inline const std::string kTryAgain = "\nTry again.\n";

// The report with the place of the failed call written XXXX:XXXX, so that a
// whole console can be compared; a place in any other form stays as it is.
inline std::string MaskPlace(const std::string &text) {
  static const std::regex place("(Runtime error [0-9]{3} at )[0-9A-F]{4}:[0-9A-F]{4}\\.");
  return std::regex_replace(text, place, "$1XXXX:XXXX.");
}
inline std::string RunErrorReport(int number) {
  std::string digits = std::to_string(number);
  digits.insert(0, digits.size() < 3 ? 3 - digits.size() : 0, '0');
  return "Runtime error " + digits + " at XXXX:XXXX.\n";
}

// Every "%D" in the text replaced by the sandbox's real path, as the programs
// see their current directory.
inline std::string InSandbox(const Sandbox &sandbox, std::string text) {
  const std::string directory = std::filesystem::canonical(sandbox.Path()).string();
  for (size_t at = text.find("%D"); at != std::string::npos; at = text.find("%D", at)) {
    text.replace(at, 2, directory);
    at += directory.size();
  }
  return text;
}

// Succeeds when the bytes are equal; else names what differs, the sizes and
// the first differing offset, and shows the bytes around it (whole bytes only
// when both are short).
inline testing::AssertionResult SameContent(const std::string &what, std::string_view actual,
                                            std::string_view expected) {
  if (actual == expected) {
    return testing::AssertionSuccess();
  }
  if (actual.size() <= 512 && expected.size() <= 512) {
    return testing::AssertionFailure() << what << ": " << SameBytes(actual, expected).message();
  }
  size_t at = 0;
  while (at < actual.size() && at < expected.size() && actual[at] == expected[at]) {
    ++at;
  }
  size_t from = at > 24 ? at - 24 : 0;
  auto excerpt = [&](std::string_view bytes) {
    return from >= bytes.size() ? std::string() : Printable(bytes.substr(from, 48));
  };
  return testing::AssertionFailure()
         << what << ": bytes differ at offset " << at << " (actual has " << actual.size()
         << " bytes, expected " << expected.size() << ")\n  expected from offset " << from << ": \""
         << excerpt(expected) << "\"\n  actual from offset " << from << ":   \"" << excerpt(actual)
         << "\"";
}

// The entries below a directory of the sandbox, by their path from it: a file
// by its bytes, a directory as kDirectoryEntry, a link as "-> " and its target
// (links are not followed).
using Tree = std::map<std::string, std::string>;
inline const std::string kDirectoryEntry = "<directory>";

inline std::string LinkEntry(const std::string &target) {
  return "-> " + target;
}

inline Tree Snapshot(const Sandbox &sandbox, const std::string &directory = "") {
  namespace fs = std::filesystem;
  Tree tree;
  const fs::path base = sandbox.PathOf(directory);
  for (const fs::directory_entry &entry : fs::recursive_directory_iterator(base)) {
    std::string name = fs::relative(entry.path(), base).string();
    if (entry.is_symlink()) {
      tree[name] = LinkEntry(fs::read_symlink(entry.path()).string());
    } else if (entry.is_directory()) {
      tree[name] = kDirectoryEntry;
    } else {
      tree[name] = sandbox.ReadFile(directory.empty() ? name : directory + "/" + name);
    }
  }
  return tree;
}

// Succeeds when the sandbox holds exactly the expected entries.
inline testing::AssertionResult DirectoryHolds(const Sandbox &sandbox, const Tree &expected) {
  const Tree actual = Snapshot(sandbox);
  bool same = true;
  std::string differences;
  for (const auto &[name, bytes] : expected) {
    auto found = actual.find(name);
    if (found == actual.end()) {
      same = false;
      differences += "\n  missing: " + name;
    } else if (testing::AssertionResult equal = SameContent(name, found->second, bytes); !equal) {
      same = false;
      differences += std::string("\n  ") + equal.message();
    }
  }
  for (const auto &[name, bytes] : actual) {
    if (expected.count(name) == 0) {
      same = false;
      differences += "\n  not expected: " + name + " (" + std::to_string(bytes.size()) +
                     " bytes: \"" + Printable(bytes.substr(0, 48)) +
                     (bytes.size() > 48 ? "...\")" : "\")");
    }
  }
  if (same) {
    return testing::AssertionSuccess();
  }
  return testing::AssertionFailure() << "the files on disk differ:" << differences;
}

// A second name for a file: the same device and inode.
inline void MakeHardLink(const Sandbox &sandbox, const std::string &target,
                         const std::string &name) {
  if (link(sandbox.PathOf(target).c_str(), sandbox.PathOf(name).c_str()) != 0) {
    ADD_FAILURE() << "cannot link " << name << " to " << target;
  }
}

// A whole file outside the sandbox: a built program, a fixture.
inline std::string ReadOutside(const std::string &path) {
  std::ifstream file(path, std::ios::binary);
  if (!file) {
    ADD_FAILURE() << "cannot read " << path;
    return {};
  }
  return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
}

inline void Remove(const Sandbox &sandbox, const std::string &name) {
  std::filesystem::remove(sandbox.PathOf(name));
}

// Succeeds when the program exited with the status and showed the console
// text (written with "\n" line ends) followed by the report (empty: none),
// which goes to standard output: on a terminal both are on the screen; with
// standard output piped the report is all there is on it; without a terminal
// both are on standard output.
inline testing::AssertionResult ShowsConsoleAndReport(const RunResult &result, Mode mode,
                                                      const std::string &console,
                                                      const std::string &report, int status) {
  if (testing::AssertionResult ended = ExitedWith(result, status); !ended) {
    return ended;
  }
  auto compare = [](const char *stream, const std::string &actual, const std::string &expected) {
    testing::AssertionResult same = SameBytes(MaskPlace(actual), expected);
    return same ? same : testing::AssertionFailure() << "on " << stream << ": " << same.message();
  };
  switch (mode) {
  case Mode::Terminal:
    return compare("the screen", result.screen, OnScreen(console + report));
  case Mode::TerminalStdoutPiped:
    if (testing::AssertionResult same = compare("the screen", result.screen, OnScreen(console));
        !same) {
      return same;
    }
    return compare("standard output", result.stdout_, report);
  case Mode::NoTerminal:
    if (testing::AssertionResult same = compare("standard error", result.stderr_, ""); !same) {
      return same;
    }
    return compare("standard output", result.stdout_, console + report);
  }
  return testing::AssertionFailure() << "unknown mode";
}

} // namespace e2e
