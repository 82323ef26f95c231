#include "platform/dos_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <map>
#include <utility>
#include <vector>

#include "platform/change_refusal.h"
#include "platform/diagnostics.h"
#include "platform/dos_error.h"
#include "platform/dos_names.h"
#include "platform/file_owner.h"
#include "platform/linux_path.h"
#include "platform/lookup_cache.h"
#include "platform/quiet_open.h"
#include "platform/run_end.h"
#include "platform/safe_path.h"

namespace {

int ReadError(int err) { return DosErrorFromErrno(err, IoDirection::kRead); }
int WriteError(int err) { return DosErrorFromErrno(err, IoDirection::kWrite); }

// A directory, or a file whose owner write bit is clear, cannot be opened for
// writing, removed or created over, whoever runs the program.
int WritableCheck(const struct stat& st) {
  if (S_ISDIR(st.st_mode)) return kDosAccessDenied;
  if ((st.st_mode & S_IWUSR) == 0) return kDosAccessDenied;
  return 0;
}

// Opens an existing file by its Linux path without an untrusted link on the
// way; a stored file, a description or a temporary name never through a link.
// `linkRefused` tells that a link in the file's place was refused.
int OpenHostPath(const std::string& path, int flags, bool& linkRefused) {
  return OpenWithoutUntrustedLinks(path, flags | O_NOATIME, 0,
                                   NeverThroughLink(path) ? LastLink::kNever : LastLink::kTrusted, &linkRefused);
}

// A link that the open refused, or a directory on the way that is one
// (ENOTDIR), is refused as it is: what it leads to is not looked at.
bool RefusedAsIs(int err, bool linkRefused) { return linkRefused || err == ENOTDIR; }

// A file just made at `path` takes the owner, group and mode of `related`,
// the file it replaces or copies (a Linux path), or when there is none the
// owner and group of its directory.
int TakeOwnerForNewFile(int fd, const std::string& path, const std::string& related) {
  struct stat model {};
  bool replaces = !related.empty() && ::stat(related.c_str(), &model) == 0 && S_ISREG(model.st_mode);
  if (!replaces && ::stat(LinuxDirectoryOf(path).c_str(), &model) != 0) return WriteError(errno);
  if (int err = TakeOwnerAndMode(fd, model, replaces ? OwnerModel::kReplaced : OwnerModel::kDirectory); err != 0) {
    return WriteError(err);
  }
  return 0;
}

int WritableCheck(const std::string& path) {
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0) return ReadError(errno);
  return WritableCheck(st);
}

// The same for an entry the lookup may have seen already (what lstat showed
// holds for stat too unless the entry is a symbolic link).
int WritableCheck(const ResolvedName& resolved) {
  if (resolved.statKnown && !S_ISLNK(resolved.st.st_mode)) return WritableCheck(resolved.st);
  // A link that is never followed is an entry of its own, which may go.
  if (resolved.statKnown && (NeverThroughLink(resolved.path) || !TrustedLinkOwner(resolved.st.st_uid))) return 0;
  return WritableCheck(resolved.path);
}

// Opens a path for reading and writing as OpenExistingFile does: a directory or
// a file whose owner write bit is clear is refused with 5. The checks come
// after the open, which tells most of them itself; a failed open is explained
// by the same checks in the order the refusal is due.
// An existing file is opened with O_NONBLOCK, so that a FIFO in a file's place
// cannot hold the open (or a read) forever; the flag is cleared once the entry
// is known to be a regular file.
constexpr int kOpenExistingFlags = O_NONBLOCK | O_CLOEXEC;

// Takes an open entry as a DOS file, or closes it with the code of its
// refusal: only a regular file is one (a directory, FIFO, socket or device is
// refused with 5), and one opened for writing must pass WritableCheck (every
// refusal is one by the entry's kind or mode). A
// descriptor that opened is there: a failing look at it (fstat, fcntl) is
// never taken for a missing file, it ends the run through the I/O error
// report with that call's code, before anything is decided on it.
int AdmitOpenedFile(OwnedDescriptor& fd, struct stat& st, bool writable, std::string_view dosName) {
  auto failed = [&](const char* operation) {
    int error = ReadError(errno);
    fd.Reset();
    EndRunWithReport(error, operation, dosName);
  };
  if (::fstat(fd.Get(), &st) != 0) failed("size");
  int error = 0;
  if (!S_ISREG(st.st_mode)) {
    error = kDosAccessDenied;
  } else if (writable) {
    error = WritableCheck(st);
  }
  if (error != 0) {
    fd.Reset();
    return error;
  }
  int flags = ::fcntl(fd.Get(), F_GETFL);
  if (flags < 0 || ::fcntl(fd.Get(), F_SETFL, flags & ~O_NONBLOCK) != 0) failed("open");
  return 0;
}

