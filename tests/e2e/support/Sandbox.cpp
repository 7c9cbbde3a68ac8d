/*
 * Makes a temporary directory for one test, offers file operations inside it, and starts programs
 * there. The constructor sets root_ and, below it, work_; names given to the methods resolve
 * through PathOf to paths under work_, while root_ also holds the program copy for runs as another
 * user. Run turns its arguments and RunOptions into a RunPlace and leaves the execution to
 * RunProgram. Failed set-up and file steps are mostly reported as test failures without throwing,
 * so a test goes on after them. The destructor removes the whole tree.
 */
#include "Sandbox.h"

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>

#include <gtest/gtest.h>

#include "tests/support/SampleBytes.h"

namespace e2e {
namespace {

// Reads errno, so it must come right after the call that failed.
std::string ErrnoText(const std::string &what) {
  return what + ": " + std::strerror(errno);
}

// Walks the tree below path without following links.
template <typename Visit> void WalkTree(const std::string &path, const Visit &visit) {
  struct stat info {};
  if (lstat(path.c_str(), &info) != 0)
    return;
  // The visit comes before opendir, so a visitor that changes a directory's mode decides whether
  // its entries can be reached.
  visit(path, info);
  if (!S_ISDIR(info.st_mode))
    return;
  DIR *dir = opendir(path.c_str());
  if (dir == nullptr)
    return;
  // Names are gathered and the directory closed before descending, so depth costs no open
  // descriptors and a visitor cannot disturb the listing.
  std::vector<std::string> names;
  while (const dirent *entry = readdir(dir)) {
    std::string name = entry->d_name;
    if (name != "." && name != "..")
      names.push_back(name);
  }
  closedir(dir);
  for (const std::string &name : names)
    WalkTree(path + "/" + name, visit);
}

} // namespace

Sandbox::Sandbox() : Sandbox(std::filesystem::temp_directory_path().string()) {}

Sandbox::Sandbox(const std::string &parent) {
  std::string pattern = (std::filesystem::path(parent) / "kestrix-e2e-XXXXXX").string();
  // mkdtemp writes the unique name over the X's in pattern. When it fails, root_ stays empty and
  // the destructor has nothing to remove.
  if (mkdtemp(pattern.data()) == nullptr) {
    ADD_FAILURE() << ErrnoText("mkdtemp " + pattern);
    return;
  }
  root_ = pattern;
  work_ = root_ + "/work";
  // Open to other users, for the runs as `nobody`.
  chmod(root_.c_str(), 0755);
  if (mkdir(work_.c_str(), 0755) != 0)
    ADD_FAILURE() << ErrnoText("mkdir " + work_);
}

Sandbox::~Sandbox() {
  if (root_.empty())
    return;
  // Directories a test closed to everyone must be opened to be emptied.
  WalkTree(root_, [](const std::string &path, const struct stat &info) {
    if (S_ISDIR(info.st_mode))
      chmod(path.c_str(), 0700);
  });
  std::error_code ignored;
  std::filesystem::remove_all(root_, ignored);
}

std::string Sandbox::PathOf(const std::string &name) const {
  // An empty name means the working directory itself; "a/b" gives work_ + "/a/b".
  return name.empty() ? work_ : work_ + "/" + name;
}

void Sandbox::WriteFile(const std::string &name, std::string_view bytes) const {
  std::ofstream file(PathOf(name), std::ios::binary | std::ios::trunc);
  file.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  // The flush pushes buffered bytes out, so a failed open, write or flush shows here and not
  // unnoticed in the destructor.
  if (!file.flush())
    ADD_FAILURE() << "cannot write " << PathOf(name);
}

std::string Sandbox::WriteFileOfSize(const std::string &name, size_t size, unsigned seed) const {
  std::string bytes = support::SampleString(size, seed);
  WriteFile(name, bytes);
  return bytes;
}

void Sandbox::MakeDirectory(const std::string &name) const {
  std::error_code error;
  std::filesystem::create_directories(PathOf(name), error);
  if (error)
    ADD_FAILURE() << "cannot make directory " << PathOf(name) << ": " << error.message();
}

void Sandbox::MakeSymlink(const std::string &target, const std::string &name) const {
  // The target is stored as given: a relative one resolves from the link's own directory, and it
  // need not exist.
  if (symlink(target.c_str(), PathOf(name).c_str()) != 0)
    ADD_FAILURE() << ErrnoText("symlink " + PathOf(name) + " -> " + target);
}

void Sandbox::SetMode(const std::string &name, unsigned mode) const {
  if (chmod(PathOf(name).c_str(), static_cast<mode_t>(mode)) != 0)
    ADD_FAILURE() << ErrnoText("chmod " + PathOf(name));
}

std::string Sandbox::ReadFile(const std::string &name) const {
  std::ifstream file(PathOf(name), std::ios::binary);
  if (!file) {
    ADD_FAILURE() << "cannot read " << PathOf(name);
    return {};
  }
  return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
}

bool Sandbox::Exists(const std::string &name) const {
  struct stat info {};
  // lstat looks at the link itself, so a dangling symlink counts as existing.
  return lstat(PathOf(name).c_str(), &info) == 0;
}

std::vector<std::string> Sandbox::List(const std::string &directory) const {
  std::vector<std::string> names;
  DIR *dir = opendir(PathOf(directory).c_str());
  if (dir == nullptr) {
    ADD_FAILURE() << ErrnoText("opendir " + PathOf(directory));
    return names;
  }
  while (const dirent *entry = readdir(dir)) {
    std::string name = entry->d_name;
    if (name != "." && name != "..")
      names.push_back(name);
  }
  closedir(dir);
  // readdir promises no order; sorting lets tests compare against a fixed list.
  std::sort(names.begin(), names.end());
  return names;
}
RunResult Sandbox::Run(const std::string &program, const std::vector<std::string> &arguments,
                       const RunOptions &options) const {
  RunResult result;
  RunPlace place;
  place.program = program;
  // Without root the user cannot be switched, so the run keeps the current user and place.account
  // stays empty.
  if (options.unprivileged && geteuid() == 0) {
    place.account = Nobody();
    if (!place.account) {
      ADD_FAILURE() << "no user nobody: check UnprivilegedUnavailable() first";
      return result;
    }
    // The build tree may be closed to other users: run a copy from here.
    std::string bin = root_ + "/bin";
    // The result is ignored because an earlier run in this sandbox may have made the directory.
    mkdir(bin.c_str(), 0755);
    place.program = bin + "/" + std::filesystem::path(program).filename().string();
    std::error_code error;
    std::filesystem::copy_file(program, place.program,
                               std::filesystem::copy_options::overwrite_existing, error);
    chmod(place.program.c_str(), 0755);
    if (error) {
      ADD_FAILURE() << "cannot copy " << program << ": " << error.message();
      return result;
    }
    // Done at each such run, so files added since the last one change owner too. lchown changes a
    // symlink itself, never its target.
    WalkTree(work_, [&](const std::string &entry, const struct stat &) {
      (void)!lchown(entry.c_str(), place.account->uid, place.account->gid);
    });
  }

  // argv[0] is the bare file name, the same whether the original or the copy runs.
  place.argv = {std::filesystem::path(program).filename().string()};
  place.argv.insert(place.argv.end(), arguments.begin(), arguments.end());
  place.directory = PathOf(options.directory);
  if (!options.stdoutFile.empty()) {
    // A relative name is taken from work_, even when the program starts in a subdirectory.
    place.stdoutFile =
        options.stdoutFile[0] == '/' ? options.stdoutFile : PathOf(options.stdoutFile);
  }
  return RunProgram(place, options);
}

} // namespace e2e
