// DOS file services over Linux: existing files are opened for reading and writing
// only (a read-only file, whose owner write bit is clear, cannot be opened that
// way, also for root), files are created or emptied, renamed without ever
// replacing a target, and removed. Every call returns 0 or a DOS error code; the
// Must* forms end the program through the I/O error report instead.
#pragma once

#include <sys/stat.h>

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "platform/owned_descriptor.h"

// An open file, moved but never copied; its descriptor is closed with it.
class DosFile {
 public:
  bool IsOpen() const { return fd_.IsOpen(); }
  // The DOS name as built: what reports show.
  const std::string& Name() const { return name_; }
  // The Linux path the name was mapped to.
  const std::string& Path() const { return path_; }
  int Descriptor() const { return fd_.Get(); }
  std::int64_t Position() const { return position_; }

 private:
  friend int OpenExistingEntry(DosFile&, std::string_view, bool, struct stat&, bool&);
  friend int CreateDosFile(DosFile&, std::string_view, std::string_view, bool);
  friend int ReadBytes(DosFile&, void*, std::size_t, std::size_t&);
  friend int ReadBytesAt(DosFile&, std::int64_t, void*, std::size_t, std::size_t&);
  friend int WriteBytes(DosFile&, const void*, std::size_t, std::size_t&);
  friend int SeekFile(DosFile&, std::int64_t);
  friend int CloseFile(DosFile&);
  void Reset();

  OwnedDescriptor fd_;
  std::int64_t position_ = 0;
  std::string name_;
  std::string path_;
};

// Opens an existing file for reading and writing. 2 no such file, 3 path not
// found, 5 read-only file or directory or no permission.
int OpenExistingFile(DosFile& file, std::string_view dosName);
// Opens an existing file for reading and writing where a file that cannot be
// opened that way by the programs' own rules counts as missing: true when it
// opened, false when it is not found (DOS 2, 3), or read-only, a directory or
// other entry that is no regular file, or a link the link rules refuse (5
// from those checks). Any other failure (the kernel's refusal of a file that
// is there: another owner's, a read-only mount; an I/O error; too many open
// files) is no absence: it ends the run through the I/O error report before
// anything is decided on it.
bool OpenIfPresent(DosFile& file, std::string_view dosName);
// True for the codes that count as a file that is not there where a refusal
// by the kernel is taken for absence too (the configuration load): 2, 3, 5.
constexpr bool CountsAsMissing(int code) { return code == 2 || code == 3 || code == 5; }
// True for a failed open that counts as absence elsewhere: 2 or 3, or 5 from
// the programs' own refusals by mode or link (`refusedByMode`).
constexpr bool TakenForAbsent(int code, bool refusedByMode) {
  return code == 2 || code == 3 || (code == 5 && refusedByMode);
}
// The same open, giving the file's stat as the open found it.
int OpenExistingFile(DosFile& file, std::string_view dosName, struct stat& st);
// The open of an existing file for reading and writing (`writable`) or for
// reading only, with `st` as the open found it. `refusedByMode` is set when
// a 5 is the programs' own refusal (read-only, a directory or other entry
// that is no regular file, a link the link rules refuse), clear when the
// failed call's errno gave the code.
int OpenExistingEntry(DosFile& file, std::string_view dosName, bool writable, struct stat& st, bool& refusedByMode);

// Opens an existing file for reading only (a read-only file opens).
int OpenFileForReading(DosFile& file, std::string_view dosName);
// Creates the file, or replaces it when it exists (the old file is removed and
// the new one made exclusively); 5 over a read-only file, a directory or a
// symbolic link. The new name is spelled after `relatedDosName` (a
// companion's owner or a copy's source) when that is given and exists, and
// the file takes its owner, group and mode when `replacesRelated` is set
// (otherwise, and when there is none, the owner and group of its directory).
int CreateDosFile(DosFile& file, std::string_view dosName, std::string_view relatedDosName = {},
                  bool replacesRelated = true);

// Reads up to n bytes; `got` is what was read (fewer only at the end of the file).
int ReadBytes(DosFile& file, void* buffer, std::size_t n, std::size_t& got);
// The same from `offset` on, in one call where the system takes it; the file's
// position does not move.
int ReadBytesAt(DosFile& file, std::int64_t offset, void* buffer, std::size_t n, std::size_t& got);
// Writes n bytes; `stored` is what was written (fewer when the disk is full,
// which returns kRuntimeShortWrite).
int WriteBytes(DosFile& file, const void* buffer, std::size_t n, std::size_t& stored);
int SeekFile(DosFile& file, std::int64_t position);
// The file's size in bytes; -1 and `error` set when it cannot be learnt.
std::int64_t FileSizeOf(const DosFile& file, int& error);
// Makes what was written durable on disk.
int SyncFile(const DosFile& file);
int CloseFile(DosFile& file);

