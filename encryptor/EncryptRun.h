#pragma once

#include <string>

// Enciphers every file that matches the argument into a ".cpt" file in the
// current directory.
void EncryptRun(std::string argument, std::string keyFileName);
