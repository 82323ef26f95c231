// filemaint --check: a read-only audit of the file boards, for cron and
// scripts. It asks nothing, reads no standard input, opens everything
// read-only (so read-only files are audited too), creates no file and changes
// no byte, name or time stamp. Each board is audited under its shared lock.
//
// Output, one line a finding, fields separated by one blank (no field holds
// one): the board as two digits, the entry number as four digits or "-", the
// name as built, and what is wrong. Then, unless --quiet, one summary line a
// board audited and one for the run, both beginning with "***".
#pragma once

#include <string>
#include <string_view>

#include "filemaint/check_command.h"

// The audit's exit statuses; an I/O error ends it with the report's own.
inline constexpr int kCheckClean = 0;        // nothing found
inline constexpr int kCheckFound = 1;        // a finding on a board audited
inline constexpr int kCheckCouldNotRun = 2;  // a board held by another program, an
                                             // argument refused, configuration missing

// A finding's line: "NN nnnn NAME WHAT"; entry 0 stands for none ("-").
std::string FindingLine(long board, long entry, std::string_view name, std::string_view what);

// Audits the boards that the command names (every file board when it names
// none) and returns the exit status.
int RunCheck(const CheckCommand& command);

// The whole of `filemaint --check ...`: the arguments, the configuration (a
// missing file ends with status 2), the audit, the end of the run.
[[noreturn]] void RunCheckCommand(int argc, char** argv);