// Removes a file: 2 missing, 3 path not found, 5 read-only or a directory.
int RemoveDosFile(std::string_view dosName);
// Renames a file; never replaces: 5 when an entry of the target name exists in
// any spelling. The new name is spelled after the source when it matches nothing.
int RenameDosFile(std::string_view fromDosName, std::string_view toDosName);
// The same on names a step looked up already (its plan): the Linux paths as
// resolved, the target's spelled as a rename would spell it. The removal checks
// the file as RemoveDosFile does when `check` is set; the rename never replaces
// an entry of exactly the target's path (the plan made sure of the others).
int RemoveResolvedPath(const std::string& path, bool check);
// Where the file system refuses RENAME_NOREPLACE the rename is a link and an
// unlink, and where it has no hard links either, a plain rename after a check
// that the target is absent (learnt once a directory). A link whose old name
// cannot be removed is taken back; when that fails too, the file keeps both
// names and the rename fails with kDosWriteFault (HalfDoneError).
int RenameResolvedPath(const std::string& fromPath, const std::string& toPath);
// A second name for a file (a hard link, which never replaces): 0,
// kLinkUnsupported where the file system has no hard links, or the DOS code.
inline constexpr int kLinkUnsupported = -3;
int LinkResolvedPath(const std::string& fromPath, const std::string& toPath);
// A rename that replaces the target (a plan file put over its older version,
// the second file of an exchange made without RENAME_EXCHANGE).
int ReplaceResolvedPath(const std::string& fromPath, const std::string& toPath);

// What a name stands for on disk, for a step that plans its removals and
// renames before it changes anything.
struct NameProbe {
  bool exists = false;     // an entry of that name, in any spelling
  bool isFile = false;     // it is a plain file
  bool isDirectory = false;  // it is a directory
  bool openable = false;   // it opens for reading and writing (a plain, writable file);
                           // asked only when `testOpen` is set
  // The entry's Linux path; for a name that is not there, the name as built in
  // its directory (empty when that directory is not there either).
  std::string path;
  bool identified = false; // the entry's inode was learnt (as IdentifyFile gives it)
  std::uint64_t inode = 0;
  bool refusesChange = false;  // the entry is immutable or append-only (change_refusal.h)
};
NameProbe ProbeName(std::string_view dosName, bool testOpen = true);
// The code a removal or rename in the Linux directory would fail with, or 0.
int DirectoryChangeError(const std::string& directory);

// Exchanges the names of two existing files in one step, so that neither name
// is ever missing: 0, kExchangeUnsupported where the file system cannot do it,
// or the DOS code of the failure.
inline constexpr int kExchangeUnsupported = -2;
int ExchangeDosFiles(std::string_view firstDosName, std::string_view secondDosName);
int ExchangeResolvedPaths(const std::string& firstPath, const std::string& secondPath);

// Makes the directory that holds the name durable after entries in it were
// created, renamed or removed; the Path form takes the Linux directory.
int SyncDirectoryOf(std::string_view dosName);
int SyncDirectoryPath(const std::string& directory);

// Whether a file of that name exists and its inode, which stays with the file
// through renames: 0 (with `present` set or not), or the DOS code of a lookup
// that failed for another reason than absence. `path` is the file's Linux path.
int IdentifyFile(std::string_view dosName, bool& present, std::uint64_t& inode);
int IdentifyFile(std::string_view dosName, bool& present, std::uint64_t& inode, std::string& path);

// Copies the bytes of an existing file into a new file, which is synced before
// it is closed and spelled after the source. A copy that does not complete
// leaves no destination behind.
struct CopyOutcome {
  enum Kind {
    kCopied,
    kSourceMissing,           // the source does not open for reading and writing (2, 3, 5)
    kDestinationNotCreated,   // the destination cannot be created (2, 3, 5)
    kDiskFull,                // a write stored fewer bytes than it was given
    kFailed,                  // another failure: `error` of `operation` on `name`
  } kind = kCopied;
  int error = 0;
  const char* operation = "";
  std::string name;
};
CopyOutcome CopyFileContents(std::string_view sourceDosName, std::string_view destinationDosName);

// Where a step replaces a file list or the user ID file. `name` is the name
// itself, or, when the name is the sysop's own symbolic link (root's or the
// program's user's), the file it leads to, as an absolute Linux path; `place`
// is then that file's directory with a final "/" (else empty), where the new
// file, the backup and the temporary names are made: so the link stays as it
// was, leading to the new content.
struct ReplacedFile {
  std::string name;
  std::string place;
};
ReplacedFile WhereReplaced(std::string_view dosName);

// True when a file or directory of that name exists.
bool NameExists(std::string_view dosName);
// The existence test of filemaint and entryinst: the name (cut to 64
// characters) can be opened for reading and writing. A missing or read-only
// file, a directory and a file denied to the program count as absent; any
// other failure ends the run through the I/O error report.
bool FileExists(std::string_view name);
// Creates one directory (spelled as built), with its parent's owner, group and mode.
int MakeDirectory(std::string_view dosName);

// Forms that end the program through the I/O error report on failure.
// MustRead fails with 100 when fewer than the bytes asked for remain.
void MustOpenExisting(DosFile& file, std::string_view dosName);
void MustCreate(DosFile& file, std::string_view dosName, std::string_view relatedDosName = {},
                bool replacesRelated = true);
void MustRead(DosFile& file, std::span<std::uint8_t> bytes);
void MustWrite(DosFile& file, std::span<const std::uint8_t> bytes);
void MustSeek(DosFile& file, std::int64_t position);
std::int64_t MustSize(const DosFile& file);
void MustSync(const DosFile& file);
void MustClose(DosFile& file);
void MustRemove(std::string_view dosName);
void MustRename(std::string_view fromDosName, std::string_view toDosName);
