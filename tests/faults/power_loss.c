/* The power-loss simulation of the fault shim (see fault_shim.c).
 *
 * Data is followed by inode: before the first change of a file's data since
 * its last sync, the file's content is copied into the journal directory (a
 * file created in the run starts from empty, with no copy), and the shim keeps
 * a descriptor of its own on the inode, so that the file is found again
 * whatever its names become. fsync or fdatasync of the file makes its data
 * durable.
 *
 * Names are followed by directory: every creation, removal and rename is
 * recorded in the directory it changes, and fsync of a directory makes that
 * directory's records durable. A removed file (also the source of a rename
 * into another directory, and a file that a rename replaces) is held so that
 * its name can be brought back: by a descriptor of the shim's while the file
 * keeps another name, or else by a hard link in the journal, so that every
 * file in the tree has its true link count during the run. A
 * rename within one directory is one record there; a rename between two is a
 * removal in the source and a creation in the target.
 *
 * At the cut every record not yet durable is undone, latest first, each
 * directory on its own: a created name goes (a created directory with all
 * that is in it), a removed one comes back, a rename or an exchange is made
 * back. Then every file with unsynced data gets back its content and size at
 * its last sync (torn: the unsynced data is kept up to the last 512-byte
 * boundary inside the region that differs, the rest is as at the last sync).
 * The journal's links and copies are removed, and the caller kills.
 *
 * No allocation: fixed tables, raw system calls (which the shim does not see),
 * fixed buffers. A table that overflows, or an undo that cannot be made,
 * refuses with a message and aborts, since a wrong simulation would let a
 * test pass that must fail. */
#define _GNU_SOURCE
#include "power_loss.h"

#include <dirent.h>
#include <errno.h>
#include <fcntl.h>
#include <stdio.h>
#include <string.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

enum {
  kDirectoriesMax = 128,
  kInodesMax = 512,
  kChangesMax = 4096,
  kNameMax = 256,
  kPathMax = 4096,
  kSector = 512,
  kChunk = 65536,
  kTreeDepthMax = 16
};

/* A directory that a recorded change lies in, held by an O_PATH descriptor. */
struct Directory {
  dev_t dev;
  ino_t ino;
  int fd;
};

/* A file whose data the run changed. */
struct Inode {
  dev_t dev;
  ino_t ino;
  int fd;            /* the shim's own, read-write */
  int pending;       /* changed since its last sync */
  int hasCopy;       /* its durable content is the journal's "data<index>" */
  off_t durableSize; /* the size at its last sync (0 for a file new in the run) */
};

enum ChangeKind { kCreated, kRemoved, kRenamed, kExchanged };

/* One change of a directory's entries. */
struct Change {
  int live; /* not yet made durable by a sync of its directory */
  int dir;
  enum ChangeKind kind;
  int isDirectory;
  mode_t mode;              /* a removed directory's mode */
  dev_t dev;                /* a removed file */
  ino_t ino;
  long keep;                /* a removed file's link in the journal: "keep<n>"; 0: none */
  int keepFd;               /* or an O_PATH descriptor of it, while it has another name; -1: none */
  char name[kNameMax];      /* the name created or removed; a rename's or exchange's first */
  char name2[kNameMax];     /* a rename's new name, an exchange's second */
};

static struct {
  int on;
  int torn;
  int journalFd;
  long keepSerial;
} g_power;
static struct Directory g_directories[kDirectoriesMax];
static int g_directoryCount;
static struct Inode g_inodes[kInodesMax];
static int g_inodeCount;
static struct Change g_changes[kChangesMax];
static long g_changeCount;

/* ---- raw calls ---- */

static int RawOpenAt(int dirFd, const char* path, int flags) {
  return (int)syscall(SYS_openat, dirFd, path, flags | O_CLOEXEC, 0600);
}
static void RawClose(int fd) { syscall(SYS_close, fd); }
static int RawFstat(int fd, struct stat* st) { return (int)syscall(SYS_fstat, fd, st); }
static int RawLstatAt(int dirFd, const char* name, struct stat* st) {
  return (int)syscall(SYS_newfstatat, dirFd, name, st, AT_SYMLINK_NOFOLLOW);
}

