// What the review and the audit (filemaint --check) decide alike about a
// board: what a live entry's data file is against the list, and which stored
// files lie beyond the list's last entry. They decide from what each found of
// a file: the review opens it, the audit judges from its type, mode and owner
// whether the open would succeed (LookAtEntry), so the two differ where the
// kernel refuses what those allow (a security module, root on a network file
// system that maps root to another user).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/spelling_index.h"

// Data files FILE0001.BIN to FILE0999.BIN are the ones searched for beyond a list.
inline constexpr long kHighestDataFileNumber = 999;

// A stored file as it stands.
struct StoredFile {
  bool present = false;          // an entry of its name, in any spelling
  bool opensForWriting = false;  // it opens for reading and writing, the programs' only mode
  std::int64_t length = 0;       // its length in bytes
  bool linkNotFollowed = false;  // a symbolic link in its place, never followed
};

// What a live entry's data file is against the list's Size: not there, there
// but not to be opened for reading and writing (read-only, a directory, no
// permission), of another length, or in order. The review offers the first
// two alike, as an entry without its data file.
enum class DataFileState { kInOrder, kMissing, kCannotOpen, kSizeDiffers };
DataFileState DataFileStateOf(const StoredFile& file, std::int32_t listedSize);

// The review's look at a stored file: opened for reading and writing and
// closed again at once, so that nothing hinders its removal or archiving. A
// failure other than absence (DOS 2, 3) or a refusal by the file's mode or
// the link rule ends the run through the I/O error report: a file that the
// kernel refuses to this user is there, and no entry without its data file.
StoredFile OpenStoredFile(std::string_view dosName);

// A name's directory text: everything before its last component.
std::string DirectoryPart(std::string_view dosName);

// The entry that the last component of a DOS name finds among a directory's
// names (FindSpelling). Empty when none is.
std::string FindName(const SpellingIndex& names, std::string_view dosName);

// The numbers after a list of `recordCount` records, up to 999 in ascending
// order, whose data file (DataFileNameOf) is among `dataDirectoryNames`, the
// names of the directory those data files lie in. None when the list
// reaches 999.
std::vector<long> DataFilesBeyondList(long board, long recordCount, const SpellingIndex& dataDirectoryNames);
// The same for description files (DescriptionFileNameOf) among the names of
// their MESS directory.
std::vector<long> DescriptionFilesBeyondList(long board, long recordCount,
                                             const SpellingIndex& descriptionDirectoryNames);
