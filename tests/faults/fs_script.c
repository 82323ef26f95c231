/* Carries out a script of file-system calls, one per argument, in the current
 * directory, so that the fault shim's simulations can be tested on known
 * sequences. Each argument is an operation and its words:
 *
 *   create NAME            open(O_CREAT | O_EXCL), close
 *   append NAME TEXT       open an existing file, write TEXT at its end
 *   fill NAME COUNT CHAR   the same with COUNT bytes of CHAR
 *   put NAME OFFSET TEXT   pwrite TEXT at OFFSET
 *   replace NAME TEXT      open(O_CREAT | O_TRUNC), write TEXT
 *   truncate NAME SIZE     ftruncate
 *   sync NAME              fsync of a file
 *   datasync NAME          fdatasync of a file
 *   syncdir DIR            fsync of a directory
 *   rename FROM TO         rename (which replaces)
 *   noreplace FROM TO      renameat2 with RENAME_NOREPLACE
 *   exchange FROM TO       renameat2 with RENAME_EXCHANGE
 *   link FROM TO           link
 *   unlink NAME            unlink
 *   mkdir DIR              mkdir
 *   rmdir DIR              rmdir
 *   links NAME             writes "links NAME: N", N the file's link count
 *   look NAME HOW          opens NAME for reading and looks at the descriptor
 *                          with HOW: fstat, fstat64, or fstatat, fstatat64,
 *                          statx with an empty path and AT_EMPTY_PATH; or at
 *                          the name itself with HOW stat
 *   chmod NAME MODE        chmod to the octal MODE
 *   chown NAME             chown to the file's own owner and group (changing
 *   lchown NAME            nothing), by path, by path without following a
 *   fchown NAME            link, on an open descriptor, or below the current
 *   fchownat NAME          directory
 *
 * A call that fails writes "OP: ERRNO-NAME" (or the number) on standard
 * output and the script goes on; a malformed script ends with status 2. */
#define _GNU_SOURCE
#include <errno.h>
#include <fcntl.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

enum { kWordsMax = 4, kFillMax = 65536 };

static const char* ErrnoName(int error) {
  switch (error) {
    case EINVAL: return "EINVAL";
    case EPERM: return "EPERM";
    case EEXIST: return "EEXIST";
    case ENOENT: return "ENOENT";
    case EIO: return "EIO";
    case ENOTEMPTY: return "ENOTEMPTY";
    default: return NULL;
  }
}

static void Failed(const char* op) {
  const char* name = ErrnoName(errno);
  if (name != NULL) printf("%s: %s\n", op, name);
  else printf("%s: %d\n", op, errno);
}

static int OpenOrSay(const char* op, const char* path, int flags) {
  int fd = open(path, flags | O_CLOEXEC, 0644);
  if (fd < 0) Failed(op);
  return fd;
}

static void WriteAll(const char* op, int fd, const char* bytes, size_t size) {
  while (size > 0) {
    ssize_t n = write(fd, bytes, size);
    if (n <= 0) {
      Failed(op);
      return;
    }
    bytes += n;
    size -= (size_t)n;
  }
}

static void Sync(const char* op, const char* path, int flags, int data) {
  int fd = OpenOrSay(op, path, flags);
  if (fd < 0) return;
  if ((data ? fdatasync(fd) : fsync(fd)) != 0) Failed(op);
  close(fd);
}

/* The look of "look NAME HOW": 0, or -1 with errno set. */
static int Look(const char* name, const char* how) {
  struct stat st;
  struct stat64 st64;
  struct statx stx;
  int fd;
  int result;
  int saved;
  if (strcmp(how, "stat") == 0) return stat(name, &st);
  fd = open(name, O_RDONLY | O_CLOEXEC);
  if (fd < 0) return -1;
  if (strcmp(how, "fstat") == 0) result = fstat(fd, &st);
  else if (strcmp(how, "fstat64") == 0) result = fstat64(fd, &st64);
  else if (strcmp(how, "fstatat") == 0) result = fstatat(fd, "", &st, AT_EMPTY_PATH);
  else if (strcmp(how, "fstatat64") == 0) result = fstatat64(fd, "", &st64, AT_EMPTY_PATH);
  else if (strcmp(how, "statx") == 0) result = statx(fd, "", AT_EMPTY_PATH, STATX_SIZE, &stx);
  else {
    fprintf(stderr, "fs_script: unknown look %s\n", how);
    exit(2);
  }
  saved = errno;
  close(fd);
  errno = saved;
  return result;
}

