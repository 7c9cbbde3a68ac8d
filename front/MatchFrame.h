// What both runs do around each match: the search over the argument, the key
// file, opening the input and the keystream, the output's creation and its
// publication under its name once complete, the block writes, and the closes.
// Each run keeps its own block loop.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "cipher/KeyStream.h"
#include "front/OutputChoice.h"
#include "front/Program.h"
#include "platform/DirSearch.h"
#include "platform/File.h"
#include "platform/Output.h"
#include "platform/SourcePlace.h"

namespace kestrix {

// One match of a run's search.
struct Match {
  std::string argument;  // as typed
  std::string inputPath; // the argument's directory part followed by the found name
  std::string foundName; // bare, as the search gave it
  // The key file's name, opened relative to the start directory (the program
  // never changes directory), so that no depth of directories defeats it.
  std::string keyName;
  std::string keyPath; // the start directory and the key file's name, for messages
};

// The search over a run's argument, one match at a time, in the search's
// order. The start directory is read once, before the search.
struct MatchSearch {
  Match match;
  std::string directory; // the argument's directory part
  sys::DirSearch search;
  int status = -1; // the search's last status: 0 while it has a match
  bool started = false;
};
void StartMatches(MatchSearch &matches, const std::string &argument,
                  const std::string &keyFileName);
// False when the search is done; otherwise matches.match is the next match.
bool NextMatch(MatchSearch &matches);

// The files of one match; nothing of them outlives it but the keystream,
// which is the run's: its key file is read once and kept while unchanged.
struct MatchFiles {
  KeyStream &stream;
  sys::File input;
  sys::FileStamp inputStamp; // the input as it was opened
  sys::Output output;
};

// Opens the input, once for the whole match, and validates it (CheckMatch,
// on the size the open's own look gave), then refuses an input that is no
// regular file (a device or FIFO put under its name since the search), or
// that another program now holds without sharing it with readers. False when
// the match is skipped, with the input closed again.
bool OpenCheckedInput(const Match &match, MatchFiles &files, ExtensionRule rule);

// After a wait (the output-name prompt): the input read is what the name now
// shows, opened again only when the name no longer shows the file opened;
// false, with a message and the input closed, when that is no regular file
// or is held by another program.
bool ReopenChangedInput(const Match &match, MatchFiles &files);

// Starts the keystream for the match. An empty key file ends the program with
// its message, before any output exists.
void StartKey(const Match &match, MatchFiles &files);

// The files the match's output must never be written over, as the match
// now has them open.
ProtectedFiles ProtectedOf(const Match &match, const MatchFiles &files);

// Creates the output for the choice (the empty name: standard output), with
// the input's permission bits at most, as sys::TryCreateOutput does: it grows
// in a file of the run's own, and the name keeps what it holds until
// PublishOutput. A replaced name must still hold the file the choice
// accepted. None when created; otherwise the refusal (Taken, CannotReplace,
// ImpossibleName), with nothing created; each run decides what then. Any
// other failure ends the program with the report at the caller's place.
OutputRefusal CreateOutput(MatchFiles &files, const OutputChoice &choice,
                           sys::SourcePlace where = sys::SourcePlace::Current());

// Gives the complete output the input's modification time and then its name.
// False when the name no longer takes it (another program took a free name
// meanwhile, or put anything but the accepted file under a replaced one), the
// system refuses to replace it now, or the file system refuses the name: the
// output is dropped, what stands under the name is left whole, and the match
// is refused on a line of its own with the program's message for it.
// Any other failure ends the program with the report at the caller's place.
bool PublishOutput(const Match &match, MatchFiles &files, OutputRule rule,
                   sys::SourcePlace where = sys::SourcePlace::Current());

// A line end, then the action ("Encrypting ") and the found name on a line.
void ShowMatchLine(std::string_view action, const Match &match);

// One transfer from the input: the bytes read, into `got`. False when
// another program has locked the part of the input the read reached (a
// Windows byte-range lock): that is its trouble, not the run's, so the
// match is refused with the in-use message, after a line end where a
// progress line stands; the caller then closes the match, whose output is
// dropped. Any other failure ends the program.
bool ReadTransfer(const Match &match, MatchFiles &files, uint8_t *bytes, size_t count,
                  bool afterProgress, size_t &got);

// One transfer to the output. A transfer stored only in part (a full disk)
// ends the program: it must not pass for a whole file.
void WriteBlock(MatchFiles &files, const uint8_t *block, size_t count);
// The same without the end: the bytes stored, fewer than count when the disk
// is full; the caller then ends the program with StopOnShortWrite.
size_t WriteTransfer(MatchFiles &files, const uint8_t *bytes, size_t count);
[[noreturn]] void StopOnShortWrite();

// The output if it was never published (it is dropped), and the input, in
// this order; the key file stays open for the run's next match.
void CloseMatch(MatchFiles &files);

// Skips a match with one line: the found name and the message.
void RefuseMatch(const Match &match, std::string_view message);

} // namespace kestrix
