#pragma once

#include <string>

// Restores every matching ".cpt" file as "$" followed by the name it carries,
// in the current directory.
void DecryptRun(std::string argument, std::string keyFileName);
