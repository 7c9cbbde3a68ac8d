#pragma once

#include <string>

namespace kestrix {

// An empty key file gives no keystream: both programs say so and end with
// exit status 1, before any output is created.
[[noreturn]] void StopOnEmptyKey(const std::string &keyPath);

} // namespace kestrix
