#include "platform/dos_error.h"

#include <cerrno>
#include <cstdio>

namespace {

FailedCall g_lastFailedCall;

int CodeOfErrno(int err, IoDirection direction) {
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
      return direction == IoDirection::kRead ? kDosReadFault : kDosWriteFault;
  }
}

}  // namespace

int DosErrorFromErrno(int err, IoDirection direction) {
  int code = CodeOfErrno(err, direction);
  g_lastFailedCall = {err, code};
  return code;
}

int HalfDoneError(int err) {
  g_lastFailedCall = {err, kDosWriteFault};
  return kDosWriteFault;
}

int DirectoryLookupError(int err) {
  return err == ENOENT || err == ENOTDIR ? kDosPathNotFound : DosErrorFromErrno(err, IoDirection::kRead);
}

int EntryLookupError(int err) {
  return err == ENOENT || err == ENOTDIR ? kDosFileNotFound : DosErrorFromErrno(err, IoDirection::kRead);
}

FailedCall LastFailedCall() { return g_lastFailedCall; }

std::string ReportLine(int code, std::string_view operation, std::string_view name) {
  char number[8];
  (void)std::snprintf(number, sizeof number, "%03d", code & 0xFF);  // three digits fit
  std::string line = "Runtime error ";
  line += number;
  line += " at ";
  line += operation;
  if (!name.empty()) {
    line += ' ';
    line += name;
  }
  line += '.';
  return line;
}
