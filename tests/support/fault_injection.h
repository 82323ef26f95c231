// Runs the built programs with the fault-injection shim (tests/faults) and
// checks the host trees they leave: the changing calls of a run counted, a run
// killed, failed or stopped at its N-th changing call, a stopped program
// continued after another one ran, and the checks of file boards and of the
// user ID file that every crash test makes.
#pragma once

#include <sys/types.h>

#include <filesystem>
#include <map>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "tests/support/host_tree.h"
#include "tests/support/test_support.h"

namespace faults {

namespace fs = std::filesystem;

// One run of a built program, as RunProgram runs it; the shim's variables are
// added to options.env.
struct Invocation {
  std::string program;  // "filemaint", "lastid", ...
  RunOptions options;
};

// What the shim does in a run. `at` counts the changing calls that pass the
// filters `kinds` and `onlyPath`; the second selector (`failPath`...) fails
// lookups that change nothing.
struct Fault {
  long at = 0;                 // 0: no fault at a changing call
  std::string action = "kill"; // "kill", "stop", "errno:EIO", "errno:EACCES", ...,
                               // "power" (a power loss: what is not durable is
                               // undone, then killed), "power-torn" (each file's
                               // unsynced data kept up to a 512-byte boundary)
  std::string journal;         // with "power...": a directory for the shim's undo
                               // records, on the host's file system
  std::string kinds;           // e.g. "rename,unlink"; empty: every kind
  std::string onlyPath;        // count only calls whose path contains this
  std::string failPath;        // e.g. "files02.bbs$" ("$": at the path's end)
  std::string failOps;         // e.g. "open,stat,fstat,readdir"
  std::string failErrno;       // e.g. "EIO"
  long failMatch = 0;          // only the K-th matching lookup; 0: every one
  // A file system that lacks a feature; the refused calls are counted as
  // the calls they are and change nothing.
  bool noRenameFlags = false;  // renameat2 with RENAME_NOREPLACE or RENAME_EXCHANGE: EINVAL
  bool noLink = false;         // link and linkat: EPERM
};

// One logged changing call.
struct ChangingCall {
  long index = 0;
  std::string kind;  // create, write, truncate, rename, link, unlink, mkdir, rmdir, sync, xattr, chmod, chown
  std::string path;
  std::string path2;  // the target of a rename or link
};
// "rename F01/FILE0004.BIN -> F01/FILE0002.BIN", paths shown relative to `base`.
std::string Describe(const ChangingCall& call, const fs::path& base);

// The path of the shim, as built.
fs::path ShimPath();

// One call that the second selector (failPath, failOps) matched.
struct MatchedLookup {
  std::string op;  // open, create, stat, fstat, access, readdir, opendir
  std::string path;
  int error = 0;   // the errno it failed with; 0: it went on (not the failMatch-th)
};

// Runs once with the shim's log (and the filters and the second selector of
// `filters`, but no fault at a changing call) and returns the run's result,
// its changing calls in order and the lookups the selector matched.
struct CountedRun {
  RunResult result;
  std::vector<ChangingCall> calls;
  std::vector<MatchedLookup> lookups;
};
CountedRun CountChangingCalls(const Invocation& run, const Fault& filters = {});

// Runs to the end with the fault (also without one: Fault{}).
RunResult RunWithFault(const Invocation& run, const Fault& fault);

// A program that the shim stopped just before a changing call.
struct StoppedProgram {
  StartedProgram started;  // started.pid is -1 once the program has ended
  bool stopped = false;    // false: it ended before it reached the call
  RunResult result;        // what it wrote so far; when it ended, its status too
  std::vector<ChangingCall> calls;  // its counted calls up to the stop (or its end)
};
// Starts the program with fault.action "stop" and returns once it has stopped
// (or ended, or the time ran out: then it is killed).
StoppedProgram StartAndStop(const Invocation& run, Fault fault);
// Continues a stopped program and waits for its end.
RunResult ContinueAndWait(StoppedProgram& program, int timeoutSeconds = 30);
// Continues a stopped program however the test ends, so that none is left behind.
struct ContinueAtEnd {
  StoppedProgram& program;
  ~ContinueAtEnd() {
    if (program.started.pid >= 0) ContinueAndWait(program, 10);
  }
};
// Why a program meant to stop before counted call `at` of `counted` did not:
// how it ended and where its calls (paths relative to `base`) part from the
// counted ones (relative to `countedBase`), and its standard error. For
// failure messages.
std::string WhyNotStopped(const StoppedProgram& program, const fs::path& base,
                          const std::vector<ChangingCall>& counted, const fs::path& countedBase, long at);

// The items one after the other with the separator between them.
std::string Join(const std::vector<std::string>& items, std::string_view separator);

// The exit status that a "Runtime error NNN at ..." line announces, or -1
// when the output holds no such line.
int ReportedRuntimeError(std::string_view output);

// ---- host trees ----

// A tree as Snapshot reads it: every file by its path relative to the
// directory, and every directory as an empty entry ending in "/".
using Tree = ::Tree;

// The files of a host's working directory sorted by role (names compared
// without regard to case); configuration files, lock or plan files of any
// other name are left out.
//  - primary: files<nn>.bbs and IDS.BBS, the files the host itself reads;
//  - stored: FILEnnnn.BIN, MESS/MESSnnnn.TXT and bak/FILEnnnn.$$$, bak/MESSnnnn.$$$;
//  - backups: files<nn>.bak, IDS.BAK;
//  - leftovers: files<nn>.$$$, IDS.$$$, the names of a step in progress.
struct HostFiles {
  Tree primary;
  Tree stored;
  Tree backups;
  Tree leftovers;
  // The state that a step must leave whole: primary and stored files.
  Tree State() const;
};
HostFiles HostFilesOf(const Tree& tree);
HostFiles ReadHostFiles(const fs::path& dir);

// What differs between two states, e.g. "missing F01/FILE0002.BIN; differs files01.bbs".
std::string DescribeDifference(const Tree& actual, const Tree& expected);

// A file board as the checks see it: its list and its directory, both relative
// to the working directory.
struct BoardPlace {
  int number = 0;
  std::string list;       // "files01.bbs"
  std::string directory;  // "F01"
};

// Each check returns the faults it found, one text each; empty when sound.
// The list exists and holds whole 81-byte records.
std::vector<std::string> CheckListWhole(const Tree& tree, const BoardPlace& board);
// Every live entry's data and description files hold that entry's contents
// (DataContent and DescriptionContent of its name).
std::vector<std::string> CheckLiveEntriesOwnFiles(const Tree& tree, const BoardPlace& board);
// A data file and a description with the contents of each entry named in
// `names` still exist somewhere in the tree, unless the sysop asked to delete it.
struct StoredNames {
  std::set<std::string> withData;
  std::set<std::string> withDescription;
};
// The entries that own stored files, by the files' contents.
StoredNames StoredNamesIn(const Tree& tree);
std::vector<std::string> CheckNothingLost(const Tree& tree, const StoredNames& names,
                                          const std::set<std::string>& deleted);
// The live entries' names of a list, in order.
std::vector<std::string> LiveNames(const Bytes& list);
// IDS.BBS exists, holds whole 345-byte records and is one of the files given
// (the file before the step, the one after it, ...).
std::vector<std::string> CheckUserFile(const Tree& tree, const std::vector<Bytes>& sound);

// ---- console shapes ----

// A run that stopped at a prompt to say one line: its output is a prefix of
// `normal` (the same run without that line) ending with one of the board
// prompts, then that one line, then filemaint's menu asked once more and the
// end of the input. Empty when it has that shape, else what is wrong.
std::string CheckOneLineAtBoardPrompt(std::string_view output, std::string_view normal);
// A user tool's run that only says one line and ends.
std::string CheckOneLineOnly(std::string_view output);

}  // namespace faults