// Opens a path for reading and writing (`writable`) or for reading only, as
// the opens of a DOS name do. `byMode` is set for a refusal by the entry's
// kind or mode, or by the link rule (5 from the programs' own checks); it
// stays clear for a code that a failed call gave (the kernel's EACCES, EPERM
// or EROFS among them).
int OpenPath(const std::string& path, bool writable, OwnedDescriptor& fd, struct stat& st, std::string_view dosName,
             bool& byMode) {
  bool linkRefused = false;
  int opened = OpenHostPath(path, (writable ? O_RDWR : O_RDONLY) | kOpenExistingFlags, linkRefused);
  if (opened < 0) {
    int err = errno;
    byMode = linkRefused;
    if (RefusedAsIs(err, linkRefused)) return ReadError(err);
    struct stat entry {};
    if (::stat(path.c_str(), &entry) != 0) return ReadError(errno);
    if (int error = writable ? WritableCheck(entry) : (S_ISDIR(entry.st_mode) ? kDosAccessDenied : 0); error != 0) {
      byMode = true;
      return error;
    }
    return ReadError(err);
  }
  fd.Reset(opened);
  int error = AdmitOpenedFile(fd, st, writable, dosName);
  byMode = error != 0;
  return error;
}

// The name's own spelling opened directly; false when it is not there that way
// (or cannot be tried), so that the name is looked up. `missing` tells that
// the spelling is not there at all.
bool OpenExactSpelling(std::string_view dosName, bool writable, std::string& path, OwnedDescriptor& fd,
                       bool& missing) {
  missing = false;
  if (!ExactPathCandidate(dosName, path)) return false;
  bool linkRefused = false;
  int opened = OpenHostPath(path, (writable ? O_RDWR : O_RDONLY) | kOpenExistingFlags, linkRefused);
  missing = opened < 0 && errno == ENOENT;
  fd.Reset(opened);
  return fd.IsOpen();
}

}  // namespace

void DosFile::Reset() {
  fd_.Reset();
  position_ = 0;
}

int OpenExistingFile(DosFile& file, std::string_view dosName) {
  struct stat st {};
  return OpenExistingFile(file, dosName, st);
}

int OpenExistingFile(DosFile& file, std::string_view dosName, struct stat& st) {
  bool refusedByMode = false;
  return OpenExistingEntry(file, dosName, true, st, refusedByMode);
}

int OpenExistingEntry(DosFile& file, std::string_view dosName, bool writable, struct stat& st, bool& refusedByMode) {
  file.Reset();
  file.name_ = std::string(dosName);
  refusedByMode = false;
  std::string path;
  OwnedDescriptor fd;
  bool missing = false;
  if (OpenExactSpelling(dosName, writable, path, fd, missing)) {
    if (int error = AdmitOpenedFile(fd, st, writable, dosName); error != 0) {
      refusedByMode = true;
      return error;
    }
  } else {
    ResolvedName resolved = ResolveExisting(dosName, missing);
    if (resolved.error != 0) return resolved.error;
    if (int error = OpenPath(resolved.path, writable, fd, st, dosName, refusedByMode); error != 0) return error;
    path = std::move(resolved.path);
  }
  file.fd_ = std::move(fd);
  file.path_ = std::move(path);
  return 0;
}

bool OpenIfPresent(DosFile& file, std::string_view dosName) {
  struct stat st {};
  bool refusedByMode = false;
  int error = OpenExistingEntry(file, dosName, true, st, refusedByMode);
  if (error != 0 && !TakenForAbsent(error, refusedByMode)) EndRunWithReport(error, "open", dosName);
  NoteNotOpened(dosName, error);  // a file taken for missing although it is there
  return error == 0;
}

