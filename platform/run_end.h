// How every run of the four programs ends, in one place: the report line when
// there is one, the console sent, the diagnostic line of a run that ends with
// a non-zero status (diagnostics.h), the terminal and the break handling put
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
// the run ends through the I/O error report of that write instead. A non-zero
// status that no diagnostic line explained gets a general one.
[[noreturn]] void EndRun(int status);

// Ends the run with a non-zero status after the line that says why:
// "PROGRAM: SUBJECT: CAUSE".
[[noreturn]] void EndRunDiagnosed(int status, std::string_view subject, std::string_view cause);
// The same, the line explaining a failure of the DOS code on a DOS name (0:
// the cause as an open for reading and writing meets it now).
[[noreturn]] void EndRunOnName(int status, std::string_view dosName, int code = 0);
// The same for a file or directory of that name that could not be created.
[[noreturn]] void EndRunNotCreated(int status, std::string_view dosName);

// The I/O error report: the hook, then "Runtime error NNN at OPERATION NAME."
// as one line, its diagnostic, and exit status NNN.
[[noreturn]] void EndRunWithReport(int code, std::string_view operation, std::string_view name);
// The same with the diagnostic line given: where the step, not the file, tells
// what is wrong.
[[noreturn]] void EndRunWithReport(int code, std::string_view operation, std::string_view name,
                                   std::string_view subject, std::string_view cause);
