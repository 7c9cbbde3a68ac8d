// The two usage screens, as the programs show them on every system.
#pragma once

#include <string>

namespace e2e {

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
    "Copyright (C) the Kestrix developers\n"
    "Kestrix 1.1.0-dev, in development since 21 December 2026\n"
    "Kestrix is the property of the Kestrix project\n";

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
    "Copyright (C) the Kestrix developers\n"
    "Kestrix 1.1.0-dev, in development since 21 December 2026\n"
    "Kestrix is the property of the Kestrix project\n";

} // namespace e2e
