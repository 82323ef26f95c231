// The plan of a step that changes more than one file, and the one engine that
// carries out every changing step. Before its first change the step records
// every action it will take in a plan file beside the file list or the user
// ID file (written under a temporary name, synced, renamed into place and its
// directory synced); when the step is complete the plan goes. A step cut short
// by what cannot be held (SIGKILL, a power cut, a call that fails where no
// check could see it) leaves its plan behind, and the next run that reaches
// the same board or user file completes it before anything else, or refuses.
//
// Recovery trusts no name alone. The plan holds the inode of every file it
// removes, renames or exchanges, and the size and XXH3-64 hash of every file
// whose content it writes or relies on (the lists, IDS.BBS, each copy's
// source, each file written), so each point of the step stands for one
// arrangement of names, inodes and contents. The next run takes the last
// point that the disk shows exactly and carries out the rest; when no point
// matches (the host or the sysop changed the files since), it changes
// nothing, keeps the plan and names the file that differs.
//
// The engine's files: step_plan_draft.cpp draws a plan, step_plan_file.cpp
// writes and reads the plan file, step_plan_points.cpp tells a plan's points
// and which of them the disk shows, step_plan_run.cpp and step_plan_checks.cpp
// carry a plan out, step_plan_recovery.cpp completes a plan left behind.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/content_hash.h"
#include "platform/dos_file.h"
#include "platform/text_map.h"

// What a name stands for at one point of a step.
struct PlanIdentity {
  enum Kind : std::uint8_t {
    kAbsent,  // no entry of that name
    kFile,    // the file with this inode
    kNew,     // a file the step made (a copy): any inode
  } kind = kAbsent;
  std::uint64_t inode = 0;
  // What the file holds, when the plan tracks it (not known: any content).
  FileContent content;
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
    kUpdate,    // name changed in place by the step itself (a hook), then synced
  } op = kRemove;
  std::string name;
  std::string target;
  std::string temp;
  // kRemove, kRename, kExchange, kWrite: the file at `name` before the action;
  // kCopy: the source, whose content the copy must equal.
  PlanIdentity nameBefore;
  PlanIdentity targetBefore;  // kExchange
  std::int64_t offset = 0;    // kWrite
  std::vector<std::uint8_t> bytes;     // kWrite: the bytes written
  std::vector<std::uint8_t> oldBytes;  // kWrite: the bytes they replace (those within the file)
  // kWrite: the whole file's content after the write, when the plan tracks
  // the whole file (nameBefore.content is then its content before). Not
  // known: only the region is tracked, and other records may change meanwhile.
  FileContent after;
  // A rename that may fail because its target was taken meanwhile: the step
  // then gives up, its earlier renames of the kind put back.
  bool mayGiveUp = false;
  // Where a removal or rename finds its names on disk, when the step looked
  // them up as it drew the plan (empty when not known; a plan read back from
  // its file looks its names up again).
  std::string namePath;
  std::string targetPath;
};

struct StepPlan {
  std::string file;          // the plan's own DOS name, e.g. files01.pln
  std::string step;          // what the step is, e.g. "tidy"
  std::vector<long> boards;  // filemaint: the boards the step changes
  std::vector<PlanAction> actions;
  bool oldFormat = false;    // read back from a plan of an older format: never completed
};

// A plan being drawn up: the actions so far and what each name they touch
// will stand for once they are done. It is the step's one model of the disk
// while it draws: what the step looked at (LookAtName) is kept with the name,
// and each action drawn changes the names it touches.
struct PlanDraft {
  StepPlan plan;
  struct Name {
    PlanIdentity identity;
    // Its Linux path at that point: the file's when there is one, otherwise the
    // name as built in its directory (empty when that is not known).
    std::string path;
    // What the step's own look (ProbeName) found of the file the name stands
    // for: kNotLooked while the draft knows the name from its own lookup only
    // (or not at all), kLooked when it was looked at without the open tested,
    // kSettled when the open was tested or an action drawn changed the name
    // (the draft then answers for it). A renamed or exchanged file keeps what
    // was found of it (nothing, where the step did not look at it); a file the
    // step makes is a plain file that opens.
    enum Look : std::uint8_t { kNotLooked, kLooked, kSettled } look = kNotLooked;
    struct Found {
      bool isFile = false;
      bool isDirectory = false;
      bool openable = false;
      bool refusesChange = false;
    } found;
  };
  TextMap<Name> names;  // by the upper-cased DOS name
  // By Linux directory: the code a removal or rename there would be refused
  // with (DirectoryChangeError), asked once a directory.
  TextMap<int> directoryErrors;
};

PlanDraft StartPlan(std::string_view planFile, std::string_view step, std::vector<long> boards = {});
// What a name stands for at this point of the draft, as the step's own look
// at the disk (ProbeName) tells it: a name the draft has not looked at is
// looked at once (whether it opens, only when `testOpen` asks), and the draft
// keeps what it learnt, so that the actions drawn on the name need no lookup.
NameProbe LookAtName(PlanDraft& draft, std::string_view dosName, bool testOpen);
// The code a removal or rename in the directory of a name looked at would be
// refused with, or 0.
int DirectoryErrorOf(PlanDraft& draft, const NameProbe& found);
// Each adds one action; the name acted on must be there (and a rename's or a
// copy's target must not), as the draft says it will be at that point.
void PlanRemove(PlanDraft& draft, std::string_view dosName);
void PlanRename(PlanDraft& draft, std::string_view fromDosName, std::string_view toDosName, bool mayGiveUp = false);
// The two files' contents as the step read and wrote them.
void PlanExchange(PlanDraft& draft, std::string_view firstDosName, const FileContent& firstContent,
                  std::string_view secondDosName, const FileContent& secondContent, std::string_view tempDosName);
