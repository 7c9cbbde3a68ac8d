// An output's life, written once for every system over the own-file
// primitives of OwnFile.h: made in a file of the run's own in its name's
// directory, which no other name reaches, written whole, and only then given
// its name; a failure or an ending leaves the name as it was. Standard output
// is written as it comes.
//
// The Try forms return 0 or the error number; nothing here ends the program,
// so that the caller's place is the one a report names.
#pragma once

#include <string>

#include "platform/FileSystem.h"
#include "platform/OutputTypes.h"

namespace sys {

// Makes the output's own file, to be written whole and then published under
// `name` (the empty name: standard output). A new output takes at most the
// permission bits of `like` (the umask still applies). A replacing one is never
// more accessible than the file it replaces, to anyone: it takes that file's
// protections (OwnFile.h, TryTakeProtections) and at most `like`'s bits.
// kErrorFileExists when the name does not hold what `creation` expects: any
// entry for New; for Replace no entry, one that is no regular file, or
// another file than `expected` where that is given (the file a prompt
// accepted; an identity of zeros takes whatever file is there).
// kErrorCannotReplace when the system would not let this user replace the
// file there; kErrorInvalidName for a name the file system cannot have.
// Any other failure (the directory refuses new files) is its
// error number. Until published or discarded, an ending removes the own file.
[[nodiscard]] int TryCreateOutput(const std::string &name, Creation creation, const File &like,
                                  Output &output, const FileId &expected = {});

// Starts the complete output's write to the disk (without waiting for it),
// gives it the modification time of `like`, then its name in one step: a free
// name without ever replacing anything, a replaced name only while it still
// holds the accepted file, by replacing its entry, so that no file under it is
// opened or changed. kErrorFileExists when the name no longer takes it (taken
// since it was free; anything but the accepted file since it was accepted),
// kErrorCannotReplace when the system refuses to replace it now,
// kErrorInvalidName when the file system refuses the name: the own file
// is discarded and what stands under the name is left whole. The own file is
// closed either way.
[[nodiscard]] int TryPublishOutput(Output &output, const File &like);

// Removes the unpublished own file and closes it; the name is left as it is.
// Standard output is only given up. Returns the close's error number.
[[nodiscard]] int DiscardOutput(Output &output);

// 0 when an output could be created and published under the name, otherwise
// the error number its creation would fail with (kErrorCannotReplace for a file
// this user may not replace). Creates, opens for writing and removes nothing
// under the name itself: it looks at the name and probes with a file of the
// run's own in its directory, which no ending leaves behind.
// `accepted` is the file it found there, for TryCreateOutput to expect.
[[nodiscard]] int CreationTest(const std::string &name);
[[nodiscard]] int CreationTest(const std::string &name, FileId &accepted);

} // namespace sys