int OpenFileForReading(DosFile& file, std::string_view dosName) {
  struct stat st {};
  bool refusedByMode = false;
  return OpenExistingEntry(file, dosName, false, st, refusedByMode);
}

int CreateDosFile(DosFile& file, std::string_view dosName, std::string_view relatedDosName, bool replacesRelated) {
  file.Reset();
  file.name_ = std::string(dosName);
  std::string related;
  if (!relatedDosName.empty()) {
    ResolvedName relatedResolved = ResolveExisting(relatedDosName);
    if (relatedResolved.error == 0) related = relatedResolved.path;
  }
  ResolvedName resolved = ResolveForCreate(dosName, related);
  if (resolved.error != 0) return resolved.error;
  if (resolved.exists) {
    // A link there counts as a file that cannot be opened: nothing is
    // created through it. A leftover file goes first, so that the new file
    // is made exclusively, never through a name that exists.
    struct stat entry = resolved.st;
    if (!resolved.statKnown && ::lstat(resolved.path.c_str(), &entry) != 0) return ReadError(errno);
    if (S_ISLNK(entry.st_mode)) return kDosAccessDenied;
    if (int error = WritableCheck(resolved); error != 0) return error;
    if (int error = RemoveResolvedPath(resolved.path, false); error != 0) return error;
  }
  OwnedDescriptor fd(
      OpenWithoutUntrustedLinks(resolved.path, O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0666, LastLink::kNever));
  if (!fd.IsOpen()) return WriteError(errno);
  NoteEntryAdded(resolved.path);
  if (int error = TakeOwnerForNewFile(fd.Get(), resolved.path, replacesRelated ? related : std::string());
      error != 0) {
    fd.Reset();
    (void)RemoveResolvedPath(resolved.path, false);  // the error that ends the creation is the one told
    return error;
  }
  file.fd_ = std::move(fd);
  file.path_ = std::move(resolved.path);
  return 0;
}

int ReadBytes(DosFile& file, void* buffer, std::size_t n, std::size_t& got) {
  got = 0;
  if (!file.fd_.IsOpen()) return kDosInvalidHandle;
  auto* bytes = static_cast<char*>(buffer);
  while (got < n) {
    ssize_t r = ::read(file.fd_.Get(), bytes + got, n - got);
    if (r < 0) {
      if (errno == EINTR) continue;
      return ReadError(errno);
    }
    if (r == 0) break;
    got += static_cast<std::size_t>(r);
    file.position_ += r;
  }
  return 0;
}

int ReadBytesAt(DosFile& file, std::int64_t offset, void* buffer, std::size_t n, std::size_t& got) {
  got = 0;
  if (!file.fd_.IsOpen()) return kDosInvalidHandle;
  if (offset < 0) return kRuntimeReadPastEnd;
  auto* bytes = static_cast<char*>(buffer);
  while (got < n) {
    ssize_t r = ::pread(file.fd_.Get(), bytes + got, n - got, static_cast<off_t>(offset) + static_cast<off_t>(got));
    if (r < 0) {
      if (errno == EINTR) continue;
      return ReadError(errno);
    }
    if (r == 0) break;
    got += static_cast<std::size_t>(r);
  }
  return 0;
}

int WriteBytes(DosFile& file, const void* buffer, std::size_t n, std::size_t& stored) {
  stored = 0;
  if (!file.fd_.IsOpen()) return kDosInvalidHandle;
  const auto* bytes = static_cast<const char*>(buffer);
  while (stored < n) {
    ssize_t w = ::write(file.fd_.Get(), bytes + stored, n - stored);
    if (w < 0) {
      if (errno == EINTR) continue;
      return WriteError(errno);
    }
    if (w == 0) return kRuntimeShortWrite;
    stored += static_cast<std::size_t>(w);
    file.position_ += w;
  }
  return 0;
}

int SeekFile(DosFile& file, std::int64_t position) {
  if (!file.fd_.IsOpen()) return kDosInvalidHandle;
  if (position < 0) return kRuntimeReadPastEnd;
  if (position == file.position_) return 0;  // the position is kept exactly: no call needed
  if (::lseek(file.fd_.Get(), static_cast<off_t>(position), SEEK_SET) < 0) return ReadError(errno);
  file.position_ = position;
  return 0;
}

