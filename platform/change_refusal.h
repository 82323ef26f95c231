// The inode attributes that refuse every rename, removal and open for writing
// of a file, root's included: immutable (chattr +i) and append-only (+a). Read
// through statx; one place for every check that must foresee such a refusal.
#pragma once

#include <fcntl.h>
#include <sys/stat.h>

// Whether statx's answer shows the file immutable or append-only.
bool RefusesChange(const struct statx& st);

// Reads them for the entry `name` of the directory `dirFd` (not through a
// link): 0 with `refuses` set, or the errno of a failed statx.
int ReadChangeRefusal(int dirFd, const char* name, bool& refuses);
