// How every run of the four programs ends, in one place: the report line when
// there is one, the console sent, the terminal and the break handling put
// back, and the exit status. A program may register one hook that runs before
// a report (entryinst writes its records back there).
#pragma once

#include <string_view>

// Exit statuses besides the DOS codes of the I/O error report.
inline constexpr int kExitSuccess = 0;
// A refusal that scripts must see: a required file missing, a directory of
// the archive that cannot be created.
inline constexpr int kExitFailure = 1;
inline constexpr int kExitOutOfMemory = 254;

using BeforeReportHook = void (*)();
// The hook runs once, before the report line of an I/O error report; nullptr
// removes it.
void SetBeforeReportHook(BeforeReportHook hook);

// Ends the run with this status. When the console cannot take its last bytes,
// the run ends through the I/O error report of that write instead.
[[noreturn]] void EndRun(int status);

// The I/O error report: the hook, then "Runtime error NNN at OPERATION NAME."
// as one line, and exit status NNN.
[[noreturn]] void EndRunWithReport(int code, std::string_view operation, std::string_view name);