std::int64_t FileSizeOf(const DosFile& file, int& error) {
  error = 0;
  if (file.Descriptor() < 0) {
    error = kDosInvalidHandle;
    return -1;
  }
  struct stat st {};
  if (::fstat(file.Descriptor(), &st) != 0) {
    error = ReadError(errno);
    return -1;
  }
  return static_cast<std::int64_t>(st.st_size);
}

int SyncFile(const DosFile& file) {
  if (file.Descriptor() < 0) return kDosInvalidHandle;
  if (::fsync(file.Descriptor()) != 0) return WriteError(errno);
  return 0;
}

int CloseFile(DosFile& file) {
  if (!file.fd_.IsOpen()) return kDosInvalidHandle;
  file.position_ = 0;
  if (int err = file.fd_.Close(); err != 0) return WriteError(err);
  return 0;
}

int RemoveDosFile(std::string_view dosName) {
  ResolvedName resolved = ResolveExisting(dosName);
  if (resolved.error != 0) return resolved.error;
  if (int error = WritableCheck(resolved); error != 0) return error;
  return RemoveResolvedPath(resolved.path, false);
}

int RenameDosFile(std::string_view fromDosName, std::string_view toDosName) {
  ResolvedName from = ResolveExisting(fromDosName);
  if (from.error != 0) return from.error;
  // The target's lookup tells both whether an entry of its name is there (in
  // any spelling) and how a new one is spelled.
  ResolvedName to = ResolveForCreate(toDosName, from.path);
  if (to.error != 0) return to.error;
  if (to.exists) return kDosAccessDenied;  // never replaces, in any spelling
  return RenameResolvedPath(from.path, to.path);
}

int RemoveResolvedPath(const std::string& path, bool check) {
  if (check) {
    if (int error = WritableCheck(path); error != 0) return error;
  }
  if (UnlinkWithoutUntrustedLinks(path) != 0) return WriteError(errno);
  NoteEntryRemoved(path);
  return 0;
}

namespace {

// How renames that never replace are made in a directory, learnt from its
// first rename: renameat2 with RENAME_NOREPLACE; where the file system refuses
// the flag (FUSE file systems, SMB/CIFS), a link and an unlink; where it has
// no hard links either (FAT), a plain rename after a check that the target is
// absent, which the board's lock keeps the other programs of the suite from
// racing.
enum class RenameKind : std::uint8_t { kNoReplace, kLink, kPlain };
std::map<std::string, RenameKind> g_renameKinds;  // by Linux directory

bool FlagRefused(int err) { return err == EINVAL || err == ENOSYS || err == ENOTSUP || err == EOPNOTSUPP; }
bool LinkRefused(int err) { return err == EPERM || err == ENOTSUP || err == EOPNOTSUPP || err == ENOSYS; }

}  // namespace

int RenameResolvedPath(const std::string& from, const std::string& to) {
  auto [it, added] = g_renameKinds.emplace(LinuxDirectoryOf(to), RenameKind::kNoReplace);
  RenameKind& kind = it->second;
  if (kind == RenameKind::kNoReplace) {
    if (RenameWithoutUntrustedLinks(from, to, RENAME_NOREPLACE) == 0) {
      NoteEntryRenamed(from, to);
      return 0;
    }
    if (!FlagRefused(errno)) return WriteError(errno);
    kind = RenameKind::kLink;
  }
  if (kind == RenameKind::kLink) {
    if (LinkWithoutUntrustedLinks(from, to) == 0) {
      if (UnlinkWithoutUntrustedLinks(from) != 0) {
        int err = errno;
        if (UnlinkWithoutUntrustedLinks(to) == 0) return WriteError(err);
        // Neither done nor taken back: the file has both names, which the
        // lookups must know. A step must not take that for a refusal and
        // give up as if nothing had changed: its plan stays, and the next
        // run completes the rename.
        NoteEntryAdded(to);
        return HalfDoneError(err);
      }
      NoteEntryRenamed(from, to);
      return 0;
    }
    if (!LinkRefused(errno)) return WriteError(errno);
    kind = RenameKind::kPlain;
  }
  struct stat st {};
  if (::lstat(to.c_str(), &st) == 0) return kDosAccessDenied;
  if (errno != ENOENT) return ReadError(errno);
  if (RenameWithoutUntrustedLinks(from, to, 0) != 0) return WriteError(errno);
  NoteEntryRenamed(from, to);
  return 0;
}

