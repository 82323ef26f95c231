// DOS names over Linux paths. A DOS name is a text such as C:\BBS\F01\FILE0001.BIN:
// "\" and "/" separate components (dos_path_scanner.h), a drive letter maps
// through MIRUN_DRIVE_X, and every component is found without regard to case
// (Shift-JIS aware). What the lookups learn is kept in the lookup cache
// (lookup_cache.h).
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

// The directory named by a DOS directory text ("" is the current one): its
// Linux path; error 3 when nothing of that name is there, otherwise as
// ResolveExisting gives it.
ResolvedName ResolveDirectoryText(std::string_view dosDirectory);

// The Linux path for creating, copying to or renaming to `dosName`: the directory
// must exist (else error 3). When the last component matches an existing entry,
// that entry's spelling is used (and `exists` is set); otherwise it is spelled as
// built, except that it takes the case of `relatedPath`'s last component when that
// is all lower or all upper case. `relatedPath` is a Linux path (the source of a
// rename or copy, or the file a companion belongs to) and may be empty.
ResolvedName ResolveForCreate(std::string_view dosName, std::string_view relatedPath);

// The path ResolveForCreate gives `dosName` in the Linux directory `directory`
// when no entry of that name is there: its last component spelled after
// `relatedPath` (all lower or all upper case, as ResolveForCreate spells it;
// as built when that is empty).
std::string CreationPathIn(const std::string& directory, std::string_view dosName, std::string_view relatedPath);

// The Linux path of the name in exactly its own spelling, when that is worth
// opening directly: the drive is mapped, the name has a last component, its
// directory did not resolve to another spelling before, and the listing read
// of it last time did not lack that spelling. A name found that way is the one
// a lookup would find (the same bytes come first); when it is not found, the
// name is looked up.
bool ExactPathCandidate(std::string_view dosName, std::string& path);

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
