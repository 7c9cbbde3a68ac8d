#include "front/EmptyKey.h"

#include "platform/Console.h"
#include "platform/Process.h"

void StopOnEmptyKey(const std::string &keyPath) {
  ConsoleWrite(keyPath);
  ConsoleWrite(" is empty.");
  ConsoleWriteLineEnd();
  PlatformExit(1);
}
