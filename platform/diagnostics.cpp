#include "platform/diagnostics.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstring>
#include <set>

#include "platform/change_refusal.h"
#include "platform/console.h"
#include "platform/console_buffer.h"
#include "platform/dos_error.h"
#include "platform/dos_names.h"
#include "platform/dos_path_scanner.h"
#include "platform/safe_path.h"

namespace {

struct DiagnosticState {
  std::string program;
  std::set<std::string> written;  // the lines of the run, each written once
  bool endDiagnosed = false;
};
DiagnosticState g_diagnostics;

// What the sysop can do about a file the programs cannot open.
constexpr std::string_view kOpenHint = " (the programs open the host's files for reading and writing)";
// An immutable or append-only file, which refuses root too.
constexpr std::string_view kRefusesChange =
    "immutable or append-only (chattr +i or +a): it may not be renamed, removed or opened for writing, "
    "by root either";

std::string ProgramName() {
  if (!g_diagnostics.program.empty()) return g_diagnostics.program;
  return program_invocation_short_name;
}

// The words of an errno. The programs never leave the C locale for messages,
// so they are the C library's English ones.
std::string Words(int err) { return std::strerror(err); }

// The errno that stands for a DOS code where the failed call's own is not known.
int ErrnoOfCode(int code) {
  switch (code) {
    case kDosFileNotFound:
    case kDosPathNotFound:
      return ENOENT;
    case kDosTooManyOpenFiles:
      return EMFILE;
    case kDosAccessDenied:
      return EACCES;
    case kDosInvalidHandle:
      return EBADF;
    case kDosNotSameDevice:
      return EXDEV;
    case kDosWriteFault:
    case kDosReadFault:
      return EIO;
    case kRuntimeShortWrite:
      return ENOSPC;
    case kRuntimeHeapOverflow:
      return ENOMEM;
    default:
      return 0;
  }
}

// The failed call's errno when the code came from it, else the code's own.
int ErrnoFor(int code) {
  FailedCall last = LastFailedCall();
  if (last.code == code && last.err != 0) return last.err;
  return ErrnoOfCode(code);
}

std::string CodeWords(int code) {
  if (code == kRuntimeReadPastEnd) return "a record cannot be read whole (the file ends inside it)";
  if (int err = ErrnoFor(code); err != 0) return Words(err);
  return "DOS error " + std::to_string(code);
}

std::string Absolute(std::string path) { return AbsoluteLinuxPath(std::move(path)); }

// An entry that is neither a directory nor a regular file, in words.
std::string_view KindOf(mode_t mode) {
  if (S_ISFIFO(mode)) return "a FIFO, not a regular file";
  if (S_ISSOCK(mode)) return "a socket, not a regular file";
  if (S_ISCHR(mode) || S_ISBLK(mode)) return "a device, not a regular file";
  return "not a regular file";
}

// Why an open for reading and writing of the path fails (or failed with the
// code), from the entry as it is now.
std::string EntryCause(const std::string& path, int code) {
  if (std::string link = RefusedLinkOnTheWay(path); !link.empty()) {
    return Words(ENOENT) + " (a directory on the way, " + link + ", is a symbolic link that is not followed)";
  }
  struct stat entry {};
  if (::lstat(path.c_str(), &entry) == 0 && S_ISLNK(entry.st_mode)) {
    if (std::string refusal = LinkRefusal(path, entry.st_uid); !refusal.empty()) return refusal;
  }
  if (bool refuses = false; ReadChangeRefusal(path, refuses) == 0 && refuses) return std::string(kRefusesChange);
  if (::lstat(path.c_str(), &entry) != 0) {
    int err = errno;
    std::string cause = Words(err);
    if (err == EACCES) cause += " (a directory on the way may not be searched by this user)";
    else if (code == kDosPathNotFound) cause += " (a directory on the way is missing)";
    return cause;
  }
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0) return Words(errno) + " (a symbolic link that leads nowhere)";
  if (S_ISDIR(st.st_mode)) return Words(EISDIR);
  if (!S_ISREG(st.st_mode)) return std::string(KindOf(st.st_mode));
  if (::access(path.c_str(), R_OK) != 0) {
    int err = errno;
    return Words(err) + (err == EACCES ? " (this user may not read it)" : "");
  }
  if ((st.st_mode & S_IWUSR) == 0) return "read-only: its owner's write bit is clear" + std::string(kOpenHint);
  if (::access(path.c_str(), W_OK) != 0) {
    int err = errno;
    bool refused = err == EACCES || err == EPERM || err == EROFS;
    return Words(err) + (refused ? std::string(kOpenHint) : std::string());
  }
  // It would open now: what the failed call said.
  int err = ErrnoFor(code == 0 ? kDosAccessDenied : code);
  return Words(err != 0 ? err : EACCES) + (code == kDosAccessDenied || code == 0 ? std::string(kOpenHint) : "");
}

