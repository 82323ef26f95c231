// Menu item 1: deletes the chosen entries and their stored files, drops every
// deleted entry from the list, renumbers the stored files of the entries that
// remain and replaces the list, keeping the previous one as files<nn>.bak.
//
// The walk is planned before anything changes: every removal and rename is
// checked against the disk (as it will be at that moment of the walk), so that
// a file in the way ends the run through the I/O error report before any
// stored file or list has changed. The new list is written and synced, then
// the whole walk, the list exchange included, is recorded as the step's plan,
// so that a walk cut short is completed by the next run that takes the board.
// The list exchange swaps files<nn>.bbs and files<nn>.$$$ in one call where
// the file system can, so that the board is never without its list.
#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "filemaint/board_step.h"
#include "filemaint/file_list.h"
#include "filemaint/messages.h"
#include "filemaint/operations.h"
#include "filemaint/selection.h"
#include "filemaint/state.h"
#include "hostcfg/text_helpers.h"
#include "platform/changing_step.h"
#include "platform/console.h"
#include "platform/dos_error.h"
#include "platform/dos_file.h"
#include "platform/dos_names.h"
#include "platform/run_end.h"
#include "platform/sjis.h"
#include "platform/step_plan.h"
#include "platform/text_map.h"

namespace {

// " … deleted."
constexpr const char* kDeleted = " \x81" "c deleted.";
// " ファイルの実態がありません。" (a kept entry without its data file)
constexpr const char* kKeptWithoutData =
    " \x83t\x83@\x83" "C\x83\x8B\x82\xCC\x8E\xC0\x91\xD4\x82\xAA\x82\xA0\x82\xE8\x82\xDC\x82\xB9\x82\xF1\x81" "B";

// The disk as the walk changes it: what each name looked up stands for, with
// the names removed or renamed so far overriding what the disk holds now, and
// whether a removal or rename would be refused in each directory.
struct PlannedDisk {
  struct Known {
    NameProbe state;
    bool openTested = false;  // the state says whether it opens
  };
  TextMap<Known> names;            // keyed by the upper-cased name
  TextMap<int> directoryErrors;    // by Linux directory
};

// The walk's record of a name, made when it is first asked for.
PlannedDisk::Known& KnownName(PlannedDisk& disk, const std::string& name) {
  UpperText key(name);
  auto found = disk.names.find(key.View());
  if (found == disk.names.end()) found = disk.names.emplace(std::string(key.View()), PlannedDisk::Known{}).first;
  return found->second;
}

// What the name stands for at this point of the walk. A name the walk has not
// touched is looked up once (whether it opens only when `testOpen` asks), and
// the plan's draft learns it too, so that drawing its action needs no lookup.
NameProbe Probe(PlannedDisk& disk, PlanDraft& draft, const std::string& name, bool testOpen) {
  UpperText key(name);
  auto found = disk.names.find(key.View());
  if (found != disk.names.end() && (found->second.openTested || !testOpen)) return found->second.state;
  NameProbe state = ProbeName(name, testOpen);
  KnowDiskName(draft, name, state.identified ? PlanIdentity{PlanIdentity::kFile, state.inode} : PlanIdentity{},
               state.path);
  if (found == disk.names.end()) found = disk.names.emplace(std::string(key.View()), PlannedDisk::Known{}).first;
  found->second = {state, testOpen};
  return state;
}

void NoteRemoved(PlannedDisk& disk, const std::string& name) { KnownName(disk, name) = {NameProbe{}, true}; }

// The code a removal or rename in the directory of an existing name would be
// refused with, asked once a directory.
int DirectoryError(PlannedDisk& disk, const NameProbe& state) {
  std::string directory = LinuxDirectoryOf(state.path);
  auto it = disk.directoryErrors.find(directory);
  if (it == disk.directoryErrors.end()) it = disk.directoryErrors.emplace(directory, DirectoryChangeError(directory)).first;
  return it->second;
}

// Checks the removal of a name the walk found.
void CheckRemoval(PlannedDisk& disk, const std::string& name, const NameProbe& state) {
  if (int error = DirectoryError(disk, state); error != 0) EndRunWithReport(error, "erase", name);
  NoteRemoved(disk, name);
}

// Checks a rename of an existing file; the walk's rename never replaces a target.
void CheckRename(PlannedDisk& disk, PlanDraft& draft, const std::string& from, const NameProbe& fromState,
                 const std::string& to) {
  if (Probe(disk, draft, to, false).exists) EndRunWithReport(kDosAccessDenied, "rename", from);
  if (int error = DirectoryError(disk, fromState); error != 0) EndRunWithReport(error, "rename", from);
  KnownName(disk, to) = {fromState, true};
  NoteRemoved(disk, from);
}

// What the walk does for one live entry.
struct EntryStep {
  std::size_t record = 0;          // index into the records read
  long number = 0;                 // j, its number in the old list
  long newNumber = 0;              // k, its number in the new list (kept entries)
  bool kept = false;               // false: selected, deleted now
  bool dataPresent = false;        // removed (selected) or renamed (kept, renumbered)
  bool descriptionPresent = false; // removed (selected) or renamed (kept, renumbered)
  std::size_t actionEnd = 0;       // the plan's actions up to and with this entry's
};

struct TidyPlan {
  std::vector<EntryStep> steps;
  std::vector<std::size_t> keptRecords;
  bool removeBackup = false;  // the old backup opens, so the exchange removes it
  PlanDraft draft;
};

bool IsSelected(long n) {
  return n >= 0 && static_cast<std::size_t>(n) < g_maint.Selection.size() &&
         g_maint.Selection[static_cast<std::size_t>(n)];
}

// Checks the walk against the disk and draws its removals and renames into
// the plan; the list exchange follows once the new list is on disk.
TidyPlan PlanWalk(const std::vector<FileEntry>& records, const std::string& stem) {
  TidyPlan plan;
  plan.draft = StartPlan(PlanFileName(g_maint.CurrentBoard), "tidy", {g_maint.CurrentBoard});
  PlanDraft& draft = plan.draft;
  PlannedDisk disk;
  // Two stored files an entry, and the lists.
  draft.names.reserve(2 * records.size() + 8);
  draft.plan.actions.reserve(2 * records.size() + 4);
  disk.names.reserve(2 * records.size() + 8);
  long k = 1;
  for (std::size_t index = 0; index < records.size(); ++index) {
    long j = static_cast<long>(index) + 1;
    if (IsDeleted(records[index])) continue;  // tidied away
    EntryStep step;
    step.record = index;
    step.number = j;
    if (IsSelected(j)) {
      std::string data = DataFileName(j);
      NameProbe dataState = Probe(disk, draft, data, true);
      step.dataPresent = dataState.openable;
      if (step.dataPresent) {
        CheckRemoval(disk, data, dataState);
        PlanRemove(draft, data);
      }
      // The description goes with its entry, also when the data file is missing.
      std::string description = DescriptionFileName(j);
      NameProbe descriptionState = Probe(disk, draft, description, true);
      step.descriptionPresent = descriptionState.openable;
      if (step.descriptionPresent) {
        CheckRemoval(disk, description, descriptionState);
        PlanRemove(draft, description);
      }
    } else {
      step.kept = true;
      step.newNumber = k;
      if (j != k) {
        // A read-only stored file is present and is renamed, as DOS does.
        std::string data = DataFileName(j);
        NameProbe dataState = Probe(disk, draft, data, false);
        step.dataPresent = dataState.isFile;
        if (step.dataPresent) {
          std::string renamed = DataFileName(k);
          CheckRename(disk, draft, data, dataState, renamed);
          PlanRename(draft, data, renamed);
        }
        std::string description = DescriptionFileName(j);
        std::string target = DescriptionFileName(k);
        NameProbe descriptionState = Probe(disk, draft, description, false);
        step.descriptionPresent = descriptionState.isFile && !Probe(disk, draft, target, false).exists;
        if (step.descriptionPresent) {
          CheckRename(disk, draft, description, descriptionState, target);
          PlanRename(draft, description, target);
        }
      }
      plan.keptRecords.push_back(index);
      ++k;
    }
    step.actionEnd = draft.plan.actions.size();
    plan.steps.push_back(step);
  }
  // The backup is replaced: the old one is removed when it opens, and the list
  // then takes its name, which must be free.
  std::string list = stem + ".bbs";
  std::string backup = stem + ".bak";
  NameProbe backupState = Probe(disk, draft, backup, true);
  plan.removeBackup = backupState.openable;
  if (plan.removeBackup) CheckRemoval(disk, backup, backupState);
  CheckRename(disk, draft, list, Probe(disk, draft, list, false), backup);
  CheckRename(disk, draft, stem + ".$$$", Probe(disk, draft, stem + ".$$$", false), list);
  return plan;
}

// The list exchange: the old backup goes, the new list takes the list's name
// and the old list the backup's.
void PlanListExchange(PlanDraft& draft, const std::string& stem, bool removeBackup) {
  std::string list = stem + ".bbs";
  std::string fresh = stem + ".$$$";
  std::string backup = stem + ".bak";
  if (removeBackup) PlanRemove(draft, backup);
  PlanExchange(draft, list, fresh, backup);
  PlanRename(draft, fresh, backup);
}

// The console lines of one entry of the walk, once its files are handled.
void ShowStep(const EntryStep& step, const FileEntry& record, const std::string& directory) {
  long j = step.number;
  if (!step.kept) {
    if (step.dataPresent) {
      WriteSafeText(FileName(record));
      WriteLine(kDeleted);
    } else {
      WriteText(DataFileName(j));
      WriteLine(kNoDataFile);
    }
    return;
  }
  if (j != step.newNumber && !step.dataPresent) {
    WriteText(DataFileName(j));
    WriteLine(kKeptWithoutData);
  }
  WriteText(directory);
  WriteSafeText(FileName(record));
  WriteLineEnd();
}

}  // namespace

