// The table of the programs' changing steps that the crash tests cut: each
// step with the fault at its calls and the next runs that must find the host
// sound.
#pragma once

#include <vector>

#include "tests/crash/crash_fixture.h"

namespace crash_test {

// Every changing operation (tidy, move, review delete and archive, lastid
// then each user tool, entryinst), killed at every call or with each kind
// of call failing.
std::vector<CrashCase> ChangingSteps();

// The same cases on another file system: every run of each under the shim's
// switches, the name saying which.
std::vector<CrashCase> OnFileSystem(std::vector<CrashCase> cases, bool noRenameFlags, bool noLink);

}  // namespace crash_test
