// The entries of an open directory, read straight from the kernel a buffer at
// a time: for the lookup cache's listings and the audit's scanned directories.
#pragma once

#include <dirent.h>

#include <cerrno>
#include <string_view>

// Calls take(name, type) for every entry of the directory open as `fd`, "."
// and ".." left out, in the order the kernel gives them: `name` ends in a NUL,
// `type` is the entry's d_type (DT_UNKNOWN where the file system does not
// tell). 0, or the errno of a read that failed.
template <typename Take>
int ReadDirectoryEntries(int fd, Take take) {
  alignas(dirent64) char entries[32 * 1024];
  for (;;) {
    ssize_t got = ::getdents64(fd, entries, sizeof entries);
    if (got < 0) {
      if (errno == EINTR) continue;
      return errno;
    }
    if (got == 0) return 0;
    for (ssize_t at = 0; at < got;) {
      const auto* entry = reinterpret_cast<const dirent64*>(entries + at);
      at += entry->d_reclen;
      std::string_view name = entry->d_name;
      if (name == "." || name == "..") continue;
      take(entry->d_name, entry->d_type);
    }
  }
}
