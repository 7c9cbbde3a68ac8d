#pragma once

#include <string>

#include "front/ProtectedFiles.h"

// Asks for another output name when the default one is taken, until the user
// types one under which a file can be created. Typing the argument itself
// keeps the default name. A name that designates the input or the key file is
// refused like one that cannot be created.
std::string AskOutputName(std::string argument, std::string defaultOutputName,
                          const ProtectedFiles &protectedFiles);
