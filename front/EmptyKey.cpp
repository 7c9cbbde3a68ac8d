/*
 * Writes the key file's name and the reason on one console line before exiting.
 */
#include "front/EmptyKey.h"

#include "platform/Console.h"
#include "platform/Ending.h"

namespace kestrix {

void StopOnEmptyKey(const std::string &keyPath) {
  sys::ConsoleWriteName(keyPath);
  sys::ConsoleWrite(" is empty.");
  sys::ConsoleWriteLineEnd();
  sys::PlatformExit(1);
}

} // namespace kestrix
