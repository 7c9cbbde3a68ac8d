/*
 * Starts the platform layer, then calls the program's run only if its single argument passes
 * CheckInputFile.
 */
#include "front/Entry.h"

#include "front/CheckInputFile.h"
#include "front/Usage.h"
#include "platform/Console.h"
#include "platform/Ending.h"
#include "platform/Process.h"

namespace kestrix {

void RunProgram(int argc, char **argv, const Program &program) {
  sys::PlatformStart(argc, argv);
  if (sys::ArgumentCount() != 1)
    ShowUsage(program.usageLines);
  else if (CheckInputFile(sys::Argument(1), program.extensionRule) == CheckResult::Accepted)
    program.run(sys::Argument(1), kKeyFileName);
  else
    sys::ConsoleWrite("Command prompt error");
  // Usage, a refused argument and a run that returns all end here with status 0.
  sys::PlatformExit(0);
}

} // namespace kestrix
