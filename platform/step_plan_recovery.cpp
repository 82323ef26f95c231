// Recovery: a plan left behind is completed from the last point that the
// disk shows exactly, after every file it relies on is checked; a plan that
// matches no point changes nothing.
#include <algorithm>
#include <string>
#include <vector>

#include "platform/console.h"
#include "platform/dos_error.h"
#include "platform/dos_file.h"
#include "platform/dos_names.h"
#include "platform/linux_path.h"
#include "platform/run_end.h"
#include "platform/step_plan.h"
#include "platform/step_plan_disk.h"
#include "platform/step_plan_internal.h"
#include "platform/step_plan_run.h"

using namespace plan_engine;

namespace {

// "前回中断された処理を完了しました。"
constexpr std::string_view kCompletedText =
    "\x91O\x89\xF1\x92\x86\x92" "f\x82\xB3\x82\xEA\x82\xBD\x8F\x88\x97\x9D\x82\xF0\x8A\xAE\x97\xB9\x82\xB5"
    "\x82\xDC\x82\xB5\x82\xBD\x81" "B";
// "前回中断された処理を完了できません。"
constexpr std::string_view kCannotCompleteText =
    "\x91O\x89\xF1\x92\x86\x92" "f\x82\xB3\x82\xEA\x82\xBD\x8F\x88\x97\x9D\x82\xF0\x8A\xAE\x97\xB9\x82\xC5"
    "\x82\xAB\x82\xDC\x82\xB9\x82\xF1\x81" "B";
// "（計画と内容が異なるファイル: " ... "）"
constexpr std::string_view kDifferingOpen =
    "\x81i\x8Cv\x89\xE6\x82\xC6\x93\xE0\x97" "e\x82\xAA\x88\xD9\x82\xC8\x82\xE9\x83t\x83@\x83" "C\x83\x8B: ";
constexpr std::string_view kDifferingClose = "\x81j";

// The disk now, as the matching sees it (DiskView).
PlanIdentity DiskIdentity(std::string_view dosName, bool withContent, void*) {
  return IdentityOnDisk(dosName, withContent);
}

bool DiskTorn(const PlanAction& write, void*) {
  bool present = false;
  std::vector<std::uint8_t> region = BytesAt(write.name, write.offset, write.bytes.size(), present);
  if (!present || !RegionIsOldOrNew(write, region)) return false;
  DosFile file;
  if (OpenFileForReading(file, write.name) != 0) return false;
  FileContent overlaid;
  if (int error = ContentOfFileWithRegion(file, write.offset, write.bytes, overlaid); error != 0) {
    EndRunWithReport(error, "read", write.name);
  }
  (void)CloseFile(file);
  return overlaid == write.after;
}

void SyncFileAt(std::string_view dosName) {
  DosFile file;
  MustOpenExisting(file, dosName);
  MustSync(file);
  MustClose(file);
}

// The directories of every name of the plan, for a recovery that cannot know
// which of them its cut left unsynced.
void NoteEveryDirectory(Execution& e) {
  for (const PlanAction& a : e.plan->actions) {
    for (const std::string* name : {&a.name, &a.target}) {
      if (name->empty()) continue;
      ResolvedName resolved = ResolveForCreate(*name, {});
      if (resolved.error != 0) {
        if (!IsAbsence(resolved.error)) EndRunWithReport(resolved.error, "flush", *name);
        continue;
      }
      NoteDirty(e, LinuxDirectoryOf(resolved.path), *name);
    }
  }
}

// The bytes of a whole file that opens for reading; false when it is gone.
bool ReadWhole(std::string_view dosName, std::vector<std::uint8_t>& bytes) {
  DosFile file;
  int error = OpenFileForReading(file, dosName);
  if (IsAbsence(error)) return false;
  if (error != 0) EndRunWithReport(error, "open", dosName);
  std::int64_t size = MustSize(file);
  bytes.assign(static_cast<std::size_t>(size), 0);
  std::size_t got = 0;
  if (int read = ReadBytesAt(file, 0, bytes.data(), bytes.size(), got); read != 0) {
    EndRunWithReport(read, "read", dosName);
  }
  bytes.resize(got);
  (void)CloseFile(file);
  return true;
}

}  // namespace

