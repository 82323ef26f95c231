// Host trees for the crash and concurrency tests, and the loop that cuts a
// program's step at each of its changing calls and checks what the next runs
// see.
//
// Two host trees, written with tests/support/host_tree.h. A file-board host:
// the configuration in host/, the file lists in work/ (the runs' current
// directory) and board b's stored files in work/F0b/ (board directory "F0b\",
// with MESS). A stored file holds a text naming its entry (DataContent and
// DescriptionContent of the entry's name: "data ALPHA.LZH", "description
// ALPHA.LZH"), so that whose it is shows in its bytes.
//
// A user host: the configuration, IDS.BBS and the board directories with their
// ENTRY.LST and EXCEPT.LST all in one directory, the runs' current directory.
#pragma once

#include <filesystem>
#include <ostream>
#include <set>
#include <string>
#include <vector>

#include "tests/support/fault_injection.h"

namespace crash_test {

namespace fs = std::filesystem;

enum class HostKind { kFileBoards, kUsers };

// The host's directories below root: host/ and work/, or root alone.
HostDirs DirsOf(const fs::path& root, HostKind kind);
// The directory the programs run in.
fs::path WorkDirectory(const fs::path& root, HostKind kind);

// One run of a program in a host.
struct Run {
  std::string program;
  std::string input;
  std::vector<std::string> args = {};
};
faults::Invocation InvocationIn(const fs::path& root, HostKind kind, const Run& run);

// ---- file boards ----

struct StoredEntry {
  std::string name;
  bool data = true;          // FILEnnnn.BIN exists
  bool description = true;   // MESS\MESSnnnn.TXT exists
  bool deleted = false;      // the record is marked deleted; no stored files
  bool sizeMismatch = false; // Size differs from the data file's length
};

// Three file boards, F01\ to F03\ (Games, Tools, Docs).
std::vector<BoardFields> FileBoards();
// Board 0 and the three file boards, each directory with its MESS, and no lists.
void WriteFileBoardHost(const fs::path& root);
// Board b's directory, work/F0b.
fs::path BoardDirectoryOf(const fs::path& root, int board);
// Board b's list and stored files.
void WriteBoard(const fs::path& root, int board, const std::vector<StoredEntry>& entries);
std::vector<faults::BoardPlace> BoardPlaces();

// The boards of most scenarios: board 1 with six entries, two of them deleted
// and one without a description; board 2 with two entries; an older backup
// of board 1's list.
std::vector<StoredEntry> BoardOne();
std::vector<StoredEntry> BoardTwo();
void WriteStandardBoards(const fs::path& root);
// The same with entry 2 of board 1 (BRAVO.LZH) not matching its recorded size.
void WriteBoardsWithMismatch(const fs::path& root);
// Board 1 with twelve live entries (a list of 972 bytes, across a 512-byte
// boundary, so that a torn write can split it), and board 2.
void WriteLongBoards(const fs::path& root);

// ---- users ----

// Three boards (ENTRY.LST, EXCEPT.LST, levels), one file board, and IDS.BBS
// with SYSOP, AAA, BBB and a last user CCC of level 0; an older IDS.BAK.
void WriteUserHost(const fs::path& root);

// ---- trees of the host's own user ----

// The standard boards, and the user host, owned by the host's own user (uid
// and gid 65534) when the tests run as root: the files a step makes take that
// owner with fchown, so that the table cuts the steps at their chown calls
// too. Owned by the tests' user otherwise.
void WriteHostOwnedBoards(const fs::path& root);
void WriteHostOwnedUserHost(const fs::path& root);

// ---- runs and outcomes ----

// A host's files and the outputs of its runs, after some runs on a fresh tree.
struct Outcome {
  faults::HostFiles files;
  std::vector<std::string> outputs;
};
// Every run under the file system's switches of `fileSystem` (noRenameFlags,
// noLink; its other fields are not used).
Outcome RunSequence(HostKind kind, void (*setup)(const fs::path& root), const std::vector<Run>& runs,
                    const faults::Fault& fileSystem = {});

// "filemaint with input \"1\\n1\\n\"", for failure messages.
std::string Describe(const Run& run);
// Console bytes for a failure message: UTF-8 when they convert.
std::string ShownConsole(const std::string& sjis);
// Leftovers that do no harm: only empty files<nn>.$$$, which the selection
// prompt leaves when the input ends there and the next tidy empties anyway.
bool BenignLeftovers(const faults::Tree& leftovers);

// ---- the crash loop ----

// What the step and the runs after it are, and which outcomes are sound.
struct CrashCase {
  std::string name;
  HostKind kind = HostKind::kFileBoards;
  void (*setup)(const fs::path& root) = nullptr;
  Run step;
  faults::Fault fault;           // at is set per cut; kinds/onlyPath select the calls.
  // Action "power" or "power-torn": a power loss at the cut (what was not made
  // durable is undone, then the step is killed). Right after it the primary
  // files may be in any state that a kill at some call leaves; a next run may
  // also refuse the step ("前回中断された処理を完了できません。") when it
  // changes nothing and the tree holds every entry's files.
  // A run whose call failed (action "errno:...") ends with the I/O error
  // report and the report's status, or else with one of these lines (UTF-8,
  // with its line end), which the step says when it gives up cleanly, then
  // filemaint's menu again and status 0.
  std::vector<std::string> failureLines;
  std::vector<Run> next;         // run one after the other after the cut
  std::set<std::string> deleted; // entries that the sysop asked to delete
  bool nextOnlyReads = false;    // the next run never recovers (entrylist)
  bool nextRedoesStep = false;   // the next run is the step again: only its outcome is sound
  bool retryAfterRollback = false;  // a step not found done is tried again and must succeed
  // The file system of every run of the case, step and next runs alike.
  bool noRenameFlags = false;    // no RENAME_NOREPLACE or RENAME_EXCHANGE (FUSE, SMB/CIFS)
  bool noLink = false;           // no hard links (FAT)
};

// Whether the case's cut is a power loss.
bool IsPowerLoss(const CrashCase& c);

// Test names and failure lines show a case by its name.
void PrintTo(const CrashCase& c, std::ostream* out);

// Runs the case's step cut at every counted call and checks each outcome;
// returns one text per faulty cut (empty when all are sound).
std::vector<std::string> RunCrashCase(const CrashCase& c);

}  // namespace crash_test
