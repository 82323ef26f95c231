// The plan of a step that changes more than one file. Before its first change
// the step records every action it will take in a plan file beside the file
// list or the user ID file, written and synced with its directory; when the
// step is complete the plan goes. A step cut short by what cannot be held
// (SIGKILL, a power cut, a call that fails where no check could see it) leaves
// its plan behind, and the next run that reaches the same board or user file
// completes it before anything else.
//
// Recovery knows how far a step got from the files themselves: the plan holds
// the inode of every file it removes, renames or exchanges, so each point of
// the step stands for one arrangement of names and inodes on disk. The run
// finds the last point that matches the disk, redoes the writes up to it
// (writes are idempotent) and carries out the rest. When no point matches
// (someone has changed the files since), nothing is done and the plan stays.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/text_map.h"

// What a name stands for at one point of a step.
struct PlanIdentity {
  enum Kind : std::uint8_t {
    kAbsent,  // no entry of that name
    kFile,    // the file with this inode
    kNew,     // a file the step itself made; any file matches
  } kind = kAbsent;
  std::uint64_t inode = 0;
  bool operator==(const PlanIdentity&) const = default;
};

struct PlanAction {
  enum Op : std::uint8_t {
    kRemove,    // name
    kRename,    // name -> target (never replacing)
    kExchange,  // name <-> target; where the file system cannot exchange two
                // names at once: name -> temp, target -> name, temp -> target
    kCopy,      // name copied to target, through temp (made, synced, renamed)
    kWrite,     // bytes written at offset into name, then synced
  } op = kRemove;
  std::string name;
  std::string target;
  std::string temp;
  PlanIdentity nameBefore;    // kRemove, kRename, kExchange
  PlanIdentity targetBefore;  // kExchange
  std::int64_t offset = 0;    // kWrite
  std::vector<std::uint8_t> bytes;
  // Where a removal, rename or exchange finds its names on disk, when the step
  // looked them up as it drew the plan: the Linux path of the name, and of the
  // target as the rename spells it (kRename) or as it is (kExchange). Empty
  // when not known; a plan read back from its file looks its names up again.
  std::string namePath;
  std::string targetPath;
};

struct StepPlan {
  std::string file;          // the plan's own DOS name, e.g. files01.pln
  std::string step;          // what the step is, e.g. "tidy"
  std::vector<long> boards;  // filemaint: the boards the step changes
  std::vector<PlanAction> actions;
};

// A plan being drawn up: the actions so far and what each name they touch
// will stand for once they are done.
struct PlanDraft {
  StepPlan plan;
  struct Name {
    PlanIdentity identity;
    // Its Linux path at that point: the file's when there is one, otherwise the
    // name as built in its directory (empty when that is not known).
    std::string path;
  };
  TextMap<Name> names;  // by the upper-cased DOS name
};

PlanDraft StartPlan(std::string_view planFile, std::string_view step, std::vector<long> boards = {});
// Tells the draft what a name stands for on disk now, as the step has just
// looked it up (`path` as PlanDraft::Name holds it), so that the actions drawn
// on it need not look it up again. A name the draft knows keeps what it knows.
void KnowDiskName(PlanDraft& draft, std::string_view dosName, PlanIdentity identity, std::string path);
// Each adds one action; the name acted on must be there (and a rename's or a
// copy's target must not), as the draft says it will be at that point.
void PlanRemove(PlanDraft& draft, std::string_view dosName);
void PlanRename(PlanDraft& draft, std::string_view fromDosName, std::string_view toDosName);
void PlanExchange(PlanDraft& draft, std::string_view firstDosName, std::string_view secondDosName,
                  std::string_view tempDosName);
void PlanCopy(PlanDraft& draft, std::string_view fromDosName, std::string_view toDosName,
              std::string_view tempDosName);
void PlanWrite(PlanDraft& draft, std::string_view dosName, std::int64_t offset,
               std::vector<std::uint8_t> bytes);

// The plan file's bytes, and the plan they hold; false for bytes that are not
// a whole plan (a plan cut short while it was written: its step never began).
std::string EncodePlan(const StepPlan& plan);
bool DecodePlan(std::string_view bytes, StepPlan& plan);