static void NumberedName(char* out, size_t size, const char* prefix, long n) {
  char digits[24];
  int count = 0;
  size_t at = 0;
  while (prefix[at] != '\0' && at + 1 < size) {
    out[at] = prefix[at];
    ++at;
  }
  do {
    digits[count++] = (char)('0' + n % 10);
    n /= 10;
  } while (n > 0 && count < (int)sizeof digits);
  while (count > 0 && at + 1 < size) out[at++] = digits[--count];
  out[at] = '\0';
}

static void Fail(const char* what, const char* name) { ShimRefuse(what, name); }

/* ---- tables ---- */

void PowerStart(const char* journal, int torn) {
  if (journal == NULL || *journal == '\0') Fail("a power loss needs MIRUN_FAULT_JOURNAL", "");
  g_power.journalFd = RawOpenAt(AT_FDCWD, journal, O_PATH | O_DIRECTORY);
  if (g_power.journalFd < 0) Fail("cannot open the journal directory ", journal);
  g_power.torn = torn;
  g_power.on = 1;
}

int PowerOn(void) { return g_power.on; }

long PowerMark(void) { return g_changeCount; }

/* The directory that holds `path` (relative to dirFd) and the path's last
 * component; -1 when the directory cannot be opened (the call fails too). */
static int Place(int dirFd, const char* path, char* name) {
  char parent[kPathMax];
  size_t length;
  size_t slash;
  size_t i;
  int fd;
  struct stat st;
  if (path == NULL) return -1;
  length = strlen(path);
  while (length > 1 && path[length - 1] == '/') --length;
  slash = length;
  for (i = 0; i < length; ++i) {
    if (path[i] == '/') slash = i;
  }
  if (slash == length) {
    parent[0] = '.';
    parent[1] = '\0';
    slash = (size_t)-1;
  } else if (slash == 0) {
    parent[0] = '/';
    parent[1] = '\0';
  } else {
    if (slash >= sizeof parent) Fail("a path too long for the power-loss simulation: ", path);
    memcpy(parent, path, slash);
    parent[slash] = '\0';
  }
  if (length - (slash + 1) >= kNameMax) Fail("a name too long for the power-loss simulation: ", path);
  memcpy(name, path + slash + 1, length - (slash + 1));
  name[length - (slash + 1)] = '\0';
  fd = RawOpenAt(dirFd, parent, O_PATH | O_DIRECTORY);
  if (fd < 0) return -1;
  if (RawFstat(fd, &st) != 0) {
    RawClose(fd);
    return -1;
  }
  for (i = 0; i < (size_t)g_directoryCount; ++i) {
    if (g_directories[i].dev == st.st_dev && g_directories[i].ino == st.st_ino) {
      RawClose(fd);
      return (int)i;
    }
  }
  if (g_directoryCount == kDirectoriesMax) Fail("more directories than the power-loss simulation holds: ", path);
  g_directories[g_directoryCount].dev = st.st_dev;
  g_directories[g_directoryCount].ino = st.st_ino;
  g_directories[g_directoryCount].fd = fd;
  return g_directoryCount++;
}

static struct Change* AddChange(int dir, enum ChangeKind kind, const char* name, const char* name2) {
  struct Change* change;
  if (g_changeCount == kChangesMax) Fail("more entry changes than the power-loss simulation holds at ", name);
  change = &g_changes[g_changeCount++];
  memset(change, 0, sizeof *change);
  change->live = 1;
  change->keepFd = -1;
  change->dir = dir;
  change->kind = kind;
  memcpy(change->name, name, strlen(name) + 1);
  if (name2 != NULL) memcpy(change->name2, name2, strlen(name2) + 1);
  return change;
}

/* Lets go of what holds a removed file. A journal link that a live change
 * holding the same file by a descriptor may still need (the file's other
 * names may be gone by now) passes to that change instead. */
static void DropKeep(struct Change* change) {
  char keep[32];
  long c;
  if (change->keepFd >= 0) {
    RawClose(change->keepFd);
    change->keepFd = -1;
  }
  if (change->keep == 0) return;
  for (c = 0; c < g_changeCount; ++c) {
    struct Change* other = &g_changes[c];
    if (other == change || !other->live || other->keepFd < 0) continue;
    if (other->dev != change->dev || other->ino != change->ino) continue;
    RawClose(other->keepFd);
    other->keepFd = -1;
    other->keep = change->keep;
    change->keep = 0;
    return;
  }
  NumberedName(keep, sizeof keep, "keep", change->keep);
  syscall(SYS_unlinkat, g_power.journalFd, keep, 0);
  change->keep = 0;
}

