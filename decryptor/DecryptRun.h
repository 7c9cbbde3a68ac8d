#pragma once

#include <string>

namespace kestrix {

// Restores every matching ".cpt" file as "$" followed by the name it carries,
// in the current directory.
void DecryptRun(std::string argument, std::string keyFileName);

} // namespace kestrix
