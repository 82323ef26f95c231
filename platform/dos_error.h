// DOS error codes and the runtime's I/O error report.
#pragma once

#include <string_view>

enum DosError : int {
  kDosOk = 0,
  kDosFileNotFound = 2,
  kDosPathNotFound = 3,
  kDosTooManyOpenFiles = 4,
  kDosAccessDenied = 5,
  kDosInvalidHandle = 6,
  kDosNotSameDevice = 17,
  kDosWriteFault = 29,
  kDosReadFault = 30,
  // Runtime codes that are not DOS calls' own.
  kRuntimeReadPastEnd = 100,
  kRuntimeShortWrite = 101,
};

// The DOS code that a failed Linux call with this errno stands for.
int DosErrorFromErrno(int err);

// Writes "Runtime error NNN at OPERATION NAME." as one line and ends the process
// with NNN as its exit status. NAME is the DOS name as built; it may be empty.
[[noreturn]] void RuntimeError(int code, std::string_view operation, std::string_view name);

// Called just before the process ends through RuntimeError or a normal exit;
// the console layer restores the terminal through it. At most one hook.
using ExitHook = void (*)();
void SetTerminalRestoreHook(ExitHook hook);
void RunTerminalRestoreHook();
