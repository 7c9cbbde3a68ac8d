// The few steps of an output's life that each system does its own way; the
// life itself (Output.h) is written once over them. Each system implements
// every function here. None of them ends the program, and none follows a
// link at the output's name.
//
// An output's steps work in its directory, opened once by
// TryOpenOutputDirectory: the look at its entry, the own file, the
// publication and the removal all take that directory as it was then.
#pragma once

#include <string>

#include "platform/FileSystem.h"
#include "platform/OutputTypes.h"

namespace sys {

// 0, or the error number of a name that cannot be looked up at all (too long,
// not text the system takes, below something that is no directory, in a
// directory that is missing). A name that is simply free is Missing, 0. A
// regular file may be opened for reading (Linux: its generation and its
// append-only and immutable marks), and on Windows asked for write and delete
// access to learn the rights and the sharing, but never written. An entry
// that the name reaches as another of its names (Windows' short 8.3 names)
// is marked as an alias.
[[nodiscard]] int LookAtName(const std::string &name, NameState &state);

// Opens the directory of output.name, following the name's directory part
// once, and sets output.directory and output.entry. kErrorPathNotFound when
// there is no such directory. The directory stays open until
// CloseOutputDirectory.
[[nodiscard]] int TryOpenOutputDirectory(Output &output);
void CloseOutputDirectory(Output &output);

// LookAtName for output.entry in output.directory; a directory that refuses
// new entries or the replacing of this one (append-only, immutable) refuses
// its regular file as a file that cannot be replaced.
[[nodiscard]] int LookAtEntry(const Output &output, NameState &state);

// The program's standard output, as an output's file.
File StandardOutputFile();

// Makes the own file in output.directory, open for writing, and sets
// output.file and output.ownName (empty where the file has no name at
// all). A New output's file takes at most `like`'s permission bits (a `like`
// that is not open: the owner's alone); a replacing one starts private until
// TryTakeProtections. On Windows it takes `like`'s mark of the Web (its
// Zone.Identifier stream) where both volumes keep streams. Called with the
// ends held, before the file is marked.
[[nodiscard]] int TryMakeOwnFile(Output &output, const File &like);

// A replacing output takes what protects the accepted file under its name,
// read from that file itself: opened without following a link, and only
// while it is output.accepted (kErrorFileExists otherwise: taken meanwhile).
// POSIX: its permission bits without set-user-ID, set-group-ID or sticky, and
// at most `like`'s; its owner and group where the system lets this user give
// them, else that class's bits are cleared; its access ACL and its "user."
// attributes where the file system has them (an ACL that cannot be copied
// clears the group and other bits). A file system that keeps no modes or
// owners is left to its mount's options. Windows: its security descriptor's
// access list, or one that grants only this user where it cannot be read or
// given. Nothing for a New output.
[[nodiscard]] int TryTakeProtections(Output &output, const File &like);

// The complete own file: its data starts on its way to the disk (no waiting),
// and it takes `like`'s modification time (and on Windows no longer is hidden).
void FinishOwnFile(Output &output, const File &like);

// Gives the own file output.entry, which must still be free: kErrorFileExists
// when it is taken, kErrorInvalidName when the file system refuses the name.
// Clears output.ownName on success.
[[nodiscard]] int TryNameNew(Output &output);

// Gives the own file output.entry by replacing it, only while it still holds
// output.accepted: kErrorFileExists when it holds anything else or nothing,
// with that left whole; kErrorCannotReplace when the system refuses to
// replace it. Clears output.ownName on success.
[[nodiscard]] int TryNameReplacing(Output &output);

// Removes the unpublished own file's hidden name, if it still names the run's
// own file (another program's file put under it stays), and forgets it. The
// file stays open. Where the name cannot be removed, the file is emptied:
// no complete output stays under a hidden name.
void RemoveOwnFile(Output &output);

} // namespace sys
