// The inode attributes that refuse every rename, removal and open for writing
// of a file, root's included: immutable (chattr +i) and append-only (+a). Read
// through statx; one place for every check that must foresee such a refusal.
#pragma once

#include <fcntl.h>
#include <sys/stat.h>

#include <string>

// Whether statx's answer shows the file immutable or append-only.
bool RefusesChange(const struct statx& st);

// Reads them for the entry `name` of the directory `dirFd` (not through a
// link): 0 with `refuses` set, or the errno of a failed statx.
int ReadChangeRefusal(int dirFd, const char* name, bool& refuses);

// The same for the entry at a Linux path, its directory reached by the link
// rule (safe_path.h).
int ReadChangeRefusal(const std::string& path, bool& refuses);

// lstat(2) of a path that reads the two attributes in the same call (statx):
// 0 with `st` and `refuses` set, or -1 with errno.
int LstatWithChangeRefusal(const char* path, struct stat& st, bool& refuses);