/* The removal of an entry whose state is `st`: a directory's mode is kept; a
 * file that keeps another name (`stillNamed`) is held by a descriptor, any
 * other file is linked into the journal. */
static void AddRemoved(int dir, const char* name, const struct stat* st, int stillNamed) {
  struct Change* change = AddChange(dir, kRemoved, name, NULL);
  char keep[32];
  if (S_ISDIR(st->st_mode)) {
    change->isDirectory = 1;
    change->mode = st->st_mode & 07777;
    return;
  }
  change->dev = st->st_dev;
  change->ino = st->st_ino;
  if (stillNamed) {
    change->keepFd = RawOpenAt(g_directories[dir].fd, name, O_PATH | O_NOFOLLOW);
    if (change->keepFd < 0) Fail("cannot hold a renamed entry for the power-loss simulation: ", name);
    return;
  }
  change->keep = ++g_power.keepSerial;
  NumberedName(keep, sizeof keep, "keep", change->keep);
  if (syscall(SYS_linkat, g_directories[dir].fd, name, g_power.journalFd, keep, 0) != 0) {
    Fail("cannot keep a removed entry in the journal (is it on the same file system?): ", name);
  }
}

void PowerSettle(long mark, int succeeded) {
  if (succeeded) return;
  while (g_changeCount > mark) DropKeep(&g_changes[--g_changeCount]);
}

/* ---- data ---- */

static int FindInode(const struct stat* st) {
  int i;
  for (i = 0; i < g_inodeCount; ++i) {
    if (g_inodes[i].dev == st->st_dev && g_inodes[i].ino == st->st_ino) return i;
  }
  return -1;
}

/* The inode of `st`, followed from now on through `ownFd` (a read-write
 * descriptor of the shim's; closed when the inode is followed already). */
static int AdoptInode(const struct stat* st, int ownFd) {
  int i = FindInode(st);
  if (i >= 0) {
    RawClose(ownFd);
    return i;
  }
  if (g_inodeCount == kInodesMax) Fail("more written files than the power-loss simulation holds", "");
  i = g_inodeCount++;
  memset(&g_inodes[i], 0, sizeof g_inodes[i]);
  g_inodes[i].dev = st->st_dev;
  g_inodes[i].ino = st->st_ino;
  g_inodes[i].fd = ownFd;
  return i;
}

/* A read-write descriptor of the shim's on what the program's descriptor
 * names. */
static int ReopenProgramFd(int fd) {
  char link[40];
  int own;
  NumberedName(link, sizeof link, "/proc/self/fd/", fd);
  own = RawOpenAt(AT_FDCWD, link, O_RDWR);
  if (own < 0) Fail("cannot reopen a written file for the power-loss simulation: ", link);
  return own;
}

static void DataName(char* out, size_t size, int inode) { NumberedName(out, size, "data", inode); }

/* Copies [from, to) of one descriptor to the same offsets of another. */
static void CopyRange(int source, int target, off_t from, off_t to) {
  static char buffer[kChunk];
  while (from < to) {
    size_t want = (size_t)(to - from) < sizeof buffer ? (size_t)(to - from) : sizeof buffer;
    long got = syscall(SYS_pread64, source, buffer, want, from);
    long put;
    if (got <= 0) Fail("cannot read a file for the power-loss simulation", "");
    put = syscall(SYS_pwrite64, target, buffer, got, from);
    if (put != got) Fail("cannot write a file for the power-loss simulation", "");
    from += got;
  }
}

/* The content as it is now becomes the one a loss goes back to. */
static void SaveDurable(int i) {
  struct Inode* inode = &g_inodes[i];
  struct stat st;
  char name[32];
  int copy;
  if (RawFstat(inode->fd, &st) != 0) Fail("cannot look at a written file", "");
  DataName(name, sizeof name, i);
  copy = RawOpenAt(g_power.journalFd, name, O_RDWR | O_CREAT | O_TRUNC);
  if (copy < 0) Fail("cannot copy a file into the journal: ", name);
  CopyRange(inode->fd, copy, 0, st.st_size);
  RawClose(copy);
  inode->hasCopy = 1;
  inode->durableSize = st.st_size;
  inode->pending = 1;
}

