/*
 * Turns a DOS directory text into a Linux directory and takes a flock on a descriptor opened for
 * it, which a DirectoryLock then owns. The device and inode are kept beside the descriptor, so
 * Covers can match what IdentifyDirectory finds for a text that spells the same directory
 * differently.
 */
#include "platform/host_lock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <string>
#include <utility>

#include "platform/dos_error.h"
#include "platform/dos_names.h"

namespace {

// The Linux path of a DOS directory text; the empty text is the current directory.
ResolvedName ResolveDirectoryText(std::string_view dosDirectory) {
  if (dosDirectory.empty()) return {0, "."};
  return ResolveExisting(dosDirectory);
}

}  // namespace

DirectoryLock::~DirectoryLock() { Release(); }

// The source's descriptor becomes -1, so only one object closes it.
DirectoryLock::DirectoryLock(DirectoryLock&& other) noexcept
    : fd_(std::exchange(other.fd_, -1)), device_(other.device_), inode_(other.inode_) {}

DirectoryLock& DirectoryLock::operator=(DirectoryLock&& other) noexcept {
  // Without this test a self-move would release the lock it should keep.
  if (this != &other) {
    Release();
    fd_ = std::exchange(other.fd_, -1);
    device_ = other.device_;
    inode_ = other.inode_;
  }
  return *this;
}

void DirectoryLock::Release() {
  if (fd_ >= 0) ::close(fd_);  // closing the descriptor lets go of the lock
  fd_ = -1;
}

int LockDirectory(DirectoryLock& lock, std::string_view dosDirectory, LockMode mode) {
  // The old lock goes first, so after a failure below the object holds nothing.
  lock.Release();
  ResolvedName resolved = ResolveDirectoryText(dosDirectory);
  if (resolved.error != 0) return resolved.error == kDosFileNotFound ? kDosPathNotFound : resolved.error;
  int fd = ::open(resolved.path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) {
    return errno == ENOENT || errno == ENOTDIR ? kDosPathNotFound
                                                : DosErrorFromErrno(errno, IoDirection::kRead);
  }
  struct stat st {};
  if (::fstat(fd, &st) != 0) {
    // close may overwrite errno, so it is saved first.
    int err = errno;
    ::close(fd);
    return DosErrorFromErrno(err, IoDirection::kRead);
  }
  int operation = (mode == LockMode::kExclusive ? LOCK_EX : LOCK_SH) | LOCK_NB;
  // flock belongs to the open file description, so a conflicting second lock within this same
  // process is refused too.
  while (::flock(fd, operation) != 0) {
    if (errno == EINTR) continue;
    int err = errno;
    ::close(fd);
    return err == EWOULDBLOCK ? kLockBusy : DosErrorFromErrno(err, IoDirection::kRead);
  }
  // Set only once flock has succeeded, so Held() is not true for an unlocked descriptor.
  lock.fd_ = fd;
  lock.device_ = st.st_dev;
  lock.inode_ = st.st_ino;
  return 0;
}

int IdentifyDirectory(std::string_view dosDirectory, dev_t& device, ino_t& inode) {
  ResolvedName resolved = ResolveDirectoryText(dosDirectory);
  if (resolved.error != 0) return resolved.error == kDosFileNotFound ? kDosPathNotFound : resolved.error;
  struct stat st {};
  if (::stat(resolved.path.c_str(), &st) != 0) {
    return errno == ENOENT || errno == ENOTDIR ? kDosPathNotFound : DosErrorFromErrno(errno, IoDirection::kRead);
  }
  // stat also accepts plain files; LockDirectory gets the same answer from O_DIRECTORY and
  // ENOTDIR.
  if (!S_ISDIR(st.st_mode)) return kDosPathNotFound;
  device = st.st_dev;
  inode = st.st_ino;
  return 0;
}
