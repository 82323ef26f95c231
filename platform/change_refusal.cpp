#include "platform/change_refusal.h"

#include <cerrno>
#include <cstdint>

#include <sys/sysmacros.h>

#include "platform/safe_path.h"

bool RefusesChange(const struct statx& st) {
  constexpr std::uint64_t kRefusing = STATX_ATTR_IMMUTABLE | STATX_ATTR_APPEND;
  return (st.stx_attributes & st.stx_attributes_mask & kRefusing) != 0;
}

int ReadChangeRefusal(int dirFd, const char* name, bool& refuses) {
  refuses = false;
  struct statx st {};
  if (::statx(dirFd, name, AT_SYMLINK_NOFOLLOW, STATX_TYPE, &st) != 0) return errno;
  refuses = RefusesChange(st);
  return 0;
}

int ReadChangeRefusal(const std::string& path, bool& refuses) {
  refuses = false;
  ParentDirectory parent;
  if (int err = OpenParentDirectory(path, parent); err != 0) return err;
  return ReadChangeRefusal(parent.Fd(), parent.Leaf(), refuses);
}

int LstatWithChangeRefusal(const char* path, struct stat& st, bool& refuses) {
  refuses = false;
  struct statx sx {};
  if (::statx(AT_FDCWD, path, AT_SYMLINK_NOFOLLOW, STATX_BASIC_STATS, &sx) != 0) return -1;
  st = {};
  st.st_dev = makedev(sx.stx_dev_major, sx.stx_dev_minor);
  st.st_ino = sx.stx_ino;
  st.st_mode = sx.stx_mode;
  st.st_nlink = sx.stx_nlink;
  st.st_uid = sx.stx_uid;
  st.st_gid = sx.stx_gid;
  st.st_rdev = makedev(sx.stx_rdev_major, sx.stx_rdev_minor);
  st.st_size = static_cast<off_t>(sx.stx_size);
  st.st_blksize = static_cast<blksize_t>(sx.stx_blksize);
  st.st_blocks = static_cast<blkcnt_t>(sx.stx_blocks);
  st.st_atim = {static_cast<time_t>(sx.stx_atime.tv_sec), static_cast<long>(sx.stx_atime.tv_nsec)};
  st.st_mtim = {static_cast<time_t>(sx.stx_mtime.tv_sec), static_cast<long>(sx.stx_mtime.tv_nsec)};
  st.st_ctim = {static_cast<time_t>(sx.stx_ctime.tv_sec), static_cast<long>(sx.stx_ctime.tv_nsec)};
  refuses = RefusesChange(sx);
  return 0;
}
