// What differs between the two programs. Each program defines its own
// Program constant and hands it to the entry; the front never asks which
// program it is part of.
#pragma once

#include <span>
#include <string>
#include <string_view>

namespace kestrix {

enum class ExtensionRule {
  RefuseEnciphered,  // the encryptor: names ending in ".cpt" or ".CPT" are the wrong kind
  RequireEnciphered, // the decryptor: only those are the right kind
};

struct Program {
  std::string_view name; // as --version names it: "kestrix" or "dekestrix"
  std::span<const std::string_view> usageLines;
  ExtensionRule extensionRule;
  void (*run)(std::string argument, std::string keyFileName);
};

} // namespace kestrix
