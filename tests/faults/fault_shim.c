/* Fault injection for the crash tests, loaded into a program with LD_PRELOAD.
 *
 * It wraps the C library's calls that change the disk and counts them per
 * process: open/openat/creat with O_CREAT or O_TRUNC ("create"), writes on a
 * regular file ("write"; standard output redirected to a file counts too, a
 * pipe or a terminal does not), truncate ("truncate"), rename ("rename"), link and
 * symlink ("link"), unlink ("unlink"), mkdir ("mkdir"), rmdir ("rmdir"),
 * fsync and fdatasync ("sync"), the xattr setters and removers ("xattr"),
 * chmod ("chmod") and chown ("chown"). Driven by the environment:
 *
 *   MIRUN_FAULT_LOG=path        append "index<TAB>kind<TAB>path[<TAB>path2]" per
 *                               counted call, and "lookup<TAB>op<TAB>path<TAB>E"
 *                               per call that the second selector matches (E the
 *                               errno's number it failed with, 0 when it passed)
 *   MIRUN_FAULT_KINDS=k1,k2     count only calls of these kinds
 *   MIRUN_FAULT_ONLY_PATH=text  count only calls whose path (or second path)
 *                               contains the text
 *   MIRUN_FAULT_AT=N            act just before the N-th counted call:
 *   MIRUN_FAULT_ACTION=kill     raise SIGKILL
 *                     =stop     raise SIGSTOP, then carry out the call when continued
 *                     =errno:E  fail the call with errno E (EIO, EACCES, ENOSPC,
 *                               EMFILE, ...) without carrying it out
 *                     =power    a power loss: undo every change not yet made
 *                               durable (below), then raise SIGKILL
 *                     =power-torn  the same, with each file's unsynced data
 *                               kept up to a 512-byte boundary
 *   MIRUN_FAULT_JOURNAL=dir     where a power loss keeps what it needs to undo
 *                               (required with it): a directory of the test's,
 *                               on the same file system as the files changed,
 *                               emptied of the shim's files at the loss
 *
 * A power loss keeps only what was made durable, as a disk does that loses
 * its cache, and ends the run before the call:
 *   - data is followed by file (inode): what was written or truncated since
 *     the file's last fsync or fdatasync is undone, the file back to its
 *     content and size at that sync, or when it was never synced in the run,
 *     at its first change in the run (a file created in the run: empty). The
 *     torn pass keeps the new data up to the last 512-byte boundary strictly
 *     inside the region that differs from the synced content, the rest as it
 *     was: the file then differs from what was written only in its last
 *     sector, the state that a check is most likely to take for complete.
 *     Without such a boundary (the change lies within one sector) it is undone
 *     whole. Files there before the run are durable as they were;
 *   - names are followed by directory: creations (open with O_CREAT, mkdir,
 *     link, symlink), removals (unlink, rmdir, a file that a rename replaces)
 *     and renames since the directory's last fsync are undone latest first,
 *     each directory on its own. A rename within a directory is renamed back;
 *     a rename between two directories is a removal in the source and a
 *     creation in the target, so undoing only the target's part loses the
 *     file and undoing only the source's part leaves it under both names.
 *     An exchange (RENAME_EXCHANGE) is made back. A created directory goes
 *     with all that is in it; a removed one comes back empty. A removed file
 *     is held so that it can come back: by a descriptor while it keeps
 *     another name, else by a hard link in the journal made before the call
 *     (so link counts in the tree stay true);
 *   - fsync of a regular file makes its data durable, not its name; fsync of
 *     a directory makes its entry changes durable. Attributes, modes and
 *     owners count as durable at once.
 * Renames and exchanges between two directories of a directory, and an
 * exchange between two directories, are not simulated and refused.
 *
 * A second selector fails calls that do not change the disk:
 *
 *   MIRUN_FAULT_PATH=text       the path contains the text; a final "$" anchors
 *                               it to the path's end
 *   MIRUN_FAULT_OPS=open,stat   which calls: open (an open that neither creates
 *                               nor truncates), create (one that does), stat
 *                               (stat, lstat, fstatat, statx), fstat (the look
 *                               at an open descriptor: fstat, and fstatat and
 *                               statx with an empty path and AT_EMPTY_PATH; the
 *                               path is the descriptor's), access, readdir (the
 *                               reading of an open directory's entries:
 *                               getdents64, readdir; the path is the
 *                               directory's) and opendir (which the programs do
 *                               not call: they open a directory and read it)
 *   MIRUN_FAULT_ERRNO=EIO       the errno they fail with
 *   MIRUN_FAULT_MATCH=K         only the K-th matching call (default: every one)
 *
 * Two switches make the file system look like one that lacks a feature. The
 * refused calls are counted as the calls they are (a kill or an errno at one
 * comes first), and change nothing:
 *
 *   MIRUN_FAULT_NO_RENAME_FLAGS=1  renameat2 with RENAME_NOREPLACE or
 *                               RENAME_EXCHANGE fails with EINVAL (as FUSE
 *                               file systems and SMB/CIFS mounts do); a
 *                               renameat2 without flags goes on
 *   MIRUN_FAULT_NO_LINK=1       link and linkat fail with EPERM (as FAT does)
 *
 * A setting it cannot carry out - an errno name it does not know, an action
 * other than those above, a path without the calls to fail - is a fault of the
 * test: the shim says so on standard error and aborts the program.
 *
 * The shim calls no allocator: the real functions are found lazily with
 * dlsym(RTLD_NEXT), the log is written with plain system calls and every text
 * lives in fixed buffers. That keeps it usable in front of AddressSanitizer's
 * runtime (with ASAN_OPTIONS=verify_asan_link_order=0). It sees the C library's
 * entry points as a program calls them, not the calls that stdio makes inside
 * the library. */
