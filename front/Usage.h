#pragma once

#include <span>
#include <string_view>

namespace kestrix {

extern const std::span<const std::string_view> kEncryptorUsage;
extern const std::span<const std::string_view> kDecryptorUsage;

void ShowUsage(std::span<const std::string_view> lines);
// The same lines on standard output, for --help: a screen to pipe or page.
void WriteUsageToStandardOutput(std::span<const std::string_view> lines);

} // namespace kestrix
