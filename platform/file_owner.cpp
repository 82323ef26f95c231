#include "platform/file_owner.h"

#include <unistd.h>

#include <cerrno>

namespace {

// A file keeps only the permission bits: set-user-ID and set-group-ID on a
// stored file are nothing the host's data needs. A directory keeps its
// set-group-ID bit, which gives the files made in it their group.
constexpr mode_t kFileBits = 0777;
constexpr mode_t kDirectoryBits = 0777 | S_ISGID | S_ISVTX;

}  // namespace

int TakeOwnerAndMode(int fd, const struct stat& model, OwnerModel kind) {
  struct stat st {};
  if (::fstat(fd, &st) != 0) return errno;
  if (st.st_uid != model.st_uid || st.st_gid != model.st_gid) {
    if (::fchown(fd, model.st_uid, model.st_gid) != 0) {
      if (errno != EPERM) return errno;
      // Not root: the group alone, where the user belongs to it.
      if (st.st_gid != model.st_gid && ::fchown(fd, static_cast<uid_t>(-1), model.st_gid) != 0 &&
          errno != EPERM) {
        return errno;
      }
    }
  }
  if (kind == OwnerModel::kDirectory) return 0;
  mode_t bits = S_ISDIR(st.st_mode) ? kDirectoryBits : kFileBits;
  mode_t wanted = model.st_mode & bits;
  // A change of owner clears the set-ID bits: the mode is set after it, and
  // always when it differs from the wanted one.
  if (::fstat(fd, &st) != 0) return errno;
  if ((st.st_mode & 07777) != wanted && ::fchmod(fd, wanted) != 0 && errno != EPERM) return errno;
  return 0;
}
