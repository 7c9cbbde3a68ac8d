#include "front/Entry.h"

#include <string>

#include "front/CheckInputFile.h"
#include "front/Usage.h"
#include "front/Version.h"
#include "platform/Console.h"
#include "platform/Ending.h"
#include "platform/Process.h"
#include "platform/RunErrorStream.h"

namespace kestrix {

void RunProgram(int argc, char **argv, const Program &program) {
  sys::PlatformStart(argc, argv);
  // "--help" and "--version", each only as the whole command line, are what
  // every user tries first. A file of either name is reached as ./--help.
  if (sys::ArgumentCount() != 1)
    ShowUsage(program.usageLines);
  else if (const std::string argument = sys::Argument(1); argument == "--help")
    WriteUsageToStandardOutput(program.usageLines);
  else if (argument == "--version")
    sys::WriteReportToStandardOutput(std::string(program.name) + " " KESTRIX_VERSION "\n");
  else if (CheckInputFile(argument, program.extensionRule) == CheckResult::Accepted)
    program.run(argument, kKeyFileName);
  else
    sys::ConsoleWrite("Command prompt error");
  sys::PlatformExit(0);
}

} // namespace kestrix