int LinkResolvedPath(const std::string& from, const std::string& to) {
  if (LinkWithoutUntrustedLinks(from, to) != 0) return LinkRefused(errno) ? kLinkUnsupported : WriteError(errno);
  NoteEntryAdded(to);
  return 0;
}

int ReplaceResolvedPath(const std::string& from, const std::string& to) {
  if (RenameWithoutUntrustedLinks(from, to, 0) != 0) return WriteError(errno);
  NoteEntryRemoved(to);
  NoteEntryRenamed(from, to);
  return 0;
}

NameProbe ProbeName(std::string_view dosName, bool testOpen) {
  NameProbe probe;
  ResolvedName resolved = ResolveExisting(dosName);
  probe.path = resolved.path;
  // Absence is no file; any other failure (a directory on the way that may
  // not be searched among them) must not be taken for one.
  if (IsAbsence(resolved.error)) return probe;
  if (resolved.error != 0) EndRunWithReport(resolved.error, "open", dosName);
  probe.exists = true;
  struct stat entry {};
  bool present = resolved.statKnown && resolved.refusalKnown;
  if (present) {
    entry = resolved.st;
    probe.refusesChange = resolved.refusesChange;
  } else {
    present = LstatWithChangeRefusal(resolved.path.c_str(), entry, probe.refusesChange) == 0;
  }
  if (!present && !IsAbsence(ReadError(errno))) EndRunWithReport(ReadError(errno), "open", dosName);
  probe.exists = present;
  if (present) {
    probe.identified = true;
    probe.inode = static_cast<std::uint64_t>(entry.st_ino);
    // What the entry stands for: the sysop's own link is looked through; any
    // other link, and every link in a stored file's or a temporary's place,
    // is an entry that cannot be opened (renamed or removed, it is the link
    // that moves or goes).
    struct stat st = entry;
    if (S_ISLNK(entry.st_mode) && (NeverThroughLink(resolved.path) || !TrustedLinkOwner(entry.st_uid))) {
      probe.isFile = true;
      return probe;
    }
    bool lookedThrough = !S_ISLNK(entry.st_mode) || ::stat(resolved.path.c_str(), &st) == 0;
    probe.isDirectory = lookedThrough && S_ISDIR(st.st_mode);
    if (lookedThrough && S_ISREG(st.st_mode)) {
      probe.isFile = true;
      if (testOpen && (st.st_mode & S_IWUSR) != 0) {
        // Only the link rule's refusal (a link met on the way to the file)
        // makes it a file that does not open; the kernel's is no absence.
        bool linkRefused = false;
        OwnedDescriptor fd(OpenHostPath(resolved.path, O_RDWR | O_CLOEXEC, linkRefused));
        if (!fd.IsOpen() && !TakenForAbsent(ReadError(errno), linkRefused)) {
          EndRunWithReport(ReadError(errno), "open", dosName);
        }
        probe.openable = fd.IsOpen();
      }
    }
  }
  if (testOpen && probe.exists && !probe.openable) NoteNotOpened(dosName, kDosAccessDenied);  // taken for missing
  return probe;
}

int DirectoryChangeError(const std::string& directory) {
  if (::access(directory.c_str(), W_OK | X_OK) != 0) return WriteError(errno);
  return 0;
}

int ExchangeDosFiles(std::string_view firstDosName, std::string_view secondDosName) {
  ResolvedName first = ResolveExisting(firstDosName);
  if (first.error != 0) return first.error;
  ResolvedName second = ResolveExisting(secondDosName);
  if (second.error != 0) return second.error;
  return ExchangeResolvedPaths(first.path, second.path);
}