Recovery CompletePlan(const StepPlan& plan) {
  Recovery refused{Recovery::kCannotComplete, {}};
  if (plan.oldFormat) return refused;
  PlanMatch match = MatchPlanProgress(plan, {DiskIdentity, DiskTorn, nullptr});
  if (match.done < 0) {
    refused.differing = match.differing;
    return refused;
  }
  std::vector<PlanPrimitive> primitives = FlattenPlan(plan);
  auto done = static_cast<std::size_t>(match.done);
  // Everything is checked before anything changes. A copy's temporary goes
  // only when nothing is lost by it: the copy stands whole where the plan
  // puts it, or the temporary is a piece of the source, which is intact.
  std::vector<std::string> temporaries;
  std::vector<std::size_t> regionWrites;
  for (std::size_t i = 0; i < primitives.size(); ++i) {
    const PlanAction& a = plan.actions[primitives[i].action];
    if (primitives[i].kind == PlanPrimitive::kCopy) {
      bool present = false;
      std::uint64_t inode = 0;
      if (int error = IdentifyFile(a.temp, present, inode); error != 0) EndRunWithReport(error, "open", a.temp);
      if (!present) continue;
      if (i >= done) {
        std::vector<std::uint8_t> temp;
        std::vector<std::uint8_t> source;
        bool piece = ReadWhole(a.temp, temp) && ReadWhole(a.name, source) && temp.size() <= source.size() &&
                     std::equal(temp.begin(), temp.end(), source.begin()) &&
                     (!a.nameBefore.content.Known() || ContentOfBytes(source) == a.nameBefore.content);
        if (!piece) {
          refused.differing = a.temp;
          return refused;
        }
      }
      temporaries.push_back(a.temp);
    } else if (primitives[i].kind == PlanPrimitive::kWrite && !a.after.Known()) {
      std::string differing;
      if (!ContentsHold(a, differing)) {
        refused.differing = differing;
        return refused;
      }
      if (i < done) regionWrites.push_back(primitives[i].action);
    }
  }
  StepPlan running = plan;
  StepHooks none;
  Execution e;
  e.plan = &running;
  e.hooks = &none;
  e.recovering = true;
  e.recorded = true;
  e.checked = true;
  e.undoable = false;
  e.primitives = std::move(primitives);
  e.next = done;
  e.pathsHold = false;
  // Every directory the step may have changed before its cut is synced at the end.
  NoteEveryDirectory(e);
  if (match.linkLeft) {
    const PlanPrimitive& renamed = e.primitives[done - 1];
    MustRemove(renamed.from);
  }
  for (const std::string& temp : temporaries) MustRemove(temp);
  // The writes before the point: a region is written again (it holds the old
  // bytes, the new ones or a mix); a whole file tracked is what the write
  // left, and is synced when it is still under its name (once renamed, the
  // write was synced before the rename).
  for (std::size_t i = 0; i < done; ++i) {
    const PlanPrimitive& p = e.primitives[i];
    if (p.kind != PlanPrimitive::kWrite) continue;
    const PlanAction& a = running.actions[p.action];
    if (!a.after.Known()) {
      (void)DoWrite(a);  // a region's write makes no file
    } else if (IdentityOnDisk(a.name, false).kind != PlanIdentity::kAbsent) {
      // Still under its name: the write may not have been synced before the cut.
      SyncFileAt(a.name);
    }
  }
  StepResult result = RunPrimitives(e);
  if (result.kind != StepResult::kDone) {
    refused.differing = result.differing;
    return refused;
  }
  Finish(e);
  return {Recovery::kCompleted, {}};
}

void ShowRecovery(const Recovery& recovery, std::string_view planDosName) {
  std::string line(recovery.kind == Recovery::kCompleted ? kCompletedText : kCannotCompleteText);
  line += " (";
  line += planDosName;
  line += ')';
  WriteLine(line);
  if (recovery.kind == Recovery::kCannotComplete && !recovery.differing.empty()) {
    WriteLine(std::string(kDifferingOpen) + recovery.differing + std::string(kDifferingClose));
  }
}
