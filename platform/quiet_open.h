// Opening an existing file or directory without touching its access time where
// the process may (it owns it or holds CAP_FOWNER): reading a host's files and
// directories leaves every time stamp as it was. Elsewhere it opens as it is.
#pragma once

#include <fcntl.h>

#include <cerrno>
#include <string>

inline int OpenLeavingAccessTime(const std::string& path, int flags) {
  int fd = ::open(path.c_str(), flags | O_NOATIME);
  if (fd < 0 && errno == EPERM) fd = ::open(path.c_str(), flags);
  return fd;
}
