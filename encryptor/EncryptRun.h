#pragma once

#include <string>

namespace kestrix {

// Enciphers every file that matches the argument into a ".cpt" file in the
// current directory.
void EncryptRun(std::string argument, std::string keyFileName);

} // namespace kestrix
