// A fresh temporary directory for each test, the files in it, and the runs of
// a program there.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "PtyRun.h"

namespace e2e {

// One test's directory, removed with everything in it at
// the end. Names are relative to it.
class Sandbox {
public:
  Sandbox();
  // The same in a directory of the test's choice, such as a file system
  // mounted for it.
  explicit Sandbox(const std::string &parent);
  ~Sandbox();
  Sandbox(const Sandbox &) = delete;
  Sandbox &operator=(const Sandbox &) = delete;

  const std::string &Path() const { return work_; }
  std::string PathOf(const std::string &name) const;

  void WriteFile(const std::string &name, std::string_view bytes) const;
  // A file of the given size filled with SampleString(size, seed).
  std::string WriteFileOfSize(const std::string &name, size_t size, unsigned seed = 0) const;
  void MakeDirectory(const std::string &name) const;
  void MakeSymlink(const std::string &target, const std::string &name) const;
  void SetMode(const std::string &name, unsigned mode) const;

  std::string ReadFile(const std::string &name) const;
  bool Exists(const std::string &name) const; // a dangling link counts
  // The names in a directory of the sandbox, sorted by their bytes.
  std::vector<std::string> List(const std::string &directory = "") const;

  // Runs the program with the arguments (argv[0] is the program's own name).
  RunResult Run(const std::string &program, const std::vector<std::string> &arguments,
                const RunOptions &options = {}) const;

private:
  std::string root_; // holds work_ and the copies of programs for other users
  std::string work_;
};

} // namespace e2e
