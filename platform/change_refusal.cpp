#include "platform/change_refusal.h"

#include <cerrno>
#include <cstdint>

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
