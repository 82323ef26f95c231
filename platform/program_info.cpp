#include "platform/program_info.h"

#include <string>

#include "platform/console.h"
#include "platform/run_end.h"

// The CMake build gives the project's version (the tests check that it is
// shown); a build outside CMake, such as the fuzzing build, gives none.
#ifndef MIRUN_VERSION
#define MIRUN_VERSION "unknown"
#endif

std::string_view SuiteVersion() { return MIRUN_VERSION; }

void HandleHelpOrVersion(int argc, char** argv, std::string_view program,
                         std::span<const char* const> usage) {
  if (argc != 2 || argv[1] == nullptr) return;
  const std::string_view argument = argv[1];
  if (argument == "--help") {
    for (const char* line : usage) WriteLine(line);
  } else if (argument == "--version") {
    WriteLine(std::string(program) + " " + std::string(SuiteVersion()));
  } else {
    return;
  }
  EndRun(kExitSuccess);
}
