/* Fault injection for the crash tests, loaded into a program with LD_PRELOAD.
 *
 * It wraps the C library's calls that change the disk and counts them per
 * process: open/openat/creat with O_CREAT or O_TRUNC ("create"), writes on a
 * regular file ("write"; standard output redirected to a file counts too, a
 * pipe or a terminal does not), truncate ("truncate"), rename ("rename"), link and
 * symlink ("link"), unlink ("unlink"), mkdir ("mkdir"), rmdir ("rmdir"),
 * fsync and fdatasync ("sync"), the xattr setters and removers ("xattr") and
 * chmod ("chmod"). Driven by the environment:
 *
 *   MIRUN_FAULT_LOG=path        append "index<TAB>kind<TAB>path[<TAB>path2]" per
 *                               counted call
 *   MIRUN_FAULT_KINDS=k1,k2     count only calls of these kinds
 *   MIRUN_FAULT_ONLY_PATH=text  count only calls whose path (or second path)
 *                               contains the text
 *   MIRUN_FAULT_AT=N            act just before the N-th counted call:
 *   MIRUN_FAULT_ACTION=kill     raise SIGKILL
 *                     =stop     raise SIGSTOP, then carry out the call when continued
 *                     =errno:E  fail the call with errno E (EIO, EACCES, ENOSPC,
 *                               EMFILE, ...) without carrying it out
 *
 * A second selector fails calls that do not change the disk:
 *
 *   MIRUN_FAULT_PATH=text       the path contains the text; a final "$" anchors
 *                               it to the path's end
 *   MIRUN_FAULT_OPS=open,stat   which calls: open (an open that neither creates
 *                               nor truncates), create (one that does), stat
 *                               (stat, lstat, fstatat), opendir, access
 *   MIRUN_FAULT_ERRNO=EIO       the errno they fail with
 *   MIRUN_FAULT_MATCH=K         only the K-th matching call (default: every one)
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

enum { kPathMax = 4096, kListMax = 256 };

enum Action { kActionNone, kActionKill, kActionStop, kActionErrno };

struct Config {
  int loaded;
  int logFd;
  char kinds[kListMax];
  char onlyPath[kPathMax];
  long at;
  enum Action action;
  int actionErrno;
  char failPath[kPathMax];
  int failPathAnchored;
  char failOps[kListMax];
  int failErrno;
  long failMatch;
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

static int ErrnoOf(const char* text) {
  size_t i;
  if (text == NULL || *text == '\0') return EIO;
  if (*text >= '0' && *text <= '9') return (int)ParseLong(text);
  for (i = 0; i < sizeof kErrnoNames / sizeof kErrnoNames[0]; ++i) {
    if (strcmp(kErrnoNames[i].name, text) == 0) return kErrnoNames[i].value;
  }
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
  } else if (strncmp(value, "errno:", 6) == 0) {
    g_config.action = kActionErrno;
    g_config.actionErrno = ErrnoOf(value + 6);
  } else {
    g_config.action = kActionNone;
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
  g_config.failErrno = ErrnoOf(getenv("MIRUN_FAULT_ERRNO"));
  g_config.failMatch = ParseLong(getenv("MIRUN_FAULT_MATCH"));
  errno = saved;
}

/* The path of an open descriptor, from /proc; "?" when it cannot be read. */
static void PathOfFd(int fd, char* out, size_t size) {
  char link[64];
  char digits[24];
  int n = 0;
  long value = fd;
  long length;
  if (fd < 0) {
    CopyText(out, size, "?");
    return;
  }
  do {
    digits[n++] = (char)('0' + value % 10);
    value /= 10;
  } while (value > 0 && n < (int)sizeof digits);
  CopyText(link, sizeof link, "/proc/self/fd/");
  {
    size_t at = strlen(link);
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

static void WriteLog(long index, const char* kind, const char* path, const char* path2) {
  char line[2 * kPathMax + 64];
  size_t at = 0;
  size_t done = 0;
  if (g_config.logFd < 0) return;
  line[0] = '\0';
  AppendNumber(line, sizeof line, &at, index);
  AppendText(line, sizeof line, &at, "\t");
  AppendText(line, sizeof line, &at, kind);
  AppendText(line, sizeof line, &at, "\t");
  AppendText(line, sizeof line, &at, path);
  if (path2 != NULL) {
    AppendText(line, sizeof line, &at, "\t");
    AppendText(line, sizeof line, &at, path2);
  }
  AppendText(line, sizeof line, &at, "\n");
  while (done < at) {
    long n = syscall(SYS_write, g_config.logFd, line + done, at - done);
    if (n <= 0) break;
    done += (size_t)n;
  }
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
    case kActionNone:
      break;
  }
  errno = saved;
  return 0;
}

/* The second selector: 0, or the errno a call of `op` on `path` fails with. */
static int FailedLookup(const char* op, const char* path) {
  size_t pathLength;
  size_t wanted;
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
  if (g_config.failMatch != 0 && g_failMatches != g_config.failMatch) return 0;
  return g_config.failErrno;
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

/* The real function behind a wrapper, found on first use. */
#define REAL(name, type)                                      \
  static type real_##name;                                    \
  if (real_##name == NULL) real_##name = (type)dlsym(RTLD_NEXT, #name)

#define FAIL_WITH(error, result) \
  do {                           \
    errno = (error);             \
    return (result);             \
  } while (0)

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

/* ---- opens ---- */

typedef int (*OpenFn)(const char*, int, ...);
typedef int (*OpenAtFn)(int, const char*, int, ...);
typedef int (*CreatFn)(const char*, mode_t);

int open(const char* path, int flags, ...) {
  mode_t mode = 0;
  int error;
  REAL(open, OpenFn);
  if (NeedsMode(flags)) {
    va_list args;
    va_start(args, flags);
    mode = (mode_t)va_arg(args, int);
    va_end(args);
  }
  error = OpenFault(AT_FDCWD, path, flags);
  if (error != 0) FAIL_WITH(error, -1);
  return real_open(path, flags, mode);
}

int open64(const char* path, int flags, ...) {
  mode_t mode = 0;
  int error;
  REAL(open64, OpenFn);
  if (NeedsMode(flags)) {
    va_list args;
    va_start(args, flags);
    mode = (mode_t)va_arg(args, int);
    va_end(args);
  }
  error = OpenFault(AT_FDCWD, path, flags);
  if (error != 0) FAIL_WITH(error, -1);
  return real_open64(path, flags, mode);
}

int openat(int dirFd, const char* path, int flags, ...) {
  mode_t mode = 0;
  int error;
  REAL(openat, OpenAtFn);
  if (NeedsMode(flags)) {
    va_list args;
    va_start(args, flags);
    mode = (mode_t)va_arg(args, int);
    va_end(args);
  }
  error = OpenFault(dirFd, path, flags);
  if (error != 0) FAIL_WITH(error, -1);
  return real_openat(dirFd, path, flags, mode);
}

int openat64(int dirFd, const char* path, int flags, ...) {
  mode_t mode = 0;
  int error;
  REAL(openat64, OpenAtFn);
  if (NeedsMode(flags)) {
    va_list args;
    va_start(args, flags);
    mode = (mode_t)va_arg(args, int);
    va_end(args);
  }
  error = OpenFault(dirFd, path, flags);
  if (error != 0) FAIL_WITH(error, -1);
  return real_openat64(dirFd, path, flags, mode);
}

int creat(const char* path, mode_t mode) {
  int error;
  REAL(creat, CreatFn);
  error = OpenFault(AT_FDCWD, path, O_CREAT | O_TRUNC);
  if (error != 0) FAIL_WITH(error, -1);
  return real_creat(path, mode);
}

int creat64(const char* path, mode_t mode) {
  int error;
  REAL(creat64, CreatFn);
  error = OpenFault(AT_FDCWD, path, O_CREAT | O_TRUNC);
  if (error != 0) FAIL_WITH(error, -1);
  return real_creat64(path, mode);
}

/* The fortified entry points that _FORTIFY_SOURCE builds call. */
typedef int (*Open2Fn)(const char*, int);
typedef int (*OpenAt2Fn)(int, const char*, int);

int __open_2(const char* path, int flags) {
  int error;
  REAL(__open_2, Open2Fn);
  error = OpenFault(AT_FDCWD, path, flags);
  if (error != 0) FAIL_WITH(error, -1);
  return real___open_2(path, flags);
}

int __open64_2(const char* path, int flags) {
  int error;
  REAL(__open64_2, Open2Fn);
  error = OpenFault(AT_FDCWD, path, flags);
  if (error != 0) FAIL_WITH(error, -1);
  return real___open64_2(path, flags);
}

int __openat_2(int dirFd, const char* path, int flags) {
  int error;
  REAL(__openat_2, OpenAt2Fn);
  error = OpenFault(dirFd, path, flags);
  if (error != 0) FAIL_WITH(error, -1);
  return real___openat_2(dirFd, path, flags);
}

int __openat64_2(int dirFd, const char* path, int flags) {
  int error;
  REAL(__openat64_2, OpenAt2Fn);
  error = OpenFault(dirFd, path, flags);
  if (error != 0) FAIL_WITH(error, -1);
  return real___openat64_2(dirFd, path, flags);
}

/* ---- writes on regular files ---- */

static int FdChange(const char* kind, int fd) {
  char path[kPathMax];
  PathOfFd(fd, path, sizeof path);
  return BeforeChange(kind, path, NULL);
}

static int WriteFault(int fd) {
  if (!IsRegularFd(fd)) return 0;
  return FdChange("write", fd);
}

typedef ssize_t (*WriteFn)(int, const void*, size_t);
typedef ssize_t (*PwriteFn)(int, const void*, size_t, off_t);
typedef ssize_t (*Pwrite64Fn)(int, const void*, size_t, off64_t);
typedef ssize_t (*WritevFn)(int, const struct iovec*, int);
typedef ssize_t (*PwritevFn)(int, const struct iovec*, int, off_t);
typedef ssize_t (*Pwritev2Fn)(int, const struct iovec*, int, off_t, int);

ssize_t write(int fd, const void* buffer, size_t size) {
  int error;
  REAL(write, WriteFn);
  error = WriteFault(fd);
  if (error != 0) FAIL_WITH(error, -1);
  return real_write(fd, buffer, size);
}

ssize_t pwrite(int fd, const void* buffer, size_t size, off_t offset) {
  int error;
  REAL(pwrite, PwriteFn);
  error = WriteFault(fd);
  if (error != 0) FAIL_WITH(error, -1);
  return real_pwrite(fd, buffer, size, offset);
}

ssize_t pwrite64(int fd, const void* buffer, size_t size, off64_t offset) {
  int error;
  REAL(pwrite64, Pwrite64Fn);
  error = WriteFault(fd);
  if (error != 0) FAIL_WITH(error, -1);
  return real_pwrite64(fd, buffer, size, offset);
}

ssize_t writev(int fd, const struct iovec* vector, int count) {
  int error;
  REAL(writev, WritevFn);
  error = WriteFault(fd);
  if (error != 0) FAIL_WITH(error, -1);
  return real_writev(fd, vector, count);
}

ssize_t pwritev(int fd, const struct iovec* vector, int count, off_t offset) {
  int error;
  REAL(pwritev, PwritevFn);
  error = WriteFault(fd);
  if (error != 0) FAIL_WITH(error, -1);
  return real_pwritev(fd, vector, count, offset);
}

ssize_t pwritev2(int fd, const struct iovec* vector, int count, off_t offset, int flags) {
  int error;
  REAL(pwritev2, Pwritev2Fn);
  error = WriteFault(fd);
  if (error != 0) FAIL_WITH(error, -1);
  return real_pwritev2(fd, vector, count, offset, flags);
}

/* ---- sizes, syncs ---- */

typedef int (*FtruncateFn)(int, off_t);
typedef int (*TruncateFn)(const char*, off_t);
typedef int (*Ftruncate64Fn)(int, off64_t);
typedef int (*Truncate64Fn)(const char*, off64_t);
typedef int (*FdFn)(int);

int ftruncate(int fd, off_t length) {
  int error;
  REAL(ftruncate, FtruncateFn);
  error = FdChange("truncate", fd);
  if (error != 0) FAIL_WITH(error, -1);
  return real_ftruncate(fd, length);
}

int ftruncate64(int fd, off64_t length) {
  int error;
  REAL(ftruncate64, Ftruncate64Fn);
  error = FdChange("truncate", fd);
  if (error != 0) FAIL_WITH(error, -1);
  return real_ftruncate64(fd, length);
}

int truncate(const char* path, off_t length) {
  int error;
  REAL(truncate, TruncateFn);
  error = BeforeChange("truncate", path, NULL);
  if (error != 0) FAIL_WITH(error, -1);
  return real_truncate(path, length);
}

int truncate64(const char* path, off64_t length) {
  int error;
  REAL(truncate64, Truncate64Fn);
  error = BeforeChange("truncate", path, NULL);
  if (error != 0) FAIL_WITH(error, -1);
  return real_truncate64(path, length);
}

/* A sync of a regular file or of a directory (making a rename durable). */
static int SyncFault(int fd) {
  if (!IsRegularOrDirectoryFd(fd)) return 0;
  return FdChange("sync", fd);
}

int fsync(int fd) {
  int error;
  REAL(fsync, FdFn);
  error = SyncFault(fd);
  if (error != 0) FAIL_WITH(error, -1);
  return real_fsync(fd);
}

int fdatasync(int fd) {
  int error;
  REAL(fdatasync, FdFn);
  error = SyncFault(fd);
  if (error != 0) FAIL_WITH(error, -1);
  return real_fdatasync(fd);
}

/* ---- names ---- */

typedef int (*RenameFn)(const char*, const char*);
typedef int (*RenameAtFn)(int, const char*, int, const char*);
typedef int (*RenameAt2Fn)(int, const char*, int, const char*, unsigned int);
typedef int (*LinkAtFn)(int, const char*, int, const char*, int);
typedef int (*SymlinkAtFn)(const char*, int, const char*);
typedef int (*PathFn)(const char*);
typedef int (*UnlinkAtFn)(int, const char*, int);
typedef int (*MkdirFn)(const char*, mode_t);
typedef int (*MkdirAtFn)(int, const char*, mode_t);

static int TwoPathChange(const char* kind, int fromDir, const char* from, int toDir,
                         const char* to) {
  char fromPath[kPathMax];
  char toPath[kPathMax];
  PathAt(fromDir, from, fromPath, sizeof fromPath);
  PathAt(toDir, to, toPath, sizeof toPath);
  return BeforeChange(kind, fromPath, toPath);
}

static int PathChange(const char* kind, int dirFd, const char* path) {
  char full[kPathMax];
  PathAt(dirFd, path, full, sizeof full);
  return BeforeChange(kind, full, NULL);
}

int rename(const char* from, const char* to) {
  int error;
  REAL(rename, RenameFn);
  error = TwoPathChange("rename", AT_FDCWD, from, AT_FDCWD, to);
  if (error != 0) FAIL_WITH(error, -1);
  return real_rename(from, to);
}

int renameat(int fromDir, const char* from, int toDir, const char* to) {
  int error;
  REAL(renameat, RenameAtFn);
  error = TwoPathChange("rename", fromDir, from, toDir, to);
  if (error != 0) FAIL_WITH(error, -1);
  return real_renameat(fromDir, from, toDir, to);
}

int renameat2(int fromDir, const char* from, int toDir, const char* to, unsigned int flags) {
  int error;
  REAL(renameat2, RenameAt2Fn);
  error = TwoPathChange("rename", fromDir, from, toDir, to);
  if (error != 0) FAIL_WITH(error, -1);
  return real_renameat2(fromDir, from, toDir, to, flags);
}

int link(const char* from, const char* to) {
  int error;
  REAL(link, RenameFn);
  error = TwoPathChange("link", AT_FDCWD, from, AT_FDCWD, to);
  if (error != 0) FAIL_WITH(error, -1);
  return real_link(from, to);
}

int linkat(int fromDir, const char* from, int toDir, const char* to, int flags) {
  int error;
  REAL(linkat, LinkAtFn);
  error = TwoPathChange("link", fromDir, from, toDir, to);
  if (error != 0) FAIL_WITH(error, -1);
  return real_linkat(fromDir, from, toDir, to, flags);
}

int symlink(const char* target, const char* path) {
  int error;
  REAL(symlink, RenameFn);
  error = TwoPathChange("link", AT_FDCWD, target, AT_FDCWD, path);
  if (error != 0) FAIL_WITH(error, -1);
  return real_symlink(target, path);
}

int symlinkat(const char* target, int dirFd, const char* path) {
  int error;
  REAL(symlinkat, SymlinkAtFn);
  error = TwoPathChange("link", AT_FDCWD, target, dirFd, path);
  if (error != 0) FAIL_WITH(error, -1);
  return real_symlinkat(target, dirFd, path);
}

int unlink(const char* path) {
  int error;
  REAL(unlink, PathFn);
  error = PathChange("unlink", AT_FDCWD, path);
  if (error != 0) FAIL_WITH(error, -1);
  return real_unlink(path);
}

int unlinkat(int dirFd, const char* path, int flags) {
  int error;
  REAL(unlinkat, UnlinkAtFn);
  error = PathChange((flags & AT_REMOVEDIR) != 0 ? "rmdir" : "unlink", dirFd, path);
  if (error != 0) FAIL_WITH(error, -1);
  return real_unlinkat(dirFd, path, flags);
}

int rmdir(const char* path) {
  int error;
  REAL(rmdir, PathFn);
  error = PathChange("rmdir", AT_FDCWD, path);
  if (error != 0) FAIL_WITH(error, -1);
  return real_rmdir(path);
}

int remove(const char* path) {
  struct stat st;
  int error;
  int isDirectory;
  REAL(remove, PathFn);
  isDirectory = syscall(SYS_newfstatat, AT_FDCWD, path, &st, AT_SYMLINK_NOFOLLOW) == 0 &&
                    S_ISDIR(st.st_mode);
  error = PathChange(isDirectory ? "rmdir" : "unlink", AT_FDCWD, path);
  if (error != 0) FAIL_WITH(error, -1);
  return real_remove(path);
}

int mkdir(const char* path, mode_t mode) {
  int error;
  REAL(mkdir, MkdirFn);
  error = PathChange("mkdir", AT_FDCWD, path);
  if (error != 0) FAIL_WITH(error, -1);
  return real_mkdir(path, mode);
}

int mkdirat(int dirFd, const char* path, mode_t mode) {
  int error;
  REAL(mkdirat, MkdirAtFn);
  error = PathChange("mkdir", dirFd, path);
  if (error != 0) FAIL_WITH(error, -1);
  return real_mkdirat(dirFd, path, mode);
}

/* ---- attributes and modes ---- */

typedef int (*SetXattrFn)(const char*, const char*, const void*, size_t, int);
typedef int (*FsetXattrFn)(int, const char*, const void*, size_t, int);
typedef int (*RemoveXattrFn)(const char*, const char*);
typedef int (*FremoveXattrFn)(int, const char*);
typedef int (*ChmodFn)(const char*, mode_t);
typedef int (*FchmodFn)(int, mode_t);
typedef int (*FchmodAtFn)(int, const char*, mode_t, int);

int setxattr(const char* path, const char* name, const void* value, size_t size, int flags) {
  int error;
  REAL(setxattr, SetXattrFn);
  error = PathChange("xattr", AT_FDCWD, path);
  if (error != 0) FAIL_WITH(error, -1);
  return real_setxattr(path, name, value, size, flags);
}

int lsetxattr(const char* path, const char* name, const void* value, size_t size, int flags) {
  int error;
  REAL(lsetxattr, SetXattrFn);
  error = PathChange("xattr", AT_FDCWD, path);
  if (error != 0) FAIL_WITH(error, -1);
  return real_lsetxattr(path, name, value, size, flags);
}

int fsetxattr(int fd, const char* name, const void* value, size_t size, int flags) {
  int error;
  REAL(fsetxattr, FsetXattrFn);
  error = FdChange("xattr", fd);
  if (error != 0) FAIL_WITH(error, -1);
  return real_fsetxattr(fd, name, value, size, flags);
}

int removexattr(const char* path, const char* name) {
  int error;
  REAL(removexattr, RemoveXattrFn);
  error = PathChange("xattr", AT_FDCWD, path);
  if (error != 0) FAIL_WITH(error, -1);
  return real_removexattr(path, name);
}

int lremovexattr(const char* path, const char* name) {
  int error;
  REAL(lremovexattr, RemoveXattrFn);
  error = PathChange("xattr", AT_FDCWD, path);
  if (error != 0) FAIL_WITH(error, -1);
  return real_lremovexattr(path, name);
}

int fremovexattr(int fd, const char* name) {
  int error;
  REAL(fremovexattr, FremoveXattrFn);
  error = FdChange("xattr", fd);
  if (error != 0) FAIL_WITH(error, -1);
  return real_fremovexattr(fd, name);
}

int chmod(const char* path, mode_t mode) {
  int error;
  REAL(chmod, ChmodFn);
  error = PathChange("chmod", AT_FDCWD, path);
  if (error != 0) FAIL_WITH(error, -1);
  return real_chmod(path, mode);
}

int fchmod(int fd, mode_t mode) {
  int error;
  REAL(fchmod, FchmodFn);
  error = FdChange("chmod", fd);
  if (error != 0) FAIL_WITH(error, -1);
  return real_fchmod(fd, mode);
}

int fchmodat(int dirFd, const char* path, mode_t mode, int flags) {
  int error;
  REAL(fchmodat, FchmodAtFn);
  error = PathChange("chmod", dirFd, path);
  if (error != 0) FAIL_WITH(error, -1);
  return real_fchmodat(dirFd, path, mode, flags);
}

/* ---- lookups that only fail when the second selector names them ---- */

typedef int (*StatFn)(const char*, struct stat*);
typedef int (*Stat64Fn)(const char*, struct stat64*);
typedef int (*FstatAtFn)(int, const char*, struct stat*, int);
typedef int (*FstatAt64Fn)(int, const char*, struct stat64*, int);
typedef int (*AccessFn)(const char*, int);
typedef int (*FaccessAtFn)(int, const char*, int, int);
typedef DIR* (*OpendirFn)(const char*);

static int LookupFault(const char* op, int dirFd, const char* path) {
  char full[kPathMax];
  LoadConfig();
  if (g_config.failPath[0] == '\0') return 0;
  PathAt(dirFd, path, full, sizeof full);
  return FailedLookup(op, full);
}

int stat(const char* path, struct stat* st) {
  int error;
  REAL(stat, StatFn);
  error = LookupFault("stat", AT_FDCWD, path);
  if (error != 0) FAIL_WITH(error, -1);
  return real_stat(path, st);
}

int stat64(const char* path, struct stat64* st) {
  int error;
  REAL(stat64, Stat64Fn);
  error = LookupFault("stat", AT_FDCWD, path);
  if (error != 0) FAIL_WITH(error, -1);
  return real_stat64(path, st);
}

int lstat(const char* path, struct stat* st) {
  int error;
  REAL(lstat, StatFn);
  error = LookupFault("stat", AT_FDCWD, path);
  if (error != 0) FAIL_WITH(error, -1);
  return real_lstat(path, st);
}

int lstat64(const char* path, struct stat64* st) {
  int error;
  REAL(lstat64, Stat64Fn);
  error = LookupFault("stat", AT_FDCWD, path);
  if (error != 0) FAIL_WITH(error, -1);
  return real_lstat64(path, st);
}

int fstatat(int dirFd, const char* path, struct stat* st, int flags) {
  int error;
  REAL(fstatat, FstatAtFn);
  error = LookupFault("stat", dirFd, path);
  if (error != 0) FAIL_WITH(error, -1);
  return real_fstatat(dirFd, path, st, flags);
}

int fstatat64(int dirFd, const char* path, struct stat64* st, int flags) {
  int error;
  REAL(fstatat64, FstatAt64Fn);
  error = LookupFault("stat", dirFd, path);
  if (error != 0) FAIL_WITH(error, -1);
  return real_fstatat64(dirFd, path, st, flags);
}

int access(const char* path, int mode) {
  int error;
  REAL(access, AccessFn);
  error = LookupFault("access", AT_FDCWD, path);
  if (error != 0) FAIL_WITH(error, -1);
  return real_access(path, mode);
}

int faccessat(int dirFd, const char* path, int mode, int flags) {
  int error;
  REAL(faccessat, FaccessAtFn);
  error = LookupFault("access", dirFd, path);
  if (error != 0) FAIL_WITH(error, -1);
  return real_faccessat(dirFd, path, mode, flags);
}

DIR* opendir(const char* path) {
  int error;
  REAL(opendir, OpendirFn);
  error = LookupFault("opendir", AT_FDCWD, path);
  if (error != 0) FAIL_WITH(error, NULL);
  return real_opendir(path);
}
