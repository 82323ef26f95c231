// Carrying a plan out: the state of a run of the plan's single changes, shared
// by the run (step_plan_run.cpp), its checks before the changes
// (step_plan_checks.cpp) and recovery (step_plan_recovery.cpp).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/content_hash.h"
#include "platform/step_plan.h"
#include "platform/step_plan_internal.h"

namespace plan_engine {

// A directory that a change reached, with the name it was reached by (for a report).
struct DirtyDirectory {
  std::string directory;
  std::string name;
};

// A plan being carried out: by a step (RunStep) or by recovery (CompletePlan).
struct Execution {
  StepPlan* plan = nullptr;
  const StepHooks* hooks = nullptr;
  bool recovering = false;
  std::vector<PlanPrimitive> primitives;
  std::size_t next = 0;        // the next primitive to do
  bool recorded = false;       // the plan file is on disk
  bool checked = false;        // the checks before the first change were made
  // Only copies and renames that may be given up were done so far: the step
  // can still give up and take them back.
  bool undoable = true;
  // The paths the plan holds are used until an exchange had to be made of
  // three renames, which may spell the names anew.
  bool pathsHold = true;
  struct Made {
    std::string name;
    std::uint64_t inode = 0;
    FileContent content;
  };
  std::vector<Made> copies;            // the copies made
  std::vector<std::size_t> renames;    // the renames that may be given up, done
  std::vector<DirtyDirectory> dirty;   // changed since their last sync, in order
  int amendments = 0;                  // the plan amended by the step's own checks so far
  // The file the first action writes was made before the plan was put in
  // place, so that the plan's directory sync made it durable too (its inode).
  bool firstFileMade = false;
  std::uint64_t firstFileInode = 0;
};

// Runs the primitives from `next` to the end of the plan.
StepResult RunPrimitives(Execution& e);
// Syncs the directories still changed and removes the plan file.
void Finish(Execution& e);

// Notes a directory that a change reached, to be synced before a change that
// depends on it; syncs every one noted.
void NoteDirty(Execution& e, const std::string& directory, std::string_view name);
void SyncAllDirty(Execution& e);

// Writes the action's bytes; true when it made the file's name. `madeInode`
// is the file the run made for it already (empty, before the plan), which is
// written into while it is still that file: made again, its name would not
// be durable.
bool DoWrite(const PlanAction& a, std::uint64_t madeInode = 0);

// The outcome of the checks due before a primitive.
enum class Checked { kHolds, kAmended, kRefused };
// The checks due before the primitive: those before the step's first change
// that cannot be taken back, and the write's or exchange's own right before it.
Checked CheckBefore(Execution& e, const PlanPrimitive& p, std::size_t& refusedAction, std::string& differing);
// Whether the files an action relies on hold what the plan says; the name of
// the first that does not.
bool ContentsHold(const PlanAction& a, std::string& differing);

}  // namespace plan_engine
