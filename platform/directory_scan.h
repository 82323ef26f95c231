// A directory read once, for a reader that must leave no trace: it is opened
// read-only, with O_NOATIME where the process may (it owns the directory or
// holds CAP_FOWNER), so that not even its access time changes; its names are
// read in one pass and each entry is then looked at with one fstatat.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/owned_descriptor.h"

// What one entry of a scanned directory is.
struct EntryFacts {
  bool present = false;          // the entry exists (a dangling link does not,
                                 // unless it is a link that is not followed)
  bool linkNotFollowed = false;  // a symbolic link that is not followed: not the
                                 // sysop's own, or in a stored file's or a
                                 // temporary's place (NeverThroughLink)
  bool opensForWriting = false;  // the programs' open for reading and writing would take it
  std::int64_t size = 0;         // its length in bytes
};

// A directory scanned and held open for the looks at its entries; moved but
// never copied.
class ScannedDirectory {
 public:
  bool IsOpen() const { return fd_.IsOpen(); }
  // The names as on disk, "." and ".." left out, in the order read.
  const std::vector<std::string>& Names() const { return names_; }
  // Those of them that are symbolic links, in the same order.
  const std::vector<std::string>& Links() const { return links_; }

 private:
  friend int ScanDirectory(ScannedDirectory&, std::string_view);
  friend int LookAtEntry(const ScannedDirectory&, std::string_view, EntryFacts&);
  void Close();

  OwnedDescriptor fd_;
  bool readOnlyFileSystem_ = false;
  uid_t user_ = 0;  // the effective user, asked once

  std::vector<std::string> names_;
  std::vector<std::string> links_;
};

// Opens and reads the directory named by a DOS directory text ("" is the
// current one): 0, 3 when there is no such directory (or the name is no
// directory), otherwise the DOS code of the failing lookup, open or read.
int ScanDirectory(ScannedDirectory& dir, std::string_view dosDirectory);

// Looks at the entry of that name (as on disk) in a scanned directory: 0 with
// `facts` filled (present false when it is gone or a dangling link), or the
// DOS code of a lookup that failed for another reason than absence.
// A link is looked through only where the programs follow it (safe_path.h).
// opensForWriting follows the programs' rule without opening anything: a
// plain file whose owner write bit is set, on a writable file system, that
// the process may write.
int LookAtEntry(const ScannedDirectory& dir, std::string_view name, EntryFacts& facts);