#define _GNU_SOURCE
#include <dirent.h>
#include <dlfcn.h>
#include <errno.h>
#include <fcntl.h>
#include <signal.h>
#include <stdarg.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/types.h>
#include <sys/uio.h>
#include <sys/xattr.h>
#include <unistd.h>

#include "power_loss.h"

enum { kPathMax = 4096, kListMax = 256 };

enum Action { kActionKill, kActionStop, kActionErrno, kActionPower };

struct Config {
  int loaded;
  int logFd;
  char kinds[kListMax];
  char onlyPath[kPathMax];
  long at;
  enum Action action;
  int actionErrno;
  int torn;
  char failPath[kPathMax];
  int failPathAnchored;
  char failOps[kListMax];
  int failErrno;
  long failMatch;
  int noRenameFlags;
  int noLink;
};

/* The shim's whole state, one per process. */
static struct Config g_config;
static long g_counted;    /* changing calls counted so far */
static long g_failMatches; /* calls that matched the second selector */

/* ---- helpers without allocation ---- */

static void CopyText(char* to, size_t size, const char* from) {
  size_t n = 0;
  if (from != NULL) {
    while (from[n] != '\0' && n + 1 < size) {
      to[n] = from[n];
      ++n;
    }
  }
  to[n] = '\0';
}

static long ParseLong(const char* text) {
  long value = 0;
  if (text == NULL) return 0;
  for (; *text >= '0' && *text <= '9'; ++text) value = value * 10 + (*text - '0');
  return value;
}

struct ErrnoName {
  const char* name;
  int value;
};

static const struct ErrnoName kErrnoNames[] = {
    {"EIO", EIO},       {"EACCES", EACCES}, {"EPERM", EPERM},   {"ENOSPC", ENOSPC},
    {"EMFILE", EMFILE}, {"ENFILE", ENFILE}, {"ENOENT", ENOENT}, {"EROFS", EROFS},
    {"EBUSY", EBUSY},   {"EDQUOT", EDQUOT}, {"EEXIST", EEXIST}, {"EXDEV", EXDEV},
    {"ENOTDIR", ENOTDIR}, {"EISDIR", EISDIR}, {"EINTR", EINTR}, {"EAGAIN", EAGAIN},
};

void ShimRefuse(const char* what, const char* value) {
  static const char kPrefix[] = "mirun_fault_shim: ";
  syscall(SYS_write, 2, kPrefix, sizeof kPrefix - 1);
  syscall(SYS_write, 2, what, strlen(what));
  if (value != NULL) syscall(SYS_write, 2, value, strlen(value));
  syscall(SYS_write, 2, "\n", 1);
  abort();
}

/* An errno by its name or number; empty or unset is EIO. */
static int ErrnoOf(const char* text, const char* variable) {
  size_t i;
  if (text == NULL || *text == '\0') return EIO;
  if (*text >= '0' && *text <= '9') return (int)ParseLong(text);
  for (i = 0; i < sizeof kErrnoNames / sizeof kErrnoNames[0]; ++i) {
    if (strcmp(kErrnoNames[i].name, text) == 0) return kErrnoNames[i].value;
  }
  ShimRefuse(variable, text);
  return EIO;
}

/* Whether `word` is one of the comma-separated items of `list`. */
static int ListHas(const char* list, const char* word) {
  size_t length = strlen(word);
  const char* p = list;
  while (*p != '\0') {
    const char* end = strchr(p, ',');
    size_t itemLength = end != NULL ? (size_t)(end - p) : strlen(p);
    if (itemLength == length && strncmp(p, word, length) == 0) return 1;
    if (end == NULL) break;
    p = end + 1;
  }
  return 0;
}

/* A switch: unset, empty or "0" is off, "1" is on; anything else is refused. */
static int Switch(const char* variable) {
  const char* value = getenv(variable);
  if (value == NULL || *value == '\0' || strcmp(value, "0") == 0) return 0;
  if (strcmp(value, "1") != 0) ShimRefuse(variable, " must be 0 or 1");
  return 1;
}

