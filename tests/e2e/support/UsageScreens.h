// The two usage screens, as the programs show them on every system, and the
// runs that show them.
#pragma once

#include <ostream>
#include <string>
#include <vector>

namespace e2e {

// A program run with an argument count that brings up its usage screen.
struct UsageCase {
  const char *name;
  const char *program;
  std::vector<std::string> arguments;
  std::string screen;
};

inline void PrintTo(const UsageCase &c, std::ostream *os) {
  *os << c.name;
}

inline const std::string kEncryptorScreen =
    "Command Line Usage Syntax\n"
    "~~~~~~~~~~~~~~~~~~~~~~~~~\n"
    "KESTRIX [Filename]\n"
    "        [Filename] is the file to be encrypted.\n"
    "        [Filename] can be any valid file.\n"
    "        Wild cards can be used.\n"
    "When the program is encrypted,\n"
    "the resulting encrypted file will have the same filename,\n"
    "but with the default extension .cpt .\n"
    "if the default output file already exists, it will ask you\n"
    "to input another.\n"
    "Copyright (C) 2026 the Kestrix developers\n"
    "Kestrix 1.1.0-dev, in development since 21 December 2026\n"
    "Free software under the MIT licence, with no warranty\n";

inline const std::string kDecryptorScreen =
    "Command Line Usage Syntax\n"
    "~~~~~~~~~~~~~~~~~~~~~~~~~\n"
    "KESTRIX [Filename]\n"
    "        [Filename] is the file to be encrypted.\n"
    "        [Filename] can be any valid file.\n"
    "        Wild cards can be used.\n"
    "When the program is encrypted,\n"
    "the resulting encrypted file will have the same filename\n"
    "as the original file, but with an extry $ in the front.\n"
    "Copyright (C) 2026 the Kestrix developers\n"
    "Kestrix 1.1.0-dev, in development since 21 December 2026\n"
    "Free software under the MIT licence, with no warranty\n";

} // namespace e2e