void PowerBeforeData(int fd) {
  struct stat st;
  int i;
  if (!g_power.on || RawFstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) return;
  i = FindInode(&st);
  if (i < 0) i = AdoptInode(&st, ReopenProgramFd(fd));
  if (!g_inodes[i].pending) SaveDurable(i);
}

/* Before a truncation by name: the file, when it is there, is followed. */
void PowerBeforeTruncate(int dirFd, const char* path) {
  struct stat st;
  int own;
  int i;
  if (!g_power.on) return;
  own = RawOpenAt(dirFd, path, O_RDWR);
  if (own < 0) return;
  if (RawFstat(own, &st) != 0 || !S_ISREG(st.st_mode)) {
    RawClose(own);
    return;
  }
  i = AdoptInode(&st, own);
  if (!g_inodes[i].pending) SaveDurable(i);
}

void PowerBeforeOpen(struct PowerOpen* open, int dirFd, const char* path, int flags) {
  struct stat st;
  open->tracked = 0;
  open->creates = 0;
  if (!g_power.on) return;
  if ((flags & O_TMPFILE) == O_TMPFILE) {
    open->tracked = 1;
    return;
  }
  if ((flags & O_CREAT) != 0) {
    open->dir = Place(dirFd, path, open->name);
    if (open->dir < 0) return;
    if (RawLstatAt(g_directories[open->dir].fd, open->name, &st) != 0) {
      open->tracked = 1;
      open->creates = 1;
      return;
    }
  }
  if ((flags & O_TRUNC) != 0) PowerBeforeTruncate(dirFd, path);
}

void PowerAfterOpen(const struct PowerOpen* open, int fd, int flags) {
  struct stat st;
  int i;
  (void)flags;
  if (!g_power.on || !open->tracked || fd < 0) return;
  if (RawFstat(fd, &st) != 0) return;
  i = FindInode(&st);
  if (i < 0) i = AdoptInode(&st, ReopenProgramFd(fd));
  /* A new file: a loss leaves it empty until it is synced. */
  g_inodes[i].pending = 1;
  g_inodes[i].hasCopy = 0;
  g_inodes[i].durableSize = 0;
  if (open->creates) AddChange(open->dir, kCreated, open->name, NULL);
}

void PowerAfterSync(int fd) {
  struct stat st;
  long c;
  int i;
  if (!g_power.on || RawFstat(fd, &st) != 0) return;
  if (S_ISREG(st.st_mode)) {
    i = FindInode(&st);
    if (i >= 0) g_inodes[i].pending = 0;
    return;
  }
  if (!S_ISDIR(st.st_mode)) return;
  for (i = 0; i < g_directoryCount; ++i) {
    if (g_directories[i].dev != st.st_dev || g_directories[i].ino != st.st_ino) continue;
    for (c = 0; c < g_changeCount; ++c) {
      if (g_changes[c].live && g_changes[c].dir == i) {
        g_changes[c].live = 0;
        DropKeep(&g_changes[c]);
      }
    }
  }
}

/* ---- entries ---- */

void PowerBeforeRename(int fromDir, const char* from, int toDir, const char* to, unsigned int flags) {
  char a[kNameMax];
  char b[kNameMax];
  struct stat source;
  struct stat target;
  int sourceDir;
  int targetDir;
  int targetExists;
  if (!g_power.on) return;
  sourceDir = Place(fromDir, from, a);
  targetDir = Place(toDir, to, b);
  if (sourceDir < 0 || targetDir < 0) return;
  if (RawLstatAt(g_directories[sourceDir].fd, a, &source) != 0) return;
  targetExists = RawLstatAt(g_directories[targetDir].fd, b, &target) == 0;
  if ((flags & RENAME_EXCHANGE) != 0) {
    if (!targetExists) return;
    if (sourceDir != targetDir) Fail("an exchange between two directories is not simulated: ", from);
    AddChange(sourceDir, kExchanged, a, b);
    return;
  }
  if (targetExists && (flags & RENAME_NOREPLACE) != 0) return;
  /* Two names of one file: rename does nothing. */
  if (targetExists && source.st_dev == target.st_dev && source.st_ino == target.st_ino) return;
  if (targetExists) AddRemoved(targetDir, b, &target, target.st_nlink > 1);
  if (sourceDir == targetDir) {
    AddChange(sourceDir, kRenamed, a, b);
    return;
  }
  if (S_ISDIR(source.st_mode)) Fail("a directory moved into another is not simulated: ", from);
  AddRemoved(sourceDir, a, &source, 1);
  AddChange(targetDir, kCreated, b, NULL);
}