/* Reads the environment once, on the first wrapped call; errno is kept. */
static void LoadConfig(void) {
  const char* value;
  int saved = errno;
  if (g_config.loaded) return;
  g_config.loaded = 1;
  g_config.logFd = -1;
  value = getenv("MIRUN_FAULT_LOG");
  if (value != NULL && *value != '\0') {
    g_config.logFd = (int)syscall(SYS_openat, AT_FDCWD, value,
                                  O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
  }
  CopyText(g_config.kinds, sizeof g_config.kinds, getenv("MIRUN_FAULT_KINDS"));
  CopyText(g_config.onlyPath, sizeof g_config.onlyPath, getenv("MIRUN_FAULT_ONLY_PATH"));
  g_config.at = ParseLong(getenv("MIRUN_FAULT_AT"));
  value = getenv("MIRUN_FAULT_ACTION");
  if (value == NULL || strcmp(value, "kill") == 0) {
    g_config.action = kActionKill;
  } else if (strcmp(value, "stop") == 0) {
    g_config.action = kActionStop;
  } else if (strcmp(value, "power") == 0 || strcmp(value, "power-torn") == 0) {
    g_config.action = kActionPower;
    g_config.torn = strcmp(value, "power-torn") == 0;
  } else if (strncmp(value, "errno:", 6) == 0) {
    g_config.action = kActionErrno;
    g_config.actionErrno = ErrnoOf(value + 6, "unknown errno name in MIRUN_FAULT_ACTION: ");
  } else {
    ShimRefuse("unknown MIRUN_FAULT_ACTION: ", value);
  }
  CopyText(g_config.failPath, sizeof g_config.failPath, getenv("MIRUN_FAULT_PATH"));
  {
    size_t length = strlen(g_config.failPath);
    if (length > 0 && g_config.failPath[length - 1] == '$') {
      g_config.failPath[length - 1] = '\0';
      g_config.failPathAnchored = 1;
    }
  }
  CopyText(g_config.failOps, sizeof g_config.failOps, getenv("MIRUN_FAULT_OPS"));
  if (g_config.failPath[0] != '\0' && g_config.failOps[0] == '\0') {
    ShimRefuse("MIRUN_FAULT_PATH without MIRUN_FAULT_OPS: ", g_config.failPath);
  }
  g_config.failErrno = ErrnoOf(getenv("MIRUN_FAULT_ERRNO"), "unknown errno name in MIRUN_FAULT_ERRNO: ");
  g_config.failMatch = ParseLong(getenv("MIRUN_FAULT_MATCH"));
  g_config.noRenameFlags = Switch("MIRUN_FAULT_NO_RENAME_FLAGS");
  g_config.noLink = Switch("MIRUN_FAULT_NO_LINK");
  if (g_config.action == kActionPower && g_config.at > 0) PowerStart(getenv("MIRUN_FAULT_JOURNAL"), g_config.torn);
  errno = saved;
}

/* The path of an open descriptor (AT_FDCWD: the current directory), from
 * /proc; "?" when it cannot be read. */
static void PathOfFd(int fd, char* out, size_t size) {
  char link[64];
  char digits[24];
  int n = 0;
  long value = fd;
  long length;
  if (fd == AT_FDCWD) {
    CopyText(link, sizeof link, "/proc/self/cwd");
  } else if (fd < 0) {
    CopyText(out, size, "?");
    return;
  } else {
    size_t at;
    do {
      digits[n++] = (char)('0' + value % 10);
      value /= 10;
    } while (value > 0 && n < (int)sizeof digits);
    CopyText(link, sizeof link, "/proc/self/fd/");
    at = strlen(link);
    while (n > 0 && at + 1 < sizeof link) link[at++] = digits[--n];
    link[at] = '\0';
  }
  length = syscall(SYS_readlinkat, AT_FDCWD, link, out, size - 1);
  if (length < 0) {
    CopyText(out, size, "?");
    return;
  }
  out[length] = '\0';
}

/* A path given relative to a directory descriptor, made readable for the log. */
static void PathAt(int dirFd, const char* path, char* out, size_t size) {
  size_t length;
  if (path == NULL) {
    CopyText(out, size, "?");
    return;
  }
  if (dirFd == AT_FDCWD || path[0] == '/') {
    CopyText(out, size, path);
    return;
  }
  PathOfFd(dirFd, out, size);
  length = strlen(out);
  if (length + 1 < size) {
    out[length] = '/';
    CopyText(out + length + 1, size - length - 1, path);
  }
}

static void AppendText(char* line, size_t size, size_t* at, const char* text) {
  while (*text != '\0' && *at + 1 < size) line[(*at)++] = *text++;
  line[*at] = '\0';
}

static void AppendNumber(char* line, size_t size, size_t* at, long value) {
  char digits[24];
  int n = 0;
  do {
    digits[n++] = (char)('0' + value % 10);
    value /= 10;
  } while (value > 0 && n < (int)sizeof digits);
  while (n > 0 && *at + 1 < size) line[(*at)++] = digits[--n];
  line[*at] = '\0';
}

/* One line of the log: the first field, then the others, tab-separated. */
static void WriteLogLine(const char* first, long number, const char* kind, const char* path,
                         const char* last) {
  char line[2 * kPathMax + 64];
  size_t at = 0;
  size_t done = 0;
  if (g_config.logFd < 0) return;
  line[0] = '\0';
  if (first != NULL) AppendText(line, sizeof line, &at, first);
  else AppendNumber(line, sizeof line, &at, number);
  AppendText(line, sizeof line, &at, "\t");
  AppendText(line, sizeof line, &at, kind);
  AppendText(line, sizeof line, &at, "\t");
  AppendText(line, sizeof line, &at, path);
  if (last != NULL) {
    AppendText(line, sizeof line, &at, "\t");
    AppendText(line, sizeof line, &at, last);
  }
  AppendText(line, sizeof line, &at, "\n");
  while (done < at) {
    long n = syscall(SYS_write, g_config.logFd, line + done, at - done);
    if (n <= 0) break;
    done += (size_t)n;
  }
}

/* "index<TAB>kind<TAB>path[<TAB>path2]" */
static void WriteLog(long index, const char* kind, const char* path, const char* path2) {
  WriteLogLine(NULL, index, kind, path, path2);
}

/* "lookup<TAB>op<TAB>path<TAB>errno" */
static void WriteLookupLog(const char* op, const char* path, int error) {
  char digits[24];
  size_t at = 0;
  digits[0] = '\0';
  AppendNumber(digits, sizeof digits, &at, error);
  WriteLogLine("lookup", 0, op, path, digits);
}

/* Called before every call that changes the disk. Returns 0 to go on with the
 * call, or the errno it must fail with instead. */
static int BeforeChange(const char* kind, const char* path, const char* path2) {
  int saved = errno;
  long index;
  LoadConfig();
  if (g_config.kinds[0] != '\0' && !ListHas(g_config.kinds, kind)) return 0;
  if (g_config.onlyPath[0] != '\0' && strstr(path, g_config.onlyPath) == NULL &&
      (path2 == NULL || strstr(path2, g_config.onlyPath) == NULL)) {
    return 0;
  }
  index = ++g_counted;
  WriteLog(index, kind, path, path2);
  errno = saved;
  if (index != g_config.at) return 0;
  switch (g_config.action) {
    case kActionKill:
      syscall(SYS_kill, (long)getpid(), SIGKILL);
      break;
    case kActionStop:
      syscall(SYS_kill, (long)getpid(), SIGSTOP);
      break;
    case kActionErrno:
      return g_config.actionErrno;
    case kActionPower:
      PowerLoss();
      syscall(SYS_kill, (long)getpid(), SIGKILL);
      break;
  }
  errno = saved;
  return 0;
}

/* The second selector: 0, or the errno a call of `op` on `path` fails with. */
static int FailedLookup(const char* op, const char* path) {
  size_t pathLength;
  size_t wanted;
  int error;
  int saved;
  LoadConfig();
  if (g_config.failPath[0] == '\0' || path == NULL || !ListHas(g_config.failOps, op)) return 0;
  if (g_config.failPathAnchored) {
    pathLength = strlen(path);
    wanted = strlen(g_config.failPath);
    if (pathLength < wanted || strcmp(path + pathLength - wanted, g_config.failPath) != 0) return 0;
  } else if (strstr(path, g_config.failPath) == NULL) {
    return 0;
  }
  ++g_failMatches;
  error = g_config.failMatch != 0 && g_failMatches != g_config.failMatch ? 0 : g_config.failErrno;
  saved = errno;
  WriteLookupLog(op, path, error);
  errno = saved;
  return error;
}

static int IsRegularFd(int fd) {
  struct stat st;
  if (syscall(SYS_fstat, fd, &st) != 0) return 0;
  return S_ISREG(st.st_mode);
}

static int IsRegularOrDirectoryFd(int fd) {
  struct stat st;
  if (syscall(SYS_fstat, fd, &st) != 0) return 0;
  return S_ISREG(st.st_mode) || S_ISDIR(st.st_mode);
}

/* ---- the wrappers ----
 *
 * WRAPPER(type, name, (parameters), (arguments), fault, failed) defines the
 * function `name`: it finds the real one on first use, and fails with errno
 * set to `fault` (an expression giving an errno, or 0 to go on) and the
 * result `failed`, or returns what the real function returns.
 * TRACKED_WRAPPER does the same for a change that a power loss may undo:
 * `before` tells the simulation what the call is about to change, and what it
 * recorded is dropped when the call fails; `after` sees the call's `result`.
 * The other macros are their common shapes. */

#define FAIL_WITH(error, result) \
  do {                           \
    errno = (error);             \
    return (result);             \
  } while (0)

#define WRAPPER(type, name, parameters, arguments, fault, failed)        \
  type name parameters {                                                 \
    static type(*real) parameters;                                       \
    int error;                                                           \
    if (real == NULL) real = (type(*) parameters)dlsym(RTLD_NEXT, #name); \
    error = (fault);                                                     \
    if (error != 0) FAIL_WITH(error, failed);                            \
    return real arguments;                                               \
  }

#define TRACKED_WRAPPER(type, name, parameters, arguments, fault, failed, before, after) \
  type name parameters {                                                               \
    static type(*real) parameters;                                                     \
    struct PowerOpen opened __attribute__((unused));                                   \
    int error;                                                                         \
    long mark;                                                                         \
    type result;                                                                       \
    if (real == NULL) real = (type(*) parameters)dlsym(RTLD_NEXT, #name);              \
    error = (fault);                                                                   \
    if (error != 0) FAIL_WITH(error, failed);                                          \
    if (!Tracking()) return real arguments;                                            \
    mark = PowerMark();                                                                \
    error = errno;                                                                     \
    before;                                                                            \
    errno = error;                                                                     \
    result = real arguments;                                                           \
    error = errno;                                                                     \
    PowerSettle(mark, result != (failed));                                             \
    after;                                                                             \
    errno = error;                                                                     \
    return result;                                                                     \
  }

#define NOTHING ((void)0)

/* A change of the path (relative to the current directory). */
#define PATH_WRAPPER(kind, name, parameters, arguments) \
  WRAPPER(int, name, parameters, arguments, PathChange(kind, AT_FDCWD, path), -1)

/* A change through an open descriptor `fd`, judged by `fault`. */
#define FD_WRAPPER(type, name, parameters, arguments, fault) WRAPPER(type, name, parameters, arguments, fault(fd), -1)

/* A change of two paths, `from` and `to`, relative to `fromDir` and `toDir`. */
#define TWO_PATH_WRAPPER(kind, name, parameters, arguments, fromDir, toDir) \
  WRAPPER(int, name, parameters, arguments, TwoPathChange(kind, fromDir, from, toDir, to), -1)

/* A lookup of the path relative to `dirFd`, which fails only when the second
 * selector names it. */
#define LOOKUP_WRAPPER(op, name, parameters, arguments, dirFd) \
  WRAPPER(int, name, parameters, arguments, LookupFault(op, dirFd, path), -1)

/* open and openat with their optional mode. */
#define OPEN_WRAPPER(name)                                                            \
  int name(const char* path, int flags, ...) {                                        \
    static int (*real)(const char*, int, ...);                                        \
    mode_t mode = 0;                                                                  \
    int error;                                                                        \
    if (real == NULL) real = (int (*)(const char*, int, ...))dlsym(RTLD_NEXT, #name); \
    if (NeedsMode(flags)) {                                                           \
      va_list args;                                                                   \
      va_start(args, flags);                                                          \
      mode = (mode_t)va_arg(args, int);                                               \
      va_end(args);                                                                   \
    }                                                                                 \
    error = OpenFault(AT_FDCWD, path, flags);                                         \
    if (error != 0) FAIL_WITH(error, -1);                                             \
    return OpenTracked(AT_FDCWD, path, flags, mode, real, NULL);                      \
  }

#define OPENAT_WRAPPER(name)                                                               \
  int name(int dirFd, const char* path, int flags, ...) {                                  \
    static int (*real)(int, const char*, int, ...);                                        \
    mode_t mode = 0;                                                                       \
    int error;                                                                             \
    if (real == NULL) real = (int (*)(int, const char*, int, ...))dlsym(RTLD_NEXT, #name); \
    if (NeedsMode(flags)) {                                                                \
      va_list args;                                                                        \
      va_start(args, flags);                                                               \
      mode = (mode_t)va_arg(args, int);                                                    \
      va_end(args);                                                                        \
    }                                                                                      \
    error = OpenFault(dirFd, path, flags);                                                 \
    if (error != 0) FAIL_WITH(error, -1);                                                  \
    return OpenTracked(dirFd, path, flags, mode, NULL, real);                              \
  }

typedef int (*OpenFunction)(const char*, int, ...);
typedef int (*OpenAtFunction)(int, const char*, int, ...);

static int Tracking(void) {
  LoadConfig();
  return PowerOn();
}

/* The real open (`open`, or `openAt` with the directory), told to the
 * power-loss simulation around it. */
static int OpenTracked(int dirFd, const char* path, int flags, mode_t mode, OpenFunction open,
                       OpenAtFunction openAt) {
  struct PowerOpen opened;
  int fd;
  int saved;
  if (Tracking()) PowerBeforeOpen(&opened, dirFd, path, flags);
  fd = open != NULL ? open(path, flags, mode) : openAt(dirFd, path, flags, mode);
  if (!PowerOn()) return fd;
  saved = errno;
  PowerAfterOpen(&opened, fd, flags);
  errno = saved;
  return fd;
}

static int OpenChanges(int flags) { return (flags & (O_CREAT | O_TRUNC)) != 0; }

static int NeedsMode(int flags) {
  return (flags & O_CREAT) != 0 || (flags & O_TMPFILE) == O_TMPFILE;
}

/* The checks common to every open: the selector of failing lookups, then the
 * count of a creating or truncating open. */
static int OpenFault(int dirFd, const char* path, int flags) {
  char full[kPathMax];
  int error;
  PathAt(dirFd, path, full, sizeof full);
  error = FailedLookup(OpenChanges(flags) ? "create" : "open", full);
  if (error != 0) return error;
  if (OpenChanges(flags)) return BeforeChange("create", full, NULL);
  return 0;
}

static int FdChange(const char* kind, int fd) {
  char path[kPathMax];
  PathOfFd(fd, path, sizeof path);
  return BeforeChange(kind, path, NULL);
}

static int WriteFault(int fd) { return IsRegularFd(fd) ? FdChange("write", fd) : 0; }

static int TruncateFault(int fd) { return FdChange("truncate", fd); }

/* A sync of a regular file or of a directory (making a rename durable). */
static int SyncFault(int fd) { return IsRegularOrDirectoryFd(fd) ? FdChange("sync", fd) : 0; }

static int XattrFault(int fd) { return FdChange("xattr", fd); }

static int ChmodFault(int fd) { return FdChange("chmod", fd); }

static int ChownFault(int fd) { return FdChange("chown", fd); }

static int TwoPathChange(const char* kind, int fromDir, const char* from, int toDir,
                         const char* to) {
  char fromPath[kPathMax];
  char toPath[kPathMax];
  PathAt(fromDir, from, fromPath, sizeof fromPath);
  PathAt(toDir, to, toPath, sizeof toPath);
  return BeforeChange(kind, fromPath, toPath);
}

/* renameat2: counted, then its flags refused when the file system is to lack them. */
static int RenameFlagsFault(int fromDir, const char* from, int toDir, const char* to, unsigned int flags) {
  int error = TwoPathChange("rename", fromDir, from, toDir, to);
  if (error != 0) return error;
  if (g_config.noRenameFlags && (flags & (RENAME_NOREPLACE | RENAME_EXCHANGE)) != 0) return EINVAL;
  return 0;
}

/* link and linkat: counted, then refused when the file system is to have no hard links. */
static int LinkFault(int fromDir, const char* from, int toDir, const char* to) {
  int error = TwoPathChange("link", fromDir, from, toDir, to);
  if (error != 0) return error;
  if (g_config.noLink) return EPERM;
  return 0;
}

static int PathChange(const char* kind, int dirFd, const char* path) {
  char full[kPathMax];
  PathAt(dirFd, path, full, sizeof full);
  return BeforeChange(kind, full, NULL);
}

/* remove() takes a file or an empty directory. */
static int RemoveFault(const char* path) {
  struct stat st;
  int isDirectory = syscall(SYS_newfstatat, AT_FDCWD, path, &st, AT_SYMLINK_NOFOLLOW) == 0 &&
                    S_ISDIR(st.st_mode);
  return PathChange(isDirectory ? "rmdir" : "unlink", AT_FDCWD, path);
}

static int LookupFault(const char* op, int dirFd, const char* path) {
  char full[kPathMax];
  LoadConfig();
  if (g_config.failPath[0] == '\0') return 0;
  PathAt(dirFd, path, full, sizeof full);
  return FailedLookup(op, full);
}

/* A lookup through an open descriptor, on the descriptor's path. */
static int DescriptorLookupFault(const char* op, int fd) {
  char path[kPathMax];
  LoadConfig();
  if (g_config.failPath[0] == '\0') return 0;
  PathOfFd(fd, path, sizeof path);
  return FailedLookup(op, path);
}

/* The reading of an open directory's entries: "readdir" on its path. */
static int ReaddirFault(int fd) { return DescriptorLookupFault("readdir", fd); }

static int DirStreamFault(DIR* dir) { return dir == NULL ? 0 : ReaddirFault(dirfd(dir)); }

/* fstatat and statx look at the descriptor itself ("fstat") when given an
 * empty path with AT_EMPTY_PATH, else at the path ("stat"). */
static int StatAtFault(int dirFd, const char* path, int flags) {
  if ((flags & AT_EMPTY_PATH) != 0 && (path == NULL || path[0] == '\0')) {
    return DescriptorLookupFault("fstat", dirFd);
  }
  return LookupFault("stat", dirFd, path);
}

/* ---- opens ---- */

OPEN_WRAPPER(open)
OPEN_WRAPPER(open64)
OPENAT_WRAPPER(openat)
OPENAT_WRAPPER(openat64)
/* creat and the fortified entry points that _FORTIFY_SOURCE builds call. */
#define SIMPLE_OPEN_WRAPPER(name, parameters, arguments, dirFd, flags)                              \
  TRACKED_WRAPPER(int, name, parameters, arguments, OpenFault(dirFd, path, flags), -1,              \
                  PowerBeforeOpen(&opened, dirFd, path, flags), PowerAfterOpen(&opened, result, flags))
SIMPLE_OPEN_WRAPPER(creat, (const char* path, mode_t mode), (path, mode), AT_FDCWD, O_CREAT | O_TRUNC)
SIMPLE_OPEN_WRAPPER(creat64, (const char* path, mode_t mode), (path, mode), AT_FDCWD, O_CREAT | O_TRUNC)
SIMPLE_OPEN_WRAPPER(__open_2, (const char* path, int flags), (path, flags), AT_FDCWD, flags)
SIMPLE_OPEN_WRAPPER(__open64_2, (const char* path, int flags), (path, flags), AT_FDCWD, flags)
SIMPLE_OPEN_WRAPPER(__openat_2, (int dirFd, const char* path, int flags), (dirFd, path, flags), dirFd, flags)
SIMPLE_OPEN_WRAPPER(__openat64_2, (int dirFd, const char* path, int flags), (dirFd, path, flags), dirFd, flags)

/* ---- writes on regular files ---- */

/* A change of a file's data through `fd`, judged by `fault`. */
#define DATA_WRAPPER(type, name, parameters, arguments, fault) \
  TRACKED_WRAPPER(type, name, parameters, arguments, fault(fd), -1, PowerBeforeData(fd), NOTHING)

DATA_WRAPPER(ssize_t, write, (int fd, const void* buffer, size_t size), (fd, buffer, size), WriteFault)
DATA_WRAPPER(ssize_t, pwrite, (int fd, const void* buffer, size_t size, off_t offset), (fd, buffer, size, offset),
             WriteFault)
DATA_WRAPPER(ssize_t, pwrite64, (int fd, const void* buffer, size_t size, off64_t offset),
             (fd, buffer, size, offset), WriteFault)
DATA_WRAPPER(ssize_t, writev, (int fd, const struct iovec* vector, int count), (fd, vector, count), WriteFault)
DATA_WRAPPER(ssize_t, pwritev, (int fd, const struct iovec* vector, int count, off_t offset),
             (fd, vector, count, offset), WriteFault)
DATA_WRAPPER(ssize_t, pwritev2, (int fd, const struct iovec* vector, int count, off_t offset, int flags),
             (fd, vector, count, offset, flags), WriteFault)

/* ---- sizes, syncs ---- */

DATA_WRAPPER(int, ftruncate, (int fd, off_t length), (fd, length), TruncateFault)
DATA_WRAPPER(int, ftruncate64, (int fd, off64_t length), (fd, length), TruncateFault)
TRACKED_WRAPPER(int, truncate, (const char* path, off_t length), (path, length), PathChange("truncate", AT_FDCWD, path),
                -1, PowerBeforeTruncate(AT_FDCWD, path), NOTHING)
TRACKED_WRAPPER(int, truncate64, (const char* path, off64_t length), (path, length),
                PathChange("truncate", AT_FDCWD, path), -1, PowerBeforeTruncate(AT_FDCWD, path), NOTHING)
/* A sync that succeeds makes the file's data, or the directory's entries, durable. */
#define SYNC_WRAPPER(name) \
  TRACKED_WRAPPER(int, name, (int fd), (fd), SyncFault(fd), -1, NOTHING, (result == 0 ? PowerAfterSync(fd) : NOTHING))
SYNC_WRAPPER(fsync)
SYNC_WRAPPER(fdatasync)

/* ---- names ---- */

/* A rename of `from` (in fromDir) to `to` (in toDir) with renameat2's flags. */
#define RENAME_WRAPPER(name, parameters, arguments, fault, fromDir, toDir, flags) \
  TRACKED_WRAPPER(int, name, parameters, arguments, fault, -1, PowerBeforeRename(fromDir, from, toDir, to, flags), NOTHING)
/* A new name `to` in toDir; a removal of `path` in dirFd. */
#define CREATE_NAME_WRAPPER(name, parameters, arguments, fault, toDir, isDirectory) \
  TRACKED_WRAPPER(int, name, parameters, arguments, fault, -1, PowerBeforeCreateName(toDir, to, isDirectory), NOTHING)
#define REMOVE_WRAPPER(name, parameters, arguments, fault, dirFd, isDirectory) \
  TRACKED_WRAPPER(int, name, parameters, arguments, fault, -1, PowerBeforeRemove(dirFd, path, isDirectory), NOTHING)

RENAME_WRAPPER(rename, (const char* from, const char* to), (from, to),
               TwoPathChange("rename", AT_FDCWD, from, AT_FDCWD, to), AT_FDCWD, AT_FDCWD, 0)
RENAME_WRAPPER(renameat, (int fromDir, const char* from, int toDir, const char* to), (fromDir, from, toDir, to),
               TwoPathChange("rename", fromDir, from, toDir, to), fromDir, toDir, 0)
RENAME_WRAPPER(renameat2, (int fromDir, const char* from, int toDir, const char* to, unsigned int flags),
               (fromDir, from, toDir, to, flags), RenameFlagsFault(fromDir, from, toDir, to, flags), fromDir, toDir,
               flags)
CREATE_NAME_WRAPPER(link, (const char* from, const char* to), (from, to), LinkFault(AT_FDCWD, from, AT_FDCWD, to),
                    AT_FDCWD, 0)
CREATE_NAME_WRAPPER(linkat, (int fromDir, const char* from, int toDir, const char* to, int flags),
                    (fromDir, from, toDir, to, flags), LinkFault(fromDir, from, toDir, to), toDir, 0)
/* A symbolic link's target is shown as given; the new name is `to`. */
CREATE_NAME_WRAPPER(symlink, (const char* from, const char* to), (from, to),
                    TwoPathChange("link", AT_FDCWD, from, AT_FDCWD, to), AT_FDCWD, 0)
CREATE_NAME_WRAPPER(symlinkat, (const char* from, int toDir, const char* to), (from, toDir, to),
                    TwoPathChange("link", AT_FDCWD, from, toDir, to), toDir, 0)
REMOVE_WRAPPER(unlink, (const char* path), (path), PathChange("unlink", AT_FDCWD, path), AT_FDCWD, 0)
REMOVE_WRAPPER(unlinkat, (int dirFd, const char* path, int flags), (dirFd, path, flags),
               PathChange((flags & AT_REMOVEDIR) != 0 ? "rmdir" : "unlink", dirFd, path), dirFd,
               (flags & AT_REMOVEDIR) != 0)
REMOVE_WRAPPER(rmdir, (const char* path), (path), PathChange("rmdir", AT_FDCWD, path), AT_FDCWD, 1)
REMOVE_WRAPPER(remove, (const char* path), (path), RemoveFault(path), AT_FDCWD, 0)
TRACKED_WRAPPER(int, mkdir, (const char* path, mode_t mode), (path, mode), PathChange("mkdir", AT_FDCWD, path), -1,
                PowerBeforeCreateName(AT_FDCWD, path, 1), NOTHING)
TRACKED_WRAPPER(int, mkdirat, (int dirFd, const char* path, mode_t mode), (dirFd, path, mode),
                PathChange("mkdir", dirFd, path), -1, PowerBeforeCreateName(dirFd, path, 1), NOTHING)

/* ---- attributes and modes ---- */

PATH_WRAPPER("xattr", setxattr, (const char* path, const char* name, const void* value, size_t size, int flags),
             (path, name, value, size, flags))
PATH_WRAPPER("xattr", lsetxattr, (const char* path, const char* name, const void* value, size_t size, int flags),
             (path, name, value, size, flags))
FD_WRAPPER(int, fsetxattr, (int fd, const char* name, const void* value, size_t size, int flags),
           (fd, name, value, size, flags), XattrFault)
PATH_WRAPPER("xattr", removexattr, (const char* path, const char* name), (path, name))
PATH_WRAPPER("xattr", lremovexattr, (const char* path, const char* name), (path, name))
FD_WRAPPER(int, fremovexattr, (int fd, const char* name), (fd, name), XattrFault)
PATH_WRAPPER("chmod", chmod, (const char* path, mode_t mode), (path, mode))
FD_WRAPPER(int, fchmod, (int fd, mode_t mode), (fd, mode), ChmodFault)
WRAPPER(int, fchmodat, (int dirFd, const char* path, mode_t mode, int flags), (dirFd, path, mode, flags),
        PathChange("chmod", dirFd, path), -1)
PATH_WRAPPER("chown", chown, (const char* path, uid_t owner, gid_t group), (path, owner, group))
PATH_WRAPPER("chown", lchown, (const char* path, uid_t owner, gid_t group), (path, owner, group))
FD_WRAPPER(int, fchown, (int fd, uid_t owner, gid_t group), (fd, owner, group), ChownFault)
WRAPPER(int, fchownat, (int dirFd, const char* path, uid_t owner, gid_t group, int flags),
        (dirFd, path, owner, group, flags), PathChange("chown", dirFd, path), -1)

/* ---- lookups that only fail when the second selector names them ---- */

LOOKUP_WRAPPER("stat", stat, (const char* path, struct stat* st), (path, st), AT_FDCWD)
LOOKUP_WRAPPER("stat", stat64, (const char* path, struct stat64* st), (path, st), AT_FDCWD)
LOOKUP_WRAPPER("stat", lstat, (const char* path, struct stat* st), (path, st), AT_FDCWD)
LOOKUP_WRAPPER("stat", lstat64, (const char* path, struct stat64* st), (path, st), AT_FDCWD)
/* fstatat and fstatat64: the C library's entry points to newfstatat. */
WRAPPER(int, fstatat, (int dirFd, const char* path, struct stat* st, int flags), (dirFd, path, st, flags),
        StatAtFault(dirFd, path, flags), -1)
WRAPPER(int, fstatat64, (int dirFd, const char* path, struct stat64* st, int flags), (dirFd, path, st, flags),
        StatAtFault(dirFd, path, flags), -1)
WRAPPER(int, statx, (int dirFd, const char* path, int flags, unsigned int mask, struct statx* st),
        (dirFd, path, flags, mask, st), StatAtFault(dirFd, path, flags), -1)
/* Other code in the process (the sanitizers' runtime, the C++ library) may
 * look at its own descriptors, the standard streams among them: only one
 * whose path the selector names fails. */
WRAPPER(int, fstat, (int fd, struct stat* st), (fd, st), DescriptorLookupFault("fstat", fd), -1)
WRAPPER(int, fstat64, (int fd, struct stat64* st), (fd, st), DescriptorLookupFault("fstat", fd), -1)
LOOKUP_WRAPPER("access", access, (const char* path, int mode), (path, mode), AT_FDCWD)
LOOKUP_WRAPPER("access", faccessat, (int dirFd, const char* path, int mode, int flags), (dirFd, path, mode, flags),
               dirFd)
WRAPPER(DIR*, opendir, (const char* path), (path), LookupFault("opendir", AT_FDCWD, path), NULL)
WRAPPER(ssize_t, getdents64, (int fd, void* buffer, size_t length), (fd, buffer, length), ReaddirFault(fd), -1)
WRAPPER(struct dirent*, readdir, (DIR * dir), (dir), DirStreamFault(dir), NULL)
WRAPPER(struct dirent64*, readdir64, (DIR * dir), (dir), DirStreamFault(dir), NULL)