// The name a copy is made under before it is whole: the target's name with
// the extension ".$CP".
std::string CopyTempName(const std::string& dosName);
// The source's content is taken now.
void PlanCopy(PlanDraft& draft, std::string_view fromDosName, std::string_view toDosName,
              std::string_view tempDosName);
// A write of which only the region is tracked: it replaces `oldBytes`.
void PlanWrite(PlanDraft& draft, std::string_view dosName, std::int64_t offset, std::vector<std::uint8_t> bytes,
               std::vector<std::uint8_t> oldBytes);
// A write into a file whose whole content is tracked: `fileBytes` are the
// file's bytes as the step read them. A file that is not there yet is made by
// the write, spelled like `relatedDosName`.
void PlanWriteInto(PlanDraft& draft, std::string_view dosName, std::span<const std::uint8_t> fileBytes,
                   std::int64_t offset, std::vector<std::uint8_t> bytes, std::string_view relatedDosName = {});
// A file the step changes in place itself (StepHooks::update), with no plan.
void PlanUpdate(PlanDraft& draft, std::string_view dosName);

// ---------------------------------------------------------------------------
// Running a step.

// What a step's own check finds right before a write or an exchange, and
// before the step's first change.
enum class StepCheck {
  kHolds,    // go on (the engine then checks the contents the plan expects)
  kAmended,  // the hook changed the plan (actions added): it is recorded anew
  kChanged,  // the file is not what the step read: the step does not go on
};

// The hooks a step may give. Each is optional; `context` is passed back.
struct StepHooks {
  void* context = nullptr;
  // Right before a write or an exchange (`action`), and before the step's
  // first change for each of them: the step's own look at the file.
  StepCheck (*check)(void* context, StepPlan& plan, std::size_t action) = nullptr;
  // After an action was carried out (the tidy's console lines).
  void (*done)(void* context, std::size_t action) = nullptr;
  // Carries out a kUpdate action.
  void (*update)(void* context, std::size_t action) = nullptr;
  // A step that its own look stops once it has begun makes its renames back
  // and drops its plan, rather than leave the plan for the next run.
  bool rollBack = false;
};

struct StepResult {
  enum Kind {
    kDone,     // every action carried out, the plan gone
    kGivenUp,  // nothing changed (the copies and renames given up were taken
               // back): a copy could not be made, a rename that may be given
               // up found its target taken, or a file was not what the step read
    kStopped,  // a file was not what the step read after the step had changed
               // others: every file whole, the plan left for the sysop
    kRolledBack,  // the same, with StepHooks::rollBack: the renames made back,
                  // the plan gone; what was removed stays removed
  } kind = kDone;
  std::size_t action = 0;  // kGivenUp, kStopped, kRolledBack: the action that could not be done
  std::string differing;   // the file that was not what the step read ("" for a copy that failed)
};

// Carries out the step as one changing step (the ending signals held): its
// plan recorded (beside `relatedDosName`, whose spelling it takes) when it
// changes more than one name, and run. Any failure not named above ends the
// run through the I/O error report, the plan left for recovery.
StepResult RunStep(StepPlan& plan, std::string_view relatedDosName, const StepHooks& hooks = {});

// ---------------------------------------------------------------------------
// Plans left behind.

// Reads a plan file left behind: false when there is none, or when it was
// never whole (cut short while it was written, so its step never began; it
// is removed).
bool ReadPlanFile(std::string_view planDosName, StepPlan& plan);
// Reads a plan file and changes nothing: kAbsent when there is none, kTorn
// when its bytes are no whole plan (`plan` then holds only its name), kWhole
// with `plan` filled (a plan of an older format included). A file that cannot
// be read ends the run through the I/O error report.
enum class PlanFileState { kAbsent, kTorn, kWhole };
PlanFileState InspectPlanFile(std::string_view planDosName, StepPlan& plan);

struct Recovery {
  enum Kind {
    kCompleted,       // the step is complete now and the plan is gone
    kCannotComplete,  // the files match no point of the step; nothing was changed
  } kind = kCompleted;
  std::string differing;  // kCannotComplete: the file that differs from what the plan expected
};
// Completes a plan read back.
Recovery CompletePlan(const StepPlan& plan);

// Writes what a program shows after it met a plan left behind: one line,
// "前回中断された処理を完了しました。 (files01.pln)", or for a plan it cannot
// complete "前回中断された処理を完了できません。 (files01.pln)" and the line
// "（計画と内容が異なるファイル: files01.bbs）" naming the file that differs.
void ShowRecovery(const Recovery& recovery, std::string_view planDosName);

// The line of a step that did not go on because another program changed a
// file it had read: "他のプログラムが変更したため中止しました。 (files01.bbs)".
void ShowChangedMeanwhile(std::string_view dosName);
