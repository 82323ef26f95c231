#include "platform/dos_error.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "platform/console.h"

namespace {
ExitHook g_restoreHook = nullptr;
}

int DosErrorFromErrno(int err) {
  switch (err) {
    case ENOENT:
      return kDosFileNotFound;
    case ENOTDIR:
    case ENAMETOOLONG:
    case ELOOP:
      return kDosPathNotFound;
    case EMFILE:
    case ENFILE:
      return kDosTooManyOpenFiles;
    case EACCES:
    case EPERM:
    case EISDIR:
    case EROFS:
    case EEXIST:
    case ENOTEMPTY:
    case ETXTBSY:
    case EBUSY:
      return kDosAccessDenied;
    case EBADF:
      return kDosInvalidHandle;
    case EXDEV:
      return kDosNotSameDevice;
    case ENOSPC:
    case EDQUOT:
    case EFBIG:
      return kRuntimeShortWrite;
    default:
      return kDosWriteFault;
  }
}

void RuntimeError(int code, std::string_view operation, std::string_view name) {
  char number[8];
  std::snprintf(number, sizeof number, "%03d", code & 0xFF);
  std::string line = "Runtime error ";
  line += number;
  line += " at ";
  line += operation;
  if (!name.empty()) {
    line += ' ';
    line += name;
  }
  line += '.';
  WriteConsoleLineForReport(line);
  RunTerminalRestoreHook();
  std::_Exit(code & 0xFF);
}

void SetTerminalRestoreHook(ExitHook hook) { g_restoreHook = hook; }

void RunTerminalRestoreHook() {
  if (g_restoreHook != nullptr) g_restoreHook();
}
