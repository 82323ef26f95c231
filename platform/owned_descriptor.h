// A file descriptor with one owner at a time: the files, the directory locks,
// the scanned directories and the directories held open by the lookups and
// the link rule all keep theirs in one. It is closed when its owner lets go
// of it (destruction, Reset, a move onto it) and is never copied.
#pragma once

#include <unistd.h>

#include <cerrno>
#include <utility>

class OwnedDescriptor {
 public:
  OwnedDescriptor() = default;
  explicit OwnedDescriptor(int fd) noexcept : fd_(fd) {}
  ~OwnedDescriptor() { Reset(); }
  OwnedDescriptor(const OwnedDescriptor&) = delete;
  OwnedDescriptor& operator=(const OwnedDescriptor&) = delete;
  OwnedDescriptor(OwnedDescriptor&& other) noexcept : fd_(other.Release()) {}
  OwnedDescriptor& operator=(OwnedDescriptor&& other) noexcept {
    if (this != &other) Reset(other.Release());
    return *this;
  }

  bool IsOpen() const { return fd_ >= 0; }
  int Get() const { return fd_; }

  // Gives the descriptor up without closing it; -1 when none was held.
  int Release() noexcept { return std::exchange(fd_, -1); }

  // Closes the descriptor held, if any, and holds `fd` instead. For what was
  // only read or looked at through it: a failed close loses nothing then.
  // errno stays as it was, so that the errno of a failure survives the close
  // of a descriptor on the way out.
  void Reset(int fd = -1) noexcept {
    if (fd_ >= 0) {
      int err = errno;
      (void)::close(fd_);
      errno = err;
    }
    fd_ = fd;
  }

  // Closes the descriptor and tells how that went: 0, or the errno of the
  // close (EBADF when none was held). EINTR counts as closed, as Linux
  // closes the descriptor all the same.
  int Close() noexcept {
    int fd = Release();
    if (fd < 0) return EBADF;
    if (::close(fd) != 0 && errno != EINTR) return errno;
    return 0;
  }

 private:
  int fd_ = -1;
};
