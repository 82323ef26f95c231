#include "platform/dos_attributes.h"

#include <sys/stat.h>
#include <sys/xattr.h>

#include <cerrno>
#include <string>
#include <vector>

#include "platform/dos_error.h"
#include "platform/dos_names.h"

namespace {

constexpr const char* kAttributeName = "user.DOSATTRIB";

bool NoXattrSupport(int err) { return err == ENOTSUP || err == EOPNOTSUPP; }

// Reads the raw value; an empty vector and true when the attribute is missing.
bool ReadRawValue(const std::string& path, std::vector<char>& value, int& error) {
  value.clear();
  for (;;) {
    // Asks for the size, then for the value. If the value grew in between, the second call fails
    // with ERANGE and both are repeated; if it shrank, the vector is cut to what came.
    ssize_t size = ::getxattr(path.c_str(), kAttributeName, nullptr, 0);
    if (size < 0) {
      if (errno == ENODATA || NoXattrSupport(errno)) return true;
      error = DosErrorFromErrno(errno, IoDirection::kRead);
      return false;
    }
    value.resize(static_cast<std::size_t>(size));
    ssize_t got = ::getxattr(path.c_str(), kAttributeName, value.data(), value.size());
    if (got >= 0) {
      value.resize(static_cast<std::size_t>(got));
      return true;
    }
    if (errno != ERANGE) {
      error = DosErrorFromErrno(errno, IoDirection::kRead);
      return false;
    }
  }
}

int SetReadOnly(const std::string& path, bool readOnly) {
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0) return DosErrorFromErrno(errno, IoDirection::kRead);
  mode_t mode = st.st_mode & 07777;
  // Setting takes all three write bits away, but clearing gives back only the owner's: 0664
  // becomes 0444 and then 0644.
  mode_t wanted = readOnly ? (mode & ~static_cast<mode_t>(S_IWUSR | S_IWGRP | S_IWOTH))
                           : (mode | S_IWUSR);
  if (wanted != mode && ::chmod(path.c_str(), wanted) != 0) return DosErrorFromErrno(errno, IoDirection::kWrite);
  return 0;
}

}  // namespace

int CopyDosAttributes(std::string_view fromDosName, std::string_view toDosName) {
  ResolvedName from = ResolveExisting(fromDosName);
  if (from.error != 0) return from.error;
  ResolvedName to = ResolveExisting(toDosName);
  if (to.error != 0) return to.error;
  struct stat st {};
  // The source is read completely before the target is touched, so a failed read leaves the target
  // unchanged.
  if (::stat(from.path.c_str(), &st) != 0) return DosErrorFromErrno(errno, IoDirection::kRead);
  std::vector<char> raw;
  int error = 0;
  if (!ReadRawValue(from.path, raw, error)) return error;
  int rc = 0;
  // No value at the source means the target must lose its own, or it would keep old bits.
  // Otherwise the raw bytes are copied as they are, without the kXattrBits mask.
  if (raw.empty()) {
    if (::removexattr(to.path.c_str(), kAttributeName) != 0 && errno != ENODATA &&
        !NoXattrSupport(errno)) {
      rc = DosErrorFromErrno(errno, IoDirection::kWrite);
    }
  } else if (::setxattr(to.path.c_str(), kAttributeName, raw.data(), raw.size(), 0) != 0 &&
             !NoXattrSupport(errno)) {
    rc = DosErrorFromErrno(errno, IoDirection::kWrite);
  }
  // The mode is set even if the attribute could not be written. When both fail, the first error is
  // the one returned.
  int ro = SetReadOnly(to.path, (st.st_mode & S_IWUSR) == 0);
  return rc != 0 ? rc : ro;
}