// Writes the plan file and syncs it and its directory. `relatedDosName` is the
// file the plan belongs to, whose spelling it takes. Ends the run through the
// I/O error report when it cannot be written; nothing has changed then.
void RecordPlan(const StepPlan& plan, std::string_view relatedDosName);

// The plan's actions as single steps on names: an exchange is three renames
// (done by one call where the file system can).
struct PlanPrimitive {
  enum Kind : std::uint8_t { kRemove, kRename, kCopy, kWrite } kind = kRemove;
  std::size_t action = 0;  // the action it belongs to
  int exchangePart = -1;   // 0, 1, 2 for the renames of an exchange
  std::string from;        // remove, write: the name; rename, copy: the source
  std::string to;
};
std::vector<PlanPrimitive> FlattenPlan(const StepPlan& plan);

// A recorded plan being carried out, action by action.
struct PlanExecution {
  const StepPlan* plan = nullptr;
  std::vector<PlanPrimitive> primitives;
  std::size_t next = 0;              // the next primitive to do
  bool onlyCopiesSoFar = true;       // nothing but copies done yet
  // The paths the plan holds are used until an exchange had to be made of
  // three renames, which may spell the names anew.
  bool pathsHold = true;
  std::vector<std::string> copies;   // the copies made
  // The names whose directories changed since the last sync, with the Linux
  // directory when the plan knew it (empty: looked up by the name).
  struct Changed {
    std::string name;
    std::string directory;
  };
  std::vector<Changed> changed;
};
PlanExecution StartExecution(const StepPlan& plan);

// Carries out the actions before `actionEnd` that are not done yet.
// kAbandoned: a copy could not be made (its source does not open, its
// destination cannot be created, the disk is full) while nothing but copies
// had been done; the copies made are removed and nothing else has changed.
// Any other failure ends the run through the I/O error report, the plan left
// for recovery.
enum class PlanRun { kDone, kAbandoned };
PlanRun RunPlanActions(PlanExecution& execution, std::size_t actionEnd);
// All of them, then FinishPlan; or, given up, DiscardPlan.
PlanRun RunWholePlan(const StepPlan& plan);
// A whole step as one changing step: recorded (beside `relatedDosName`) and
// run when it changes more than one name, run at once when it is a single
// change, which cannot be cut in half.
PlanRun CarryOutStep(const StepPlan& plan, std::string_view relatedDosName);
// The step is complete: the directories of its names are synced and the plan
// file is removed (and its directory synced).
void FinishPlan(const StepPlan& plan);
// The same for a plan carried out by RunPlanActions: only the directories
// changed since the execution last synced them are synced again.
void FinishExecution(PlanExecution& execution);
// The plan file goes and nothing else: for a step given up before it changed anything.
void DiscardPlan(const StepPlan& plan);

// Reads a plan file left behind: false when there is none, or when it was
// never whole (cut short while it was written, so its step never began; it
// is removed).
bool ReadPlanFile(std::string_view planDosName, StepPlan& plan);
// Reads a plan file and changes nothing: kAbsent when there is none, kTorn
// when its bytes are no whole plan (`plan` then holds only its name), kWhole
// with `plan` filled. A file that cannot be read ends the run through the I/O
// error report.
enum class PlanFileState { kAbsent, kTorn, kWhole };
PlanFileState InspectPlanFile(std::string_view planDosName, StepPlan& plan);
// Completes a plan read back.
enum class Recovery {
  kCompleted,       // the step is complete now and the plan is gone
  kCannotComplete,  // the files match no point of the step; nothing was changed
};
Recovery CompletePlan(const StepPlan& plan);

// The line a program shows after it met a plan left behind, e.g.
// "前回中断された処理を完了しました。 (files01.pln)".
std::string RecoveryLine(Recovery outcome, std::string_view planDosName);

// The point of a plan that the disk shows: the number of primitive actions
// done (an exchange counts as three renames), or -1 when none matches. For
// the tests: the `disk` callback gives a name's identity as it is now.
using DiskIdentity = PlanIdentity (*)(std::string_view dosName, void* context);
long MatchPlanProgress(const StepPlan& plan, DiskIdentity disk, void* context);
