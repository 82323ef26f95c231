/*
 * Builds records that look deleted and provides a size-limited tmpfs, whose detaching unmount goes
 * through even while a file on it is still open.
 */
#include "tests/filemaint/fm_fixture.h"

#include <sys/mount.h>

#include <string>

namespace fm_test {

FileEntry Marked(FileEntry entry) {
  entry.bytes[kDeletedMarkOffset] = kDeletedMark;
  return entry;
}

bool MountSmallDisk(const std::filesystem::path& dir, std::string_view size) {
  std::string options = "size=" + std::string(size);
  return ::mount("tmpfs", dir.c_str(), "tmpfs", 0, options.c_str()) == 0;
}

void Unmount(const std::filesystem::path& dir) { ::umount2(dir.c_str(), MNT_DETACH); }

}  // namespace fm_test
