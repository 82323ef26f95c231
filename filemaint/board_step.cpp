#include "filemaint/board_step.h"

#include <algorithm>

#include "filemaint/file_list.h"
#include "filemaint/messages.h"
#include "filemaint/state.h"
#include "hostcfg/host_config.h"
#include "platform/console.h"
#include "platform/dos_error.h"
#include "platform/dos_file.h"
#include "platform/dos_names.h"
#include "platform/host_lock.h"
#include "platform/run_end.h"
#include "platform/step_plan.h"

namespace {

// The directory that stands for the board, with its identity.
struct LockPlace {
  std::string directory;
  dev_t device = 0;
  ino_t inode = 0;
};
LockPlace LockPlaceOf(long board) {
  LockPlace place{BoardDirectoryText(board)};
  int error = IdentifyDirectory(place.directory, place.device, place.inode);
  if (IsAbsence(error)) {
    // A board whose directory is missing still has its list in the current one.
    place.directory.clear();
    error = IdentifyDirectory(place.directory, place.device, place.inode);
  }
  if (error != 0) EndRunWithReport(error, "lock", place.directory);
  return place;
}

// Locks the directory that stands for the board. Boards that share a
// directory share its lock.
enum class BoardLock { kAlreadyHeld, kTaken, kBusy };
BoardLock LockBoard(long board) {
  LockPlace place = LockPlaceOf(board);
  for (const DirectoryLock& held : g_maint.BoardLocks) {
    if (held.Covers(place.device, place.inode)) return BoardLock::kAlreadyHeld;
  }
  DirectoryLock lock;
  int result = LockDirectory(lock, place.directory, LockMode::kExclusive);
  if (result == kLockBusy) return BoardLock::kBusy;
  if (result != 0) EndRunWithReport(result, "lock", place.directory);
  g_maint.BoardLocks.push_back(std::move(lock));
  return BoardLock::kTaken;
}

bool Involves(const StepPlan& plan, long board) {
  return std::find(plan.boards.begin(), plan.boards.end(), board) != plan.boards.end();
}

}  // namespace

std::string PlanFileName(long board) { return ListFileName(board, ".pln"); }

std::string BoardLockDirectory(long board) { return LockPlaceOf(board).directory; }

bool TakeBoard(long board) {
  if (LockBoard(board) == BoardLock::kBusy) {
    WriteLine(kBoardBusy);
    return false;
  }
  // A plan left behind for this board, by a step of it or by a move that had
  // it as its other board. Another board's plan is read only under that
  // board's lock: a plan its own program is writing is no plan left behind.
  for (long first = 1; first <= g_host.FileBoardCount; ++first) {
    int lookup = ResolveExisting(PlanFileName(first)).error;
    if (IsAbsence(lookup)) continue;
    if (lookup != 0) EndRunWithReport(lookup, "open", PlanFileName(first));
    BoardLock lock = first == board ? BoardLock::kAlreadyHeld : LockBoard(first);
    StepPlan plan;
    if (lock == BoardLock::kBusy) {
      // Read, never removed, under another program's lock. A step running
      // there that changes this board would hold this board's lock too, so a
      // whole plan naming this board is one left behind: not to go over.
      if (InspectPlanFile(PlanFileName(first), plan) == PlanFileState::kWhole && Involves(plan, board)) {
        WriteLine(kBoardBusy);
        return false;
      }
      continue;
    }
    bool found = ReadPlanFile(PlanFileName(first), plan);
    if (!found || !Involves(plan, board)) {
      if (lock == BoardLock::kTaken) g_maint.BoardLocks.pop_back();
      continue;
    }
    for (long other : plan.boards) {
      if (LockBoard(other) == BoardLock::kBusy) {
        WriteLine(kBoardBusy);
        return false;
      }
    }
    ShowRecovery(CompletePlan(plan), plan.file);
    return false;
  }
  return true;
}

BoardsTaken::~BoardsTaken() { g_maint.BoardLocks.clear(); }
