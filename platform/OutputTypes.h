// The records an output's life shares between its portable policy (Output.h)
// and the steps each system does its own way (OwnFile.h). Types only.
#pragma once

#include <string>

#include "platform/FileSystem.h"

namespace sys {

// What an output expects to find under its name.
enum class Creation {
  New,     // no entry: the name is taken only if it is still free when published
  Replace, // a regular file, whose entry is replaced when published
};

// What stands under a name now, its last component looked at as it is.
struct NameState {
  EntryKind kind = EntryKind::Missing;
  FileId id; // a regular file's identity
  // For a regular file: 0 when this user may replace its entry, otherwise the
  // error number why not (a read-only file, a sticky directory, a file or
  // directory marked append-only or immutable, a file held open without
  // delete sharing).
  int replaceRefusal = 0;
  // The name reached the entry as another of its names, not as the one the
  // entry has: Windows' short (8.3) names, "LONGFI~1.TXT" for
  // "longfilename.txt".
  bool alias = false;
};

// An output under way.
struct Output {
  File file;
  std::string name; // where it is published; empty: standard output
  Creation creation = Creation::New;
  // The directory the name lies in, opened once for the output's whole life,
  // and the name's last component in it: every step works in that
  // directory, so that a directory part swapped meanwhile changes nothing.
  // kNoHandle where the system works by the whole name (OwnFile.h).
  NativeHandle directory = kNoHandle;
  std::string entry;
  // The hidden entry of the unpublished file in that directory, where the
  // system gives it one.
  std::string ownName;
  // Replace: the file that was under the name at the creation, the only one
  // the publication replaces.
  FileId accepted;
};

} // namespace sys