int ExchangeResolvedPaths(const std::string& first, const std::string& second) {
  if (RenameWithoutUntrustedLinks(first, second, RENAME_EXCHANGE) != 0) {
    if (errno == EINVAL || errno == ENOSYS || errno == ENOTSUP) return kExchangeUnsupported;
    return WriteError(errno);
  }
  // Both names stay; the listings know them already, only their stamps moved.
  NoteEntryChanged(first);
  NoteEntryChanged(second);
  return 0;
}

int SyncDirectoryOf(std::string_view dosName) {
  // The lookup for a creation finds the directory whether the name is there or not.
  ResolvedName resolved = ResolveForCreate(dosName, {});
  if (resolved.error != 0) return resolved.error;
  return SyncDirectoryPath(LinuxDirectoryOf(resolved.path));
}

int SyncDirectoryPath(const std::string& directory) {
  OwnedDescriptor fd(::open(directory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (!fd.IsOpen()) return ReadError(errno);
  if (::fsync(fd.Get()) != 0 && errno != EINVAL) return WriteError(errno);
  return 0;
}

int IdentifyFile(std::string_view dosName, bool& present, std::uint64_t& inode) {
  std::string path;
  return IdentifyFile(dosName, present, inode, path);
}

int IdentifyFile(std::string_view dosName, bool& present, std::uint64_t& inode, std::string& path) {
  present = false;
  inode = 0;
  path.clear();
  ResolvedName resolved = ResolveExisting(dosName);
  if (IsAbsence(resolved.error)) {
    path = std::move(resolved.path);
    return 0;
  }
  if (resolved.error != 0) return resolved.error;
  struct stat st {};
  if (resolved.statKnown) {
    st = resolved.st;
  } else if (::lstat(resolved.path.c_str(), &st) != 0) {
    if (errno != ENOENT && errno != ENOTDIR) return ReadError(errno);
    path = std::move(resolved.path);
    return 0;
  }
  present = true;
  inode = static_cast<std::uint64_t>(st.st_ino);
  path = std::move(resolved.path);
  return 0;
}

CopyOutcome CopyFileContents(std::string_view sourceDosName, std::string_view destinationDosName) {
  constexpr std::size_t kCopyBlock = 64 * 1024;
  CopyOutcome outcome;
  auto failed = [&](CopyOutcome::Kind kind, int error, const char* operation, std::string_view name) {
    outcome.kind = kind;
    outcome.error = error;
    outcome.operation = operation;
    outcome.name = std::string(name);
    return outcome;
  };
  DosFile in;
  struct stat sourceSt {};
  bool refusedByMode = false;
  if (int error = OpenExistingEntry(in, sourceDosName, true, sourceSt, refusedByMode); error != 0) {
    return failed(TakenForAbsent(error, refusedByMode) ? CopyOutcome::kSourceMissing : CopyOutcome::kFailed, error,
                  "open", sourceDosName);
  }
  DosFile out;
  if (int error = CreateDosFile(out, destinationDosName, sourceDosName); error != 0) {
    return failed(CountsAsMissing(error) ? CopyOutcome::kDestinationNotCreated : CopyOutcome::kFailed,
                  error, "create", destinationDosName);
  }
  // A copy that does not complete goes, so that nothing half-copied is left.
  auto abandon = [&](CopyOutcome::Kind kind, int error, const char* operation, std::string_view name) {
    std::string created = out.Path();
    (void)CloseFile(out);
    (void)RemoveResolvedPath(created, false);
    return failed(kind, error, operation, name);
  };
  std::vector<std::uint8_t> buffer(kCopyBlock);
  for (;;) {
    std::size_t got = 0;
    if (int error = ReadBytes(in, buffer.data(), buffer.size(), got); error != 0) {
      return abandon(CopyOutcome::kFailed, error, "read", sourceDosName);
    }
    if (got == 0) break;
    std::size_t stored = 0;
    if (int error = WriteBytes(out, buffer.data(), got, stored); error != 0) {
      return abandon(error == kRuntimeShortWrite ? CopyOutcome::kDiskFull : CopyOutcome::kFailed, error,
                     "write", destinationDosName);
    }
  }
  if (int error = CloseFile(in); error != 0) return abandon(CopyOutcome::kFailed, error, "close", sourceDosName);
  int error = SyncFile(out);
  if (error == 0) error = CloseFile(out);
  if (error != 0) {
    return abandon(error == kRuntimeShortWrite ? CopyOutcome::kDiskFull : CopyOutcome::kFailed, error,
                   "close", destinationDosName);
  }
  return outcome;
}

ReplacedFile WhereReplaced(std::string_view dosName) {
  ReplacedFile where{std::string(dosName), {}};
  ResolvedName resolved = ResolveExisting(dosName);
  if (resolved.error != 0 || (resolved.statKnown && !S_ISLNK(resolved.st.st_mode))) return where;
  std::string target = TrustedLinkTarget(resolved.path);
  if (target.empty()) return where;
  where.place = target.substr(0, target.rfind('/') + 1);
  where.name = std::move(target);
  return where;
}

bool NameExists(std::string_view dosName) { return ResolveExisting(dosName).error == 0; }

bool FileExists(std::string_view name) {
  DosFile file;
  if (!OpenIfPresent(file, name.substr(0, 64))) return false;
  (void)CloseFile(file);  // opened for the test only; nothing was written
  return true;
}

int MakeDirectory(std::string_view dosName) {
  ResolvedName resolved = ResolveForCreate(dosName, {});
  if (resolved.error != 0) return resolved.error;
  if (MakeDirectoryWithoutUntrustedLinks(resolved.path, 0777) != 0) return WriteError(errno);
  NoteEntryAdded(resolved.path);
  // The new directory takes its parent's owner, group and mode.
  OwnedDescriptor fd(
      OpenWithoutUntrustedLinks(resolved.path, O_RDONLY | O_DIRECTORY | O_CLOEXEC, 0, LastLink::kNever));
  if (!fd.IsOpen()) return WriteError(errno);
  struct stat parent {};
  int err = ::stat(LinuxDirectoryOf(resolved.path).c_str(), &parent) == 0 ? 0 : errno;
  if (err == 0) err = TakeOwnerAndMode(fd.Get(), parent, OwnerModel::kParent);
  if (err != 0) return WriteError(err);
  return 0;
}

void MustOpenExisting(DosFile& file, std::string_view dosName) {
  if (int error = OpenExistingFile(file, dosName); error != 0) EndRunWithReport(error, "open", dosName);
}

void MustCreate(DosFile& file, std::string_view dosName, std::string_view relatedDosName, bool replacesRelated) {
  if (int error = CreateDosFile(file, dosName, relatedDosName, replacesRelated); error != 0) {
    EndRunWithReport(error, "create", dosName);
  }
}

void MustRead(DosFile& file, std::span<std::uint8_t> bytes) {
  std::size_t got = 0;
  if (int error = ReadBytes(file, bytes.data(), bytes.size(), got); error != 0) {
    EndRunWithReport(error, "read", file.Name());
  }
  if (got != bytes.size()) EndRunWithReport(kRuntimeReadPastEnd, "read", file.Name());
}

void MustWrite(DosFile& file, std::span<const std::uint8_t> bytes) {
  std::size_t stored = 0;
  if (int error = WriteBytes(file, bytes.data(), bytes.size(), stored); error != 0) {
    EndRunWithReport(error, "write", file.Name());
  }
}

void MustSeek(DosFile& file, std::int64_t position) {
  if (int error = SeekFile(file, position); error != 0) EndRunWithReport(error, "seek", file.Name());
}

std::int64_t MustSize(const DosFile& file) {
  int error = 0;
  std::int64_t size = FileSizeOf(file, error);
  if (error != 0) EndRunWithReport(error, "size", file.Name());
  return size;
}

void MustSync(const DosFile& file) {
  if (int error = SyncFile(file); error != 0) EndRunWithReport(error, "flush", file.Name());
}

void MustClose(DosFile& file) {
  std::string name = file.Name();
  if (int error = CloseFile(file); error != 0) EndRunWithReport(error, "close", name);
}

void MustRemove(std::string_view dosName) {
  if (int error = RemoveDosFile(dosName); error != 0) EndRunWithReport(error, "erase", dosName);
}

void MustRename(std::string_view fromDosName, std::string_view toDosName) {
  if (int error = RenameDosFile(fromDosName, toDosName); error != 0) {
    EndRunWithReport(error, "rename", fromDosName);
  }
}
