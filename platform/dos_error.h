// DOS error codes, the runtime's own codes, and the errno that stands for each.
#pragma once

#include <string>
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
  kRuntimeReadPastEnd = 100,   // a record that cannot be read whole
  kRuntimeShortWrite = 101,    // a write that stored fewer bytes than it was given
  kRuntimeHeapOverflow = 203,  // memory ran out
};

// Whether a failed call read or changed something: an I/O error is a read
// fault for the first (reads, opens, lookups) and a write fault for the second.
enum class IoDirection { kRead, kWrite };

// The DOS code that a failed Linux call with this errno stands for. The errno
// and the code are kept as the last failed call's, for the diagnostics.
int DosErrorFromErrno(int err, IoDirection direction);

// The code of a call that failed after a change it cannot take back (a rename
// by a link whose old name stays, and so does the new one): a write fault,
// whatever the errno, since it is no refusal that left everything as it was.
// The errno is kept as the last failed call's.
int HalfDoneError(int err);

// The DOS code of a failed lookup of a directory or of an entry: a name that
// is not there (ENOENT, ENOTDIR) is 3 for a directory and 2 for an entry; any
// other errno (an I/O error among them) is no absence and maps as a read.
int DirectoryLookupError(int err);
int EntryLookupError(int err);

// The errno of the last call that DosErrorFromErrno mapped and the code it
// gave; both 0 before any.
struct FailedCall {
  int err = 0;
  int code = 0;
};
FailedCall LastFailedCall();

// True for the codes that mean "there is no such name": 2 and 3.
constexpr bool IsAbsence(int code) { return code == kDosFileNotFound || code == kDosPathNotFound; }

// "Runtime error NNN at OPERATION NAME." (NAME, the DOS name as built, may be empty).
std::string ReportLine(int code, std::string_view operation, std::string_view name);
