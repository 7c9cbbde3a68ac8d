#pragma once

#include <string>

#include "platform/File.h"

namespace kestrix {

// The files a run's output must never be written over: the input of the
// current match and the key file.
struct ProtectedFiles {
  std::string inputPath;
  std::string keyName; // as the key file is opened, relative to the start directory
};

// Whether an output under this name (the empty name: standard output) would
// write over one of them, through any spelling, path or link.
inline bool WritesOver(const std::string &outputName, const ProtectedFiles &protectedFiles) {
  return sys::SameFile(outputName, protectedFiles.inputPath) ||
         sys::SameFile(outputName, protectedFiles.keyName);
}

} // namespace kestrix