void PowerBeforeCreateName(int dirFd, const char* path, int isDirectory) {
  char name[kNameMax];
  struct stat st;
  int dir;
  if (!g_power.on) return;
  dir = Place(dirFd, path, name);
  if (dir < 0 || RawLstatAt(g_directories[dir].fd, name, &st) == 0) return;
  AddChange(dir, kCreated, name, NULL)->isDirectory = isDirectory;
}

void PowerBeforeRemove(int dirFd, const char* path, int isDirectory) {
  char name[kNameMax];
  struct stat st;
  int dir;
  (void)isDirectory;
  if (!g_power.on) return;
  dir = Place(dirFd, path, name);
  if (dir < 0 || RawLstatAt(g_directories[dir].fd, name, &st) != 0) return;
  AddRemoved(dir, name, &st, st.st_nlink > 1);
}

/* ---- the loss ---- */

/* Unlinks a name while undoing. A live removal that holds the same file by a
 * descriptor gets a journal link to it first, since this may be its last name. */
static void UnlinkHeld(int dirFd, const char* name) {
  struct stat st;
  char keep[32];
  long c;
  if (RawLstatAt(dirFd, name, &st) == 0) {
    for (c = 0; c < g_changeCount; ++c) {
      struct Change* held = &g_changes[c];
      if (!held->live || held->keepFd < 0 || held->dev != st.st_dev || held->ino != st.st_ino) continue;
      held->keep = ++g_power.keepSerial;
      NumberedName(keep, sizeof keep, "keep", held->keep);
      if (syscall(SYS_linkat, dirFd, name, g_power.journalFd, keep, 0) != 0) {
        Fail("cannot keep a removed entry in the journal: ", name);
      }
      RawClose(held->keepFd);
      held->keepFd = -1;
    }
  }
  if (syscall(SYS_unlinkat, dirFd, name, 0) != 0) Fail("cannot undo a creation: ", name);
}

/* Removes a directory and everything in it. */
static void RemoveTree(int dirFd, const char* name, int depth) {
  char buffer[4096];
  int fd;
  int removed;
  if (depth > kTreeDepthMax) Fail("a created directory too deep to undo: ", name);
  fd = RawOpenAt(dirFd, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW);
  if (fd < 0) Fail("cannot open a created directory to undo it: ", name);
  do {
    long n;
    long at;
    removed = 0;
    syscall(SYS_lseek, fd, 0, SEEK_SET);
    while ((n = syscall(SYS_getdents64, fd, buffer, sizeof buffer)) > 0) {
      for (at = 0; at < n;) {
        struct dirent64* entry = (struct dirent64*)(buffer + at);
        at += entry->d_reclen;
        if (strcmp(entry->d_name, ".") == 0 || strcmp(entry->d_name, "..") == 0) continue;
        struct stat st;
        if (RawLstatAt(fd, entry->d_name, &st) == 0 && S_ISDIR(st.st_mode)) {
          RemoveTree(fd, entry->d_name, depth + 1);
        } else {
          UnlinkHeld(fd, entry->d_name);
        }
        removed = 1;
      }
    }
  } while (removed);
  RawClose(fd);
  if (syscall(SYS_unlinkat, dirFd, name, AT_REMOVEDIR) != 0) Fail("cannot remove a created directory: ", name);
}

