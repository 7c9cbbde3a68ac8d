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
#include "platform/File.h"
#include "platform/Output.h"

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

// The files of one match; nothing of them outlives it.
struct MatchFiles {
  sys::File input;
  KeyStream stream;
  sys::Output output;
};

// Calls visit for every match of the argument, in the search's order. The
// start directory is read once, before the search.
void ForEachMatch(const std::string &argument, const std::string &keyFileName,
                  void (*visit)(const Match &match));

// Opens the input, then the key file, and starts the keystream. An input that
// is no longer a regular file (a device or FIFO put under its name since the
// search) skips the match with a message and opens nothing else: false. An
// empty key file ends the program with its message, before any output exists.
bool OpenInputAndKey(const Match &match, MatchFiles &files);

// How the output's creation went.
enum class OutputStart {
  Created,
  Taken,         // the name no longer holds what `creation` expects
  CannotReplace, // the system would not let this user replace the file there
};

// Creates the output for its name (the empty name: standard output), with the
// input's permission bits at most, as sys::TryCreateOutput does: it grows in a
// file of the run's own, and the name keeps what it holds until PublishOutput.
// Anything but Created leaves nothing created; each run decides what then.
// Any other failure ends the program.
// With `expected`, a replaced name must still hold that file (TryCreateOutput).
OutputStart CreateOutput(MatchFiles &files, const std::string &outputName, sys::Creation creation,
                         const sys::FileId &expected = {});

// Gives the complete output the input's modification time and then its name.
// False when the name no longer takes it (another program took a free name
// meanwhile, or put anything but the accepted file under a replaced one) or
// the system refuses to replace it now: the output is dropped, what stands
// under the name is left whole, and the match is refused on a line of its
// own: the found name, " was not ", the `done` word ("encrypted") and why.
bool PublishOutput(const Match &match, MatchFiles &files, std::string_view done);

// A line end, then the action ("Encrypting ") and the found name on a line.
void ShowMatchLine(std::string_view action, const Match &match);

// One block to the output. A block stored only in part (a full disk) ends the
// program: it must not pass for a whole file.
void WriteBlock(MatchFiles &files, const uint8_t *block, size_t count);

// The key file, the output if it was never published (it is dropped), and the
// input, in this order.
void CloseMatch(MatchFiles &files);

// Skips a match with one line: the found name and the message.
void RefuseMatch(const Match &match, std::string_view message);
