#include "front/Entry.h"

#include "front/CheckInputFile.h"
#include "front/Usage.h"
#include "platform/Console.h"
#include "platform/Process.h"

void RunProgram(int argc, char **argv, const Program &program) {
  PlatformStart(argc, argv);
  if (ArgumentCount() != 1) {
    ShowUsage(program.usageLines);
  } else if (CheckInputFile(Argument(1), program.extensionRule) == CheckResult::Accepted) {
    program.run(Argument(1), kKeyFileName);
  } else {
    ConsoleWrite("Command prompt error");
  }
  PlatformExit(0);
}