void DeleteAndTidy() {
  long board = BoardPrompt();
  g_maint.CurrentBoard = board;
  if (board == 0) {
    WriteLine(kAborted);
    return;
  }
  BoardsTaken taken;
  if (!TakeBoard(board)) return;
  std::string stem = ListFileName(board, "");
  if (!OpenListWithRecords(board)) return;
  DosFile newList;
  MustCreate(newList, stem + ".$$$", g_maint.ListFile.Name());
  if (!SelectFiles()) {
    CloseListFile();
    MustClose(newList);
    return;
  }
  WriteLineEnd();

  // The records in one read, and the new list in one write.
  std::vector<FileEntry> records(static_cast<std::size_t>(g_maint.RecordCount));
  {
    std::vector<std::uint8_t> bytes(records.size() * kFileEntrySize);
    MustRead(g_maint.ListFile, bytes);
    for (std::size_t i = 0; i < records.size(); ++i) {
      std::copy_n(bytes.begin() + static_cast<std::ptrdiff_t>(i * kFileEntrySize), kFileEntrySize,
                  records[i].bytes.begin());
    }
  }
  if (!records.empty()) g_maint.CurrentRecord = records.back();
  BeginLookupSnapshot();
  TidyPlan plan = PlanWalk(records, stem);
  EndLookupSnapshot();
  std::vector<std::uint8_t> kept;
  kept.reserve(plan.keptRecords.size() * kFileEntrySize);
  for (std::size_t index : plan.keptRecords) kept.insert(kept.end(), records[index].bytes.begin(), records[index].bytes.end());
  MustWrite(newList, kept);
  MustSync(newList);
  CloseListFile();
  MustClose(newList);
  PlanListExchange(plan.draft, stem, plan.removeBackup);

  std::string directory = BoardDirectoryText(board);
  const StepPlan& steps = plan.draft.plan;
  BeginChangingStep();
  RecordPlan(steps, stem + ".bbs");
  PlanExecution execution = StartExecution(steps);
  for (const EntryStep& step : plan.steps) {
    (void)RunPlanActions(execution, step.actionEnd);  // removals and renames are never given up
    ShowStep(step, records[step.record], directory);
  }
  (void)RunPlanActions(execution, steps.actions.size());
  FinishExecution(execution);
  EndChangingStep();
}
