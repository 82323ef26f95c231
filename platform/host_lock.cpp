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

int LockDirectory(DirectoryLock& lock, std::string_view dosDirectory, LockMode mode) {
  lock.Release();
  ResolvedName resolved = ResolveDirectoryText(dosDirectory);
  if (resolved.error != 0) return resolved.error;
  OwnedDescriptor fd(::open(resolved.path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (!fd.IsOpen()) return DirectoryLookupError(errno);
  struct stat st {};
  if (::fstat(fd.Get(), &st) != 0) return DosErrorFromErrno(errno, IoDirection::kRead);
  int operation = (mode == LockMode::kExclusive ? LOCK_EX : LOCK_SH) | LOCK_NB;
  while (::flock(fd.Get(), operation) != 0) {
    if (errno == EINTR) continue;
    return errno == EWOULDBLOCK ? kLockBusy : DosErrorFromErrno(errno, IoDirection::kRead);
  }
  lock.fd_ = std::move(fd);
  lock.device_ = st.st_dev;
  lock.inode_ = st.st_ino;
  return 0;
}

int IdentifyDirectory(std::string_view dosDirectory, dev_t& device, ino_t& inode) {
  ResolvedName resolved = ResolveDirectoryText(dosDirectory);
  if (resolved.error != 0) return resolved.error;
  struct stat st {};
  if (::stat(resolved.path.c_str(), &st) != 0) return DirectoryLookupError(errno);
  if (!S_ISDIR(st.st_mode)) return kDosPathNotFound;
  device = st.st_dev;
  inode = st.st_ino;
  return 0;
}
