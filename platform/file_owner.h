// Owners and modes of the files and directories the programs make in the
// host's tree. A sysop may run them as root on a tree that the host's own user
// owns: what they make must stay the host's to open. A file made to take
// another's place (a new file list, the new user ID file, a copy) gets that
// file's owner, group and permission bits; a file that replaces nothing the
// owner and group of its directory; a directory the owner, group and mode of
// its parent. Set on the open descriptor before the file is put in place.
// Where the process may not set the owner or group (it is not root: EPERM),
// it keeps what it can and goes on.
#pragma once

#include <sys/stat.h>

// What a new entry takes its owner, group and mode from.
enum class OwnerModel {
  kReplaced,   // the file it replaces or copies: owner, group and permission bits
  kDirectory,  // its directory: owner and group
  kParent,     // a directory made in its parent: owner, group and mode
};

// Gives the entry open as `fd` the owner and group of `model`, and its mode
// (the permission bits, for a directory with the set-group-ID bit) unless the
// model is kDirectory. 0, or the errno of a failure other than EPERM.
int TakeOwnerAndMode(int fd, const struct stat& model, OwnerModel kind);
