/* The fault shim's power-loss simulation: what a run changed and has not yet
 * made durable, undone at the cut. fault_shim.c calls these around the real
 * calls when MIRUN_FAULT_ACTION is "power" or "power-torn"; see its header
 * comment for the rules. */
#pragma once

#include <sys/types.h>

#define SHIM_HIDDEN __attribute__((visibility("hidden")))

/* Writes "mirun_fault_shim: <what><value>" on standard error and aborts. */
SHIM_HIDDEN void ShimRefuse(const char* what, const char* value);

/* Starts the simulation with the journal directory; torn: keep the unsynced
 * data of each file up to a 512-byte boundary instead of none of it. */
SHIM_HIDDEN void PowerStart(const char* journal, int torn);
/* Whether the simulation runs in this process. */
SHIM_HIDDEN int PowerOn(void);

/* The change table's length, taken before a call: a call that fails drops
 * what its hooks recorded since then. */
SHIM_HIDDEN long PowerMark(void);
SHIM_HIDDEN void PowerSettle(long mark, int succeeded);

/* Before a write or truncation through a descriptor of a regular file. */
SHIM_HIDDEN void PowerBeforeData(int fd);
/* Before truncate(path). */
SHIM_HIDDEN void PowerBeforeTruncate(int dirFd, const char* path);

/* An open: before it, whether it creates the name or truncates the file;
 * after it, with the descriptor it gave (or -1). */
struct PowerOpen {
  int tracked;
  int creates;
  int dir;
  char name[256];
};
SHIM_HIDDEN void PowerBeforeOpen(struct PowerOpen* open, int dirFd, const char* path, int flags);
SHIM_HIDDEN void PowerAfterOpen(const struct PowerOpen* open, int fd, int flags);

/* Entry changes, recorded before the call (PowerSettle drops them when it fails). */
SHIM_HIDDEN void PowerBeforeRename(int fromDir, const char* from, int toDir, const char* to, unsigned int flags);
SHIM_HIDDEN void PowerBeforeCreateName(int dirFd, const char* path, int isDirectory);
SHIM_HIDDEN void PowerBeforeRemove(int dirFd, const char* path, int isDirectory);

/* After a successful fsync or fdatasync. */
SHIM_HIDDEN void PowerAfterSync(int fd);

/* The power loss itself: undoes what is not durable; the caller then kills. */
SHIM_HIDDEN void PowerLoss(void);
