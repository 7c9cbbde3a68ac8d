#pragma once

#include <string>

#include "front/OutputChoice.h"

namespace kestrix {

// Asks for another output name when the default one is taken, until the user
// types one under which a file can be created. Typing the argument itself
// keeps the default name. Only a name that is free, or an existing regular
// file that is no link, is taken; a name that designates the input or the key
// file is refused like one that cannot be created.
OutputChoice AskOutputName(std::string argument, std::string defaultOutputName,
                           const ProtectedFiles &protectedFiles);

} // namespace kestrix
