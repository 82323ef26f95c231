// Diagnostics on standard error: one line for every run that ends with a
// non-zero status and for every file that a program takes for missing
// although an entry of its name exists. A line is the program's name, what it
// is about (a Linux path, "standard output", an argument) and the cause in
// words, with a hint where one helps:
//   entrylist: /srv/bbs/BBS/IDS.BBS: Permission denied (the programs open the host's files for reading and writing)
// Standard output never sees them. A line follows the console's encoding, as
// the console's own text does: the names the programs build are Shift-JIS.
#pragma once

#include <string>
#include <string_view>

// The name that begins every line; until it is set, the name the process was
// started under.
void SetDiagnosticProgram(std::string_view name);

// One line "PROGRAM: SUBJECT: CAUSE" ("PROGRAM: CAUSE" for an empty subject).
// A line written once in the run is not written again. A failing write is
// passed over: standard error has nowhere to report it.
void WriteDiagnostic(std::string_view subject, std::string_view cause);

// What a failure with a DOS code on a DOS name was: the Linux path the name
// leads to (the DOS name itself where it leads nowhere, on a drive that is not
// mapped) and the cause in words. The code decides what is looked at: an
// unmapped drive, a missing name, for 5 the entry itself (a directory, a file
// whose owner write bit is clear, a FIFO, no permission), otherwise the errno
// of the failed call. Code 0: the cause as an open for reading and writing
// would meet it now.
struct Explanation {
  std::string subject;
  std::string cause;
};
Explanation ExplainName(std::string_view dosName, int code);

// What the failed creation of a file or directory of that DOS name was: the
// path it was to have, and the cause from the failed call (an unmapped drive,
// a directory on the way missing, no permission in its directory...).
Explanation ExplainCreation(std::string_view dosName);

// The line for a DOS name that failed with the code.
void DiagnoseName(std::string_view dosName, int code);

// A file taken for missing, or passed over, because it does not open for
// reading and writing although an entry of its name exists (DOS code 5): the
// line that says why. Any other code writes nothing.
void NoteNotOpened(std::string_view dosName, int code);

// The Linux path a DOS name leads to, made absolute; the DOS name itself on a
// drive that is not mapped.
std::string DiagnosticPath(std::string_view dosName);
// A Linux path made absolute against the current directory.
std::string AbsoluteLinuxPath(std::string path);

// A line that tells why the run ends with a non-zero status.
void DiagnoseEnd(std::string_view subject, std::string_view cause);
// The same for a failure of the code on a DOS name (ExplainName).
void DiagnoseEndOfName(std::string_view dosName, int code);
// The line of the I/O error report "Runtime error NNN at OPERATION NAME.": the
// name's path and cause, "standard output" or "standard input" for the console.
void DiagnoseReport(int code, std::string_view operation, std::string_view name);
// At the end of a run with this status: a general line when the status is not
// 0 and no line told why.
void DiagnoseEndStatus(int status);
