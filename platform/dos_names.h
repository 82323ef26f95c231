// DOS names over Linux paths. A DOS name is a text such as C:\BBS\F01\FILE0001.BIN:
// "\" and "/" separate components, a drive letter maps through MIRUN_DRIVE_X, and
// every component is found without regard to case (Shift-JIS aware).
//
// What the lookups learn is kept: the listings of the directories that were
// searched without regard to case and the directories that the names on a path
// resolved to. Every use checks a listing against its directory's time stamps,
// so a directory changed by another program is read again; the program's own
// creates, renames and removals are written into the listings (Note*), so a
// lookup after them reads nothing again.
#pragma once

#include <sys/stat.h>

#include <string>
#include <string_view>
#include <vector>

struct ResolvedName {
  int error = 0;       // 0, or the DOS code: 2 name not found, 3 path not found
  std::string path;    // the Linux path; for a creation, the path to create
  bool exists = false; // an entry of that name is there (ResolveForCreate: the path is its)
  // The entry as lstat saw it, when the lookup learnt that on the way.
  bool statKnown = false;
  struct stat st {};
  // Whether it is immutable or append-only, when the same look told.
  bool refusalKnown = false;
  bool refusesChange = false;
};

// The drive letter of a DOS name, upper-cased (c:\BBS gives 'C'), or 0 when
// the name has no drive.
char DosDriveLetter(std::string_view dosName);
// The Linux directory of a drive (MIRUN_DRIVE_X); empty when it is not mapped.
std::string DriveDirectory(char letter);
// The Linux path of a DOS name spelled exactly as built, without a lookup:
// where the name leads, for a line that shows it. Empty on a drive that is
// not mapped.
std::string LinuxPathAsBuilt(std::string_view dosName);

// The Linux path of an existing entry. error 2 when the last component does not
// exist (`path` is then the name as built in its directory, when that directory
// is there), 3 when a directory on the way is missing or the drive is not mapped.
// `exactMissing` tells that the name's own spelling was just found missing
// (its exact path did not open), so it is not looked for again.
ResolvedName ResolveExisting(std::string_view dosName, bool exactMissing = false);

// The Linux path for creating, copying to or renaming to `dosName`: the directory
// must exist (else error 3). When the last component matches an existing entry,
// that entry's spelling is used (and `exists` is set); otherwise it is spelled as
// built, except that it takes the case of `relatedPath`'s last component when that
// is all lower or all upper case. `relatedPath` is a Linux path (the source of a
// rename or copy, or the file a companion belongs to) and may be empty.
ResolvedName ResolveForCreate(std::string_view dosName, std::string_view relatedPath);

// The built name cased like `relatedName` (all lower or all upper), else as built.
std::string SpellLike(std::string_view built, std::string_view relatedName);

// The path ResolveForCreate gives `dosName` in the Linux directory `directory`
// when no entry of that name is there: its last component spelled after
// `relatedPath` (as SpellLike does; as built when that is empty).
std::string CreationPathIn(const std::string& directory, std::string_view dosName, std::string_view relatedPath);

// The Linux path of the name in exactly its own spelling, when that is worth
// opening directly: the drive is mapped, the name has a last component, its
// directory did not resolve to another spelling before, and the listing read
// of it last time did not lack that spelling. A name found that way is the one
// a lookup would find (the same bytes come first); when it is not found, the
// name is looked up.
bool ExactPathCandidate(std::string_view dosName, std::string& path);

// Tells the lookup cache about an entry that this process has added or removed,
// or (Changed) whose directory it changed without adding or removing a name.
void NoteEntryAdded(const std::string& linuxPath);
void NoteEntryRemoved(const std::string& linuxPath);
void NoteEntryRenamed(const std::string& fromPath, const std::string& toPath);
void NoteEntryChanged(const std::string& linuxPath);

// A look at the disk for drawing a plan, which changes nothing: within it, the
// directory that a name's path resolves to, and its stamp, are taken once, at
// the first lookup in that directory, so that the plan is drawn from one look
// at each directory rather than a stat of it for every name. Any change the
// program makes meanwhile ends that view of its directories.
void BeginLookupSnapshot();
void EndLookupSnapshot();

// A run of the program's own changes (a step of its plan): no stat of a
// directory after each change; a directory changed during the run is read
// again when a lookup next meets it, since a stamp taken later could also
// hold another program's change.
void BeginOwnChangeRun();
void EndOwnChangeRun();

// The current directory as a text, without a final separator except at a root:
// inside a mapped drive the drive form ("C:\BBS", "C:\"), otherwise the Linux
// path ("/srv/bbs", "/"). `separator` is the form's separator, "\" or "/".
struct CurrentDirectoryText {
  std::string text;
  char separator = '\\';
};
CurrentDirectoryText GetCurrentDirectoryText();

// The names in a directory named by a DOS directory text ("" is the current
// one), as on disk, from one reading of it; error as ResolveExisting gives it.
struct DirectoryContents {
  int error = 0;
  std::vector<std::string> names;
};
DirectoryContents ListDosDirectory(std::string_view dosDirectory);

// The last component of a DOS name: what follows its last separator.
std::string_view DosLastComponent(std::string_view dosName);

// The last component of a Linux path, and the directory that holds it ("." for
// a bare name, "/" at the root).
std::string_view LastComponent(std::string_view path);
std::string LinuxDirectoryOf(const std::string& path);

// How much reading the lookups have done so far, for the tests and the
// benchmarks: the directory listings read.
struct LookupCounts {
  long listingsRead = 0;
};
LookupCounts GetLookupCounts();