static void Run(char** w, int n) {
  static char fill[kFillMax];
  const char* op = w[0];
  int fd;
#define NEED(count)                                       \
  if (n != (count)) {                                     \
    fprintf(stderr, "fs_script: %s takes %d words\n", op, (count) - 1); \
    exit(2);                                              \
  }
  if (strcmp(op, "create") == 0) {
    NEED(2);
    if ((fd = OpenOrSay(op, w[1], O_WRONLY | O_CREAT | O_EXCL)) >= 0) close(fd);
  } else if (strcmp(op, "append") == 0 || strcmp(op, "fill") == 0) {
    size_t size;
    const char* bytes = w[2];
    if (strcmp(op, "fill") == 0) {
      NEED(4);
      size = (size_t)atol(w[2]);
      if (size > sizeof fill) exit(2);
      memset(fill, w[3][0], size);
      bytes = fill;
    } else {
      NEED(3);
      size = strlen(w[2]);
    }
    if ((fd = OpenOrSay(op, w[1], O_WRONLY)) < 0) return;
    if (lseek(fd, 0, SEEK_END) < 0) Failed(op);
    else WriteAll(op, fd, bytes, size);
    close(fd);
  } else if (strcmp(op, "put") == 0) {
    NEED(4);
    if ((fd = OpenOrSay(op, w[1], O_WRONLY)) < 0) return;
    if (pwrite(fd, w[3], strlen(w[3]), (off_t)atol(w[2])) != (ssize_t)strlen(w[3])) Failed(op);
    close(fd);
  } else if (strcmp(op, "replace") == 0) {
    NEED(3);
    if ((fd = OpenOrSay(op, w[1], O_WRONLY | O_CREAT | O_TRUNC)) < 0) return;
    WriteAll(op, fd, w[2], strlen(w[2]));
    close(fd);
  } else if (strcmp(op, "truncate") == 0) {
    NEED(3);
    if ((fd = OpenOrSay(op, w[1], O_WRONLY)) < 0) return;
    if (ftruncate(fd, (off_t)atol(w[2])) != 0) Failed(op);
    close(fd);
  } else if (strcmp(op, "sync") == 0 || strcmp(op, "datasync") == 0) {
    NEED(2);
    Sync(op, w[1], O_RDONLY, strcmp(op, "datasync") == 0);
  } else if (strcmp(op, "syncdir") == 0) {
    NEED(2);
    Sync(op, w[1], O_RDONLY | O_DIRECTORY, 0);
  } else if (strcmp(op, "rename") == 0) {
    NEED(3);
    if (rename(w[1], w[2]) != 0) Failed(op);
  } else if (strcmp(op, "noreplace") == 0 || strcmp(op, "exchange") == 0) {
    NEED(3);
    if (renameat2(AT_FDCWD, w[1], AT_FDCWD, w[2], strcmp(op, "exchange") == 0 ? RENAME_EXCHANGE : RENAME_NOREPLACE) !=
        0) {
      Failed(op);
    }
  } else if (strcmp(op, "link") == 0) {
    NEED(3);
    if (link(w[1], w[2]) != 0) Failed(op);
  } else if (strcmp(op, "unlink") == 0) {
    NEED(2);
    if (unlink(w[1]) != 0) Failed(op);
  } else if (strcmp(op, "mkdir") == 0) {
    NEED(2);
    if (mkdir(w[1], 0755) != 0) Failed(op);
  } else if (strcmp(op, "rmdir") == 0) {
    NEED(2);
    if (rmdir(w[1]) != 0) Failed(op);
  } else if (strcmp(op, "chmod") == 0) {
    NEED(3);
    if (chmod(w[1], (mode_t)strtol(w[2], NULL, 8)) != 0) Failed(op);
  } else if (strcmp(op, "chown") == 0 || strcmp(op, "lchown") == 0 || strcmp(op, "fchown") == 0 ||
             strcmp(op, "fchownat") == 0) {
    struct stat st;
    int rc;
    NEED(2);
    if (lstat(w[1], &st) != 0) {
      Failed(op);
      return;
    }
    if (strcmp(op, "chown") == 0) {
      rc = chown(w[1], st.st_uid, st.st_gid);
    } else if (strcmp(op, "lchown") == 0) {
      rc = lchown(w[1], st.st_uid, st.st_gid);
    } else if (strcmp(op, "fchownat") == 0) {
      rc = fchownat(AT_FDCWD, w[1], st.st_uid, st.st_gid, 0);
    } else {
      if ((fd = OpenOrSay(op, w[1], O_RDONLY)) < 0) return;
      rc = fchown(fd, st.st_uid, st.st_gid);
      close(fd);
    }
    if (rc != 0) Failed(op);
  } else if (strcmp(op, "links") == 0) {
    struct stat st;
    NEED(2);
    if (lstat(w[1], &st) != 0) Failed(op);
    else printf("links %s: %lu\n", w[1], (unsigned long)st.st_nlink);
  } else if (strcmp(op, "look") == 0) {
    NEED(3);
    if (Look(w[1], w[2]) != 0) Failed(op);
  } else {
    fprintf(stderr, "fs_script: unknown operation %s\n", op);
    exit(2);
  }
#undef NEED
}

int main(int argc, char** argv) {
  int i;
  setvbuf(stdout, NULL, _IONBF, 0);
  for (i = 1; i < argc; ++i) {
    char* words[kWordsMax];
    int n = 0;
    char* save = NULL;
    char* word = strtok_r(argv[i], " ", &save);
    while (word != NULL && n < kWordsMax) {
      words[n++] = word;
      word = strtok_r(NULL, " ", &save);
    }
    if (n == 0 || word != NULL) {
      fprintf(stderr, "fs_script: bad operation \"%s\"\n", argv[i]);
      return 2;
    }
    Run(words, n);
  }
  return 0;
}
