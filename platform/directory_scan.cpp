#include "platform/directory_scan.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <cerrno>
#include <utility>
#include <vector>

#include "platform/change_refusal.h"
#include "platform/directory_entries.h"
#include "platform/dos_error.h"
#include "platform/dos_names.h"
#include "platform/quiet_open.h"
#include "platform/safe_path.h"

void ScannedDirectory::Close() {
  fd_.Reset();  // only read: nothing to report
  names_.clear();
  links_.clear();
}

int ScanDirectory(ScannedDirectory& dir, std::string_view dosDirectory) {
  dir.Close();
  ResolvedName resolved = ResolveDirectoryText(dosDirectory);
  if (resolved.error != 0) return resolved.error;
  constexpr int kFlags = O_RDONLY | O_DIRECTORY | O_CLOEXEC;
  OwnedDescriptor fd(OpenWithoutUntrustedLinks(resolved.path, kFlags | O_NOATIME, 0, LastLink::kTrusted));
  if (!fd.IsOpen()) return DirectoryLookupError(errno);
  struct statvfs fs {};
  bool readOnly = ::fstatvfs(fd.Get(), &fs) == 0 && (fs.f_flag & ST_RDONLY) != 0;
  std::vector<std::string> names;
  std::vector<std::string> links;
  int err = ReadDirectoryEntries(fd.Get(), [&](const char* name, unsigned char type) {
    names.emplace_back(name);
    bool link = type == DT_LNK;
    if (type == DT_UNKNOWN) {
      struct stat st {};
      link = ::fstatat(fd.Get(), name, &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISLNK(st.st_mode);
    }
    if (link) links.emplace_back(name);
  });
  if (err != 0) return DosErrorFromErrno(err, IoDirection::kRead);
  dir.fd_ = std::move(fd);
  dir.readOnlyFileSystem_ = readOnly;
  dir.user_ = ::geteuid();
  dir.names_ = std::move(names);
  dir.links_ = std::move(links);
  return 0;
}

int LookAtEntry(const ScannedDirectory& dir, std::string_view name, EntryFacts& facts) {
  facts = {};
  if (!dir.fd_.IsOpen()) return kDosInvalidHandle;
  const int fd = dir.fd_.Get();
  const std::string entry(name);
  struct statx st {};
  constexpr unsigned kAsked = STATX_TYPE | STATX_MODE | STATX_UID | STATX_SIZE;
  // Not through a link at first: one that is not followed is looked at no further.
  if (::statx(fd, entry.c_str(), AT_SYMLINK_NOFOLLOW, kAsked, &st) != 0) {
    if (errno == ENOENT || errno == ENOTDIR) return 0;
    return DosErrorFromErrno(errno, IoDirection::kRead);
  }
  if (S_ISLNK(st.stx_mode)) {
    if (NeverThroughLink(name) || !TrustedLinkOwner(st.stx_uid)) {
      facts.present = true;
      facts.linkNotFollowed = true;
      return 0;
    }
    if (::statx(fd, entry.c_str(), 0, kAsked, &st) != 0) {
      if (errno == ENOENT || errno == ENOTDIR) return 0;
      return DosErrorFromErrno(errno, IoDirection::kRead);
    }
  }
  facts.present = true;
  facts.size = static_cast<std::int64_t>(st.stx_size);
  // The programs' open for reading and writing takes only a regular file and
  // refuses one whose owner write bit is clear, whoever runs them; an
  // immutable or append-only file refuses it too, root included. Past that
  // the kernel decides, and for the owner and for root the mode bit already has.
  bool writable = S_ISREG(st.stx_mode) && (st.stx_mode & S_IWUSR) != 0 && !dir.readOnlyFileSystem_ &&
                  !RefusesChange(st);
  if (writable) {
    uid_t user = dir.user_;
    if (user != 0 && user != st.stx_uid) writable = ::faccessat(fd, entry.c_str(), W_OK, AT_EACCESS) == 0;
  }
  facts.opensForWriting = writable;
  return 0;
}
