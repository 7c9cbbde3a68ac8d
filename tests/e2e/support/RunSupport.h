// What the run tests share: the texts the runs show, the one check of a
// run-time error report, and a snapshot of the files on disk to compare whole.
// The enciphered form of a file, worked out on its own from the format's
// definition, is plain::EncipheredForm.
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
#include <system_error>

#include "Harness.h"
#include "tests/support/PlainKeystream.h"

namespace e2e {

inline const std::string kKeyName = "kestrix.exe";

using plain::EncipheredForm;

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
// The prompt for another output name when the default one is taken.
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
    } else if (testing::AssertionResult equal = SameBytes(found->second, bytes); !equal) {
      same = false;
      differences += "\n  " + name + ": " + equal.message();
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
  std::error_code error;
  if (!std::filesystem::remove(sandbox.PathOf(name), error)) {
    ADD_FAILURE() << "cannot remove " << sandbox.PathOf(name) << ": " << error.message();
  }
}

// Succeeds when the program exited with the error number after its console
// showed exactly consoleBefore (written with "\n" line ends), and the report
// stands where standard output goes in the mode: after the console text on a
// terminal, alone on standard output otherwise (without a terminal the
// console, without its progress redraws, is on standard error).
inline testing::AssertionResult ShowsRunError(const RunResult &result, Mode mode,
                                              std::string_view consoleBefore, int number) {
  if (testing::AssertionResult ended = ExitedWith(result, number); !ended) {
    return ended;
  }
  const std::string console(consoleBefore);
  const std::string report = RunErrorReport(number);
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
    if (testing::AssertionResult same =
            compare("standard error", result.stderr_, WithoutRedraws(console));
        !same) {
      return same;
    }
    return compare("standard output", result.stdout_, report);
  }
  return testing::AssertionFailure() << "unknown mode";
}

} // namespace e2e