// The directory that holds an absolute path ("/" for "/").
std::string ParentOf(const std::string& path) {
  std::size_t slash = path.rfind('/');
  return slash == std::string::npos || slash == 0 ? "/" : path.substr(0, slash);
}

// Why an entry cannot be made, renamed or removed in the directory of the
// path when the entry itself is no cause: the directory refuses it (no
// permission, immutable, a read-only file system). Empty when it does not.
std::string DirectoryCause(const std::string& path) {
  if (::access(ParentOf(path).c_str(), W_OK | X_OK) == 0) return {};
  int err = errno;
  if (err == EACCES) return Words(err) + " (its directory is not writable for this user)";
  if (err == EPERM) return Words(err) + " (its directory refuses new entries)";
  return Words(err);
}

// Why nothing of the name's drive can be reached: the drive is not mapped, or
// its directory is none. Empty for a name without a drive or on a sound one.
std::string DriveCause(std::string_view dosName) {
  char letter = DosDriveLetter(dosName);
  if (letter == 0) return {};
  std::string drive = std::string(1, letter) + ":";
  std::string variable = "MIRUN_DRIVE_" + std::string(1, letter);
  std::string directory = DriveDirectory(letter);
  if (directory.empty()) return "drive " + drive + " is not mapped (set " + variable + ")";
  struct stat st {};
  if (::stat(directory.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) {
    return "drive " + drive + " lies at " + directory + ", which is no directory (check " + variable + ")";
  }
  return {};
}

void WriteAll(std::string_view bytes) {
  while (!bytes.empty()) {
    ssize_t n = ::write(STDERR_FILENO, bytes.data(), bytes.size());
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return;
    bytes.remove_prefix(static_cast<std::size_t>(n));
  }
}

}  // namespace

void SetDiagnosticProgram(std::string_view name) { g_diagnostics.program = std::string(name); }

std::string AbsoluteLinuxPath(std::string path) {
  if (!path.empty() && path.front() == '/') return path;
  char buffer[PATH_MAX];
  if (::getcwd(buffer, sizeof buffer) == nullptr) return path;
  std::string cwd = buffer;
  if (path.empty() || path == ".") return cwd;
  if (cwd.back() != '/') cwd += '/';
  return cwd + path;
}

void WriteDiagnostic(std::string_view subject, std::string_view cause) {
  std::string line = ProgramName() + ": ";
  if (!subject.empty()) {
    line += subject;
    line += ": ";
  }
  line += cause;
  if (!g_diagnostics.written.insert(line).second) return;
  // What the console holds comes first, so that a terminal shows the two in
  // order (during a changing step it waits, as all its output does).
  FlushConsole();
  line += '\n';
  WriteAll(ConsoleBytes(line));
}

std::string DiagnosticPath(std::string_view dosName) {
  if (DosDriveLetter(dosName) != 0 && DriveDirectory(DosDriveLetter(dosName)).empty()) {
    return std::string(dosName);
  }
  if (dosName.empty()) return Absolute(".");
  ResolvedName resolved = ResolveExisting(dosName);
  return Absolute(resolved.path.empty() ? LinuxPathAsBuilt(dosName) : resolved.path);
}