static void Undo(const struct Change* change) {
  int dirFd = g_directories[change->dir].fd;
  char keep[32];
  struct stat st;
  switch (change->kind) {
    case kCreated:
      if (RawLstatAt(dirFd, change->name, &st) != 0) Fail("a created entry to undo is not there: ", change->name);
      if (S_ISDIR(st.st_mode)) RemoveTree(dirFd, change->name, 0);
      else UnlinkHeld(dirFd, change->name);
      break;
    case kRemoved:
      if (change->isDirectory) {
        if (syscall(SYS_mkdirat, dirFd, change->name, change->mode) != 0) {
          Fail("cannot undo a directory's removal: ", change->name);
        }
        break;
      }
      if (change->keepFd >= 0) {
        NumberedName(keep, sizeof keep, "/proc/self/fd/", change->keepFd);
        if (syscall(SYS_linkat, AT_FDCWD, keep, dirFd, change->name, AT_SYMLINK_FOLLOW) != 0) {
          Fail("cannot undo a removal: ", change->name);
        }
        break;
      }
      NumberedName(keep, sizeof keep, "keep", change->keep);
      if (syscall(SYS_linkat, g_power.journalFd, keep, dirFd, change->name, 0) != 0) {
        Fail("cannot undo a removal: ", change->name);
      }
      break;
    case kRenamed:
      if (syscall(SYS_renameat2, dirFd, change->name2, dirFd, change->name, RENAME_NOREPLACE) != 0) {
        Fail("cannot undo a rename: ", change->name2);
      }
      break;
    case kExchanged:
      if (syscall(SYS_renameat2, dirFd, change->name, dirFd, change->name2, RENAME_EXCHANGE) != 0) {
        Fail("cannot undo an exchange: ", change->name);
      }
      break;
  }
}

/* The region [lo, hi) in which the file's content differs from its durable
 * one (bytes beyond either size differ); lo == hi when none does. */
static void DifferingRange(const struct Inode* inode, int copy, off_t size, off_t* lo, off_t* hi) {
  static char now[kChunk];
  static char then[kChunk];
  off_t end = size > inode->durableSize ? size : inode->durableSize;
  off_t at;
  *lo = -1;
  *hi = -1;
  for (at = 0; at < end; at += kChunk) {
    long want = end - at < kChunk ? (long)(end - at) : kChunk;
    long gotNow = at < size ? syscall(SYS_pread64, inode->fd, now, want, at) : 0;
    long gotThen = copy >= 0 && at < inode->durableSize ? syscall(SYS_pread64, copy, then, want, at) : 0;
    long i;
    if (gotNow < 0 || gotThen < 0) Fail("cannot read a file for the power-loss simulation", "");
    for (i = 0; i < want; ++i) {
      int inNow = i < gotNow;
      int inThen = i < gotThen;
      if (inNow == inThen && (!inNow || now[i] == then[i])) continue;
      if (*lo < 0) *lo = at + i;
      *hi = at + i + 1;
    }
  }
  if (*lo < 0) *lo = *hi = 0;
}

/* The file back to its durable content, or torn: the data kept up to the last
 * 512-byte boundary inside the differing region. */
static void Restore(int i) {
  struct Inode* inode = &g_inodes[i];
  struct stat st;
  char name[32];
  int copy = -1;
  off_t keep = 0;
  if (RawFstat(inode->fd, &st) != 0) Fail("cannot look at a written file", "");
  if (inode->hasCopy) {
    DataName(name, sizeof name, i);
    copy = RawOpenAt(g_power.journalFd, name, O_RDONLY);
    if (copy < 0) Fail("cannot open a file's copy in the journal: ", name);
  }
  if (g_power.torn) {
    off_t lo;
    off_t hi;
    DifferingRange(inode, copy, st.st_size, &lo, &hi);
    if (lo < hi) {
      off_t boundary = (hi - 1) / kSector * kSector;
      if (boundary > lo) keep = boundary < st.st_size ? boundary : st.st_size;
    }
  }
  if (copy >= 0) {
    if (keep < inode->durableSize) CopyRange(copy, inode->fd, keep, inode->durableSize);
    RawClose(copy);
  }
  if (syscall(SYS_ftruncate, inode->fd, keep > inode->durableSize ? keep : inode->durableSize) != 0) {
    Fail("cannot set a file's size back", "");
  }
}

void PowerLoss(void) {
  char name[32];
  long c;
  int i;
  for (c = g_changeCount - 1; c >= 0; --c) {
    if (g_changes[c].live) Undo(&g_changes[c]);
  }
  for (i = 0; i < g_inodeCount; ++i) {
    if (g_inodes[i].pending) Restore(i);
  }
  for (c = 0; c < g_changeCount; ++c) g_changes[c].live = 0;
  for (c = 0; c < g_changeCount; ++c) DropKeep(&g_changes[c]);
  for (i = 0; i < g_inodeCount; ++i) {
    if (!g_inodes[i].hasCopy) continue;
    DataName(name, sizeof name, i);
    syscall(SYS_unlinkat, g_power.journalFd, name, 0);
  }
}
