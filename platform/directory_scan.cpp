#include "platform/directory_scan.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <cerrno>
#include <utility>

#include "platform/change_refusal.h"
#include "platform/dos_error.h"
#include "platform/dos_names.h"
#include "platform/quiet_open.h"
#include "platform/safe_path.h"

ScannedDirectory::~ScannedDirectory() { Close(); }

ScannedDirectory::ScannedDirectory(ScannedDirectory&& other) noexcept
    : dir_(std::exchange(other.dir_, nullptr)),
      readOnlyFileSystem_(other.readOnlyFileSystem_),
      user_(other.user_),
      names_(std::move(other.names_)),
      links_(std::move(other.links_)) {}

ScannedDirectory& ScannedDirectory::operator=(ScannedDirectory&& other) noexcept {
  if (this != &other) {
    Close();
    dir_ = std::exchange(other.dir_, nullptr);
    readOnlyFileSystem_ = other.readOnlyFileSystem_;
    user_ = other.user_;
    names_ = std::move(other.names_);
    links_ = std::move(other.links_);
  }
  return *this;
}

void ScannedDirectory::Close() {
  if (dir_ != nullptr) ::closedir(dir_);  // only read: nothing to report
  dir_ = nullptr;
  names_.clear();
  links_.clear();
}

int ScanDirectory(ScannedDirectory& dir, std::string_view dosDirectory) {
  dir.Close();
  std::string path = ".";
  if (!dosDirectory.empty()) {
    ResolvedName resolved = ResolveExisting(dosDirectory);
    if (resolved.error != 0) return resolved.error == kDosFileNotFound ? kDosPathNotFound : resolved.error;
    path = resolved.path;
  }
  constexpr int kFlags = O_RDONLY | O_DIRECTORY | O_CLOEXEC;
  int fd = OpenWithoutUntrustedLinks(path, kFlags | O_NOATIME, 0, LastLink::kTrusted);
  if (fd < 0) {
    return errno == ENOENT || errno == ENOTDIR ? kDosPathNotFound : DosErrorFromErrno(errno, IoDirection::kRead);
  }
  struct statvfs fs {};
  bool readOnly = ::fstatvfs(fd, &fs) == 0 && (fs.f_flag & ST_RDONLY) != 0;
  DIR* handle = ::fdopendir(fd);
  if (handle == nullptr) {
    int err = errno;
    ::close(fd);
    return DosErrorFromErrno(err, IoDirection::kRead);
  }
  dir.dir_ = handle;
  dir.readOnlyFileSystem_ = readOnly;
  dir.user_ = ::geteuid();
  for (;;) {
    errno = 0;
    dirent* entry = ::readdir(handle);
    if (entry == nullptr) break;
    std::string_view name = entry->d_name;
    if (name == "." || name == "..") continue;
    dir.names_.emplace_back(name);
    bool link = entry->d_type == DT_LNK;
    if (entry->d_type == DT_UNKNOWN) {
      struct stat st {};
      link = ::fstatat(fd, entry->d_name, &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISLNK(st.st_mode);
    }
    if (link) dir.links_.emplace_back(name);
  }
  if (errno != 0) {
    int err = errno;
    dir.Close();
    return DosErrorFromErrno(err, IoDirection::kRead);
  }
  return 0;
}

int LookAtEntry(const ScannedDirectory& dir, std::string_view name, EntryFacts& facts) {
  facts = {};
  if (dir.dir_ == nullptr) return kDosInvalidHandle;
  const int fd = ::dirfd(dir.dir_);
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