Explanation ExplainName(std::string_view dosName, int code) {
  Explanation explanation{DiagnosticPath(dosName), DriveCause(dosName)};
  if (!explanation.cause.empty()) return explanation;
  // A directory text ("", "F01\"): read or locked, never opened as a file.
  if (NameAfterLastSeparator(dosName).empty() || dosName == ".") {
    explanation.cause = IsAbsence(code) ? Words(ENOENT) : CodeWords(code);
    return explanation;
  }
  switch (code) {
    case 0:
    case kDosFileNotFound:
    case kDosPathNotFound:
    case kDosAccessDenied:
      explanation.cause = EntryCause(Absolute(explanation.subject), code);
      break;
    default:
      explanation.cause = CodeWords(code);
      break;
  }
  return explanation;
}

Explanation ExplainCreation(std::string_view dosName) {
  Explanation explanation{DiagnosticPath(dosName), DriveCause(dosName)};
  if (!explanation.cause.empty()) return explanation;
  // The directories on the way, from the nearest: the first that is there
  // must be a directory that takes new entries.
  std::string path = Absolute(explanation.subject);
  for (std::string directory = ParentOf(path);; directory = ParentOf(directory)) {
    struct stat st {};
    if (::stat(directory.c_str(), &st) != 0) {
      if (directory == "/") break;
      continue;
    }
    if (!S_ISDIR(st.st_mode)) {
      explanation.cause = Words(ENOTDIR) + " (" + directory + " is no directory)";
    } else if (directory != ParentOf(path)) {
      explanation.cause = Words(ENOENT) + " (a directory on the way is missing)";
    } else if (std::string refusal = DirectoryCause(path); !refusal.empty()) {
      explanation.cause = refusal;
    }
    break;
  }
  // The directories allow it: what the failed call said (a full disk...).
  if (explanation.cause.empty()) {
    FailedCall last = LastFailedCall();
    explanation.cause = last.err != 0 ? Words(last.err) : std::string("it could not be created");
  }
  return explanation;
}

void DiagnoseName(std::string_view dosName, int code) {
  Explanation explanation = ExplainName(dosName, code);
  WriteDiagnostic(explanation.subject, explanation.cause);
}

void NoteNotOpened(std::string_view dosName, int code) {
  if (code == kDosAccessDenied) DiagnoseName(dosName, code);
}

void DiagnoseEnd(std::string_view subject, std::string_view cause) {
  g_diagnostics.endDiagnosed = true;
  WriteDiagnostic(subject, cause);
}

void DiagnoseEndOfName(std::string_view dosName, int code) {
  Explanation explanation = ExplainName(dosName, code);
  DiagnoseEnd(explanation.subject, explanation.cause);
}

void DiagnoseReport(int code, std::string_view operation, std::string_view name) {
  if (name == "console") {
    DiagnoseEnd(operation == "read" ? "standard input" : "standard output", CodeWords(code));
    return;
  }
  Explanation explanation = ExplainName(name, code);
  std::string path = Absolute(explanation.subject);
  struct stat entry {};
  bool present = ::lstat(path.c_str(), &entry) == 0;
  if (operation == "create" && !present) {
    explanation = ExplainCreation(name);
  } else if (operation == "create" && S_ISLNK(entry.st_mode) && LinkRefusal(path, entry.st_uid).empty()) {
    explanation.cause = "a symbolic link where the file is to be made (a new file is never made through one)";
  } else if (code == kDosAccessDenied && (operation == "rename" || operation == "erase") &&
             DriveCause(name).empty()) {
    // A rename is refused by the file's immutable or append-only attribute,
    // its directory or a name in the way, whatever the file's own mode; a
    // removal by the attribute, the file's mode or its directory.
    std::string refusal = DirectoryCause(path);
    if (bool refuses = false; ReadChangeRefusal(path, refuses) == 0 && refuses) {
      explanation.cause = kRefusesChange;
    } else if (!refusal.empty()) {
      explanation.cause = refusal;
    } else if (operation == "rename") {
      explanation.cause = "a file of the name it is to be renamed to is in the way (a rename never replaces one)";
    }
  }
  DiagnoseEnd(explanation.subject, explanation.cause);
}

void DiagnoseEndStatus(int status) {
  if (status == 0 || g_diagnostics.endDiagnosed) return;
  DiagnoseEnd({}, "ended with status " + std::to_string(status));
}
