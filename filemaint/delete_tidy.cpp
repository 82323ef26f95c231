// Menu item 1: deletes the chosen entries and their stored files, drops every
// deleted entry from the list, renumbers the stored files of the entries that
// remain and replaces the list, keeping the previous one as files<nn>.bak.
//
// The walk is planned before anything changes: every removal and rename is
// checked against the disk (as it will be at that moment of the walk), so that
// a file in the way ends the run through the I/O error report before any
// stored file or list has changed. The new list files<nn>.$$$ is made once the
// entries are chosen, written and synced, then the whole walk, the list
// exchange included, is recorded as the step's plan with the contents of both
// lists, so that a walk cut short is completed by the next run that takes the
// board. The plan holds the board directory's changes first, then those of its
// MESS directory, then the lists', each in ascending order of the entries, so
// that each directory reaches the disk before the next one changes. The list
// exchange swaps files<nn>.bbs and files<nn>.$$$ in one call where the file
// system can, so that the board is never without its list.
//
// Right before the exchange (and before the first change) the list is read
// again. Records that another program (the host taking an upload) appended
// meanwhile are carried over: the plan is amended with their stored files'
// renames to the numbers they get in the new list and with their append to
// it. Any other change to the list stops the tidy with every file whole: its
// plan stays and the next run refuses it, naming the list.
#include <unistd.h>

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
#include "platform/changing_step.h"
#include "platform/console.h"
#include "platform/content_hash.h"
#include "platform/dos_error.h"
#include "platform/diagnostics.h"
#include "platform/dos_file.h"
#include "platform/linux_path.h"
#include "platform/lookup_cache.h"
#include "platform/run_end.h"
#include "platform/sjis.h"
#include "platform/step_plan.h"

namespace {

// " … deleted."
constexpr const char* kDeleted = " \x81" "c deleted.";
// " ファイルの実態がありません。" (a kept entry without its data file)
constexpr const char* kKeptWithoutData =
    " \x83t\x83@\x83" "C\x83\x8B\x82\xCC\x8E\xC0\x91\xD4\x82\xAA\x82\xA0\x82\xE8\x82\xDC\x82\xB9\x82\xF1\x81" "B";

// The walk is drawn on the plan's draft, which tells what each name stands
// for at that point of the walk: the names removed or renamed so far as the
// walk leaves them, the others as the disk holds them now.

// A file that is immutable or append-only (chattr +i, +a) refuses every
// rename, root's included: the walk stops before anything changes rather
// than at that file, half done. (A file to remove has been opened for reading
// and writing, which such a file refuses.)
void CheckRenameable(const std::string& name, const NameProbe& state) {
  if (state.exists && state.refusesChange) EndRunWithReport(kDosAccessDenied, "rename", name);
}

// Checks and draws the removal of an existing file.
void PlanCheckedRemove(PlanDraft& draft, const std::string& name, const NameProbe& state) {
  if (int error = DirectoryErrorOf(draft, state); error != 0) EndRunWithReport(error, "erase", name);
  PlanRemove(draft, name);
}

// Checks a rename of an existing file; the walk's rename never replaces a target.
void CheckRename(PlanDraft& draft, const std::string& from, const NameProbe& fromState, const std::string& to) {
  if (LookAtName(draft, to, false).exists) EndRunWithReport(kDosAccessDenied, "rename", from);
  CheckRenameable(from, fromState);
  if (int error = DirectoryErrorOf(draft, fromState); error != 0) EndRunWithReport(error, "rename", from);
}

// Checks and draws a rename of an existing file.
void PlanCheckedRename(PlanDraft& draft, const std::string& from, const NameProbe& fromState, const std::string& to) {
  CheckRename(draft, from, fromState, to);
  PlanRename(draft, from, to);
}

// What the walk does for one live entry.
struct EntryStep {
  std::size_t record = 0;          // index into the records read
  long number = 0;                 // j, its number in the old list
  long newNumber = 0;              // k, its number in the new list (kept entries)
  bool kept = false;               // false: selected, deleted now
  bool dataPresent = false;        // removed (selected) or renamed (kept, renumbered)
  bool descriptionPresent = false; // removed (selected) or renamed (kept, renumbered)
  long lastAction = -1;            // the plan's last action of this entry (-1: none)
};

struct TidyPlan {
  std::vector<EntryStep> steps;
  std::vector<std::size_t> keptRecords;
  PlanDraft draft;
};

// Draws the removal of a selected entry's stored file when it opens; false
// when there is none to remove.
bool DrawStoredFileRemoval(PlanDraft& draft, const std::string& name, EntryStep& step) {
  NameProbe state = LookAtName(draft, name, true);
  if (!state.openable) return false;
  PlanCheckedRemove(draft, name, state);
  step.lastAction = static_cast<long>(draft.plan.actions.size()) - 1;
  return true;
}

bool IsSelected(long n) {
  return n >= 0 && static_cast<std::size_t>(n) < g_maint.Selection.size() &&
         g_maint.Selection[static_cast<std::size_t>(n)];
}

// The names of the list exchange: the list, its new list and its backup. Where
// the list is the sysop's own symbolic link, the file it leads to, with the
// new list and the backup beside that file, so that the link stays.
struct ListNames {
  std::string list;
  std::string fresh;
  std::string backup;
};

ListNames ListNamesOf(const std::string& stem) {
  ReplacedFile where = WhereReplaced(stem + ".bbs");
  return {where.name, where.place + stem + ".$$$", where.place + stem + ".bak"};
}

// Checks the walk against the disk and draws its removals and renames into
// the plan, the data files first, then the descriptions, then the list
// exchange with the contents of both lists: the old backup goes, the new list
// takes the list's name and the old list the backup's.
void PlanWalk(TidyPlan& plan, const std::vector<FileEntry>& records, const ListNames& names,
              const FileContent& oldList, const FileContent& newList) {
  PlanDraft& draft = plan.draft;
  // Two stored files an entry, and the lists.
  draft.names.reserve(2 * records.size() + 8);
  draft.plan.actions.reserve(2 * records.size() + 4);
  auto actionCount = [&] { return static_cast<long>(draft.plan.actions.size()); };
  long k = 1;
  for (std::size_t index = 0; index < records.size(); ++index) {
    long j = static_cast<long>(index) + 1;
    if (IsDeleted(records[index])) continue;  // tidied away
    EntryStep step;
    step.record = index;
    step.number = j;
    if (IsSelected(j)) {
      step.dataPresent = DrawStoredFileRemoval(draft, DataFileName(j), step);
    } else {
      step.kept = true;
      step.newNumber = k;
      if (j != k) {
        // A read-only stored file is present and is renamed, as DOS does.
        std::string data = DataFileName(j);
        NameProbe dataState = LookAtName(draft, data, false);
        step.dataPresent = dataState.isFile;
        if (step.dataPresent) {
          PlanCheckedRename(draft, data, dataState, DataFileName(k));
          step.lastAction = actionCount() - 1;
        } else if (NameProbe left = LookAtName(draft, DataFileName(k), false); left.exists) {
          // An entry without its data file would take the file left at its
          // new number (by an entry deleted before) for its own.
          EndRunWithReport(kDosAccessDenied, "rename", DataFileName(k), DiagnosticPath(DataFileName(k)),
                           "a data file of no live entry, where the entry of " + data +
                               " (which has no data file) is to move: it would take it for its own (move or "
                               "remove it first)");
        }
      }
      plan.keptRecords.push_back(index);
      ++k;
    }
    plan.steps.push_back(step);
  }
  for (EntryStep& step : plan.steps) {
    long j = step.number;
    std::string description = DescriptionFileName(j);
    if (!step.kept) {
      // The description goes with its entry, also when the data file is missing.
      step.descriptionPresent = DrawStoredFileRemoval(draft, description, step);
    } else if (j != step.newNumber) {
      std::string target = DescriptionFileName(step.newNumber);
      NameProbe descriptionState = LookAtName(draft, description, false);
      step.descriptionPresent = descriptionState.isFile && !LookAtName(draft, target, false).exists;
      if (step.descriptionPresent) {
        PlanCheckedRename(draft, description, descriptionState, target);
        step.lastAction = actionCount() - 1;
      }
    }
  }
  // The backup is replaced: the old one is removed when it opens, and the list
  // then takes its name, which must be free. Where the file system cannot
  // exchange two names at once, the exchange is the list renamed to the
  // backup's name and the new list to the list's: both renames are checked.
  NameProbe backupState = LookAtName(draft, names.backup, true);
  if (backupState.openable) PlanCheckedRemove(draft, names.backup, backupState);
  CheckRename(draft, names.list, LookAtName(draft, names.list, false), names.backup);
  NameProbe freshState = LookAtName(draft, names.fresh, false);
  CheckRenameable(names.fresh, freshState);
  if (int error = DirectoryErrorOf(draft, freshState); error != 0) EndRunWithReport(error, "rename", names.fresh);
  PlanExchange(draft, names.list, oldList, names.fresh, newList, names.backup);
  PlanRename(draft, names.fresh, names.backup);
}

// A new list left behind by an earlier version's run cut short (or empty, by
// a cut before a plan) is replaced: the plan removes it, and its first write
// makes the new list afresh, never through a name that exists. One that
// cannot be created over (a symbolic link, a directory, a read-only file)
// refuses the step before anything changes, as its creation would.
void DrawLeftoverRemoval(PlanDraft& draft, const std::string& fresh) {
  NameProbe leftover = LookAtName(draft, fresh, true);
  if (!leftover.exists) return;
  if (!leftover.openable) EndRunWithReport(kDosAccessDenied, "create", fresh);
  if (int error = DirectoryChangeError(LinuxDirectoryOf(leftover.path)); error != 0) {
    EndRunWithReport(error, "erase", fresh);
  }
  PlanRemove(draft, fresh);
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

// The bytes of the whole list as it is now.
std::vector<std::uint8_t> ReadWholeList(DosFile& list) {
  std::vector<std::uint8_t> bytes(static_cast<std::size_t>(MustSize(list)));
  std::size_t got = 0;
  if (int error = ReadBytesAt(list, 0, bytes.data(), bytes.size(), got); error != 0) {
    EndRunWithReport(error, "read", list.Name());
  }
  bytes.resize(got);
  return bytes;
}

// The tidy while its plan runs: the records, the console lines shown so far,
// and the lists as the plan expects them.
struct TidyRun {
  TidyPlan* plan = nullptr;
  std::vector<FileEntry>* records = nullptr;
  ListNames names;
  std::string directory;
  std::size_t shown = 0;              // the entries whose lines are written
  std::vector<std::uint8_t> oldList;  // files<nn>.bbs as the plan expects it
  std::vector<std::uint8_t> newList;  // files<nn>.$$$ likewise
  long nextNumber = 0;                // the number the next record carried over gets
  // For each record of the old list, its place in the new list (0-based), or
  // -1 for a record the tidy drops.
  std::vector<long> newPlace;
  bool begun = false;                 // the plan's first change is made
  bool backupRemoved = false;         // the old files<nn>.bak is gone
};

// Shows the lines of the entries whose actions are all done, in entry order.
void ShowDoneEntries(TidyRun& run, long actionDone) {
  std::vector<EntryStep>& steps = run.plan->steps;
  while (run.shown < steps.size() && steps[run.shown].lastAction <= actionDone) {
    const EntryStep& step = steps[run.shown];
    ShowStep(step, (*run.records)[step.record], run.directory);
    ++run.shown;
  }
}

void TidyActionDone(void* context, std::size_t action) {
  TidyRun& run = *static_cast<TidyRun*>(context);
  const PlanAction& done = run.plan->draft.plan.actions[action];
  run.begun = true;
  if (done.op == PlanAction::kRemove && done.name == run.names.backup) run.backupRemoved = true;
  ShowDoneEntries(run, static_cast<long>(action));
}

// How long the tidy waits for a record being appended to become whole.
constexpr int kAppendWaits = 50;
constexpr useconds_t kAppendWaitMicroseconds = 10000;

// A change of the list that the tidy carries over: whole records appended and
// records rewritten in place, but no deleted record made live again (its
// stored files may belong to another entry by now).
bool CanCarryOver(const std::vector<std::uint8_t>& before, const std::vector<std::uint8_t>& now) {
  if (now.size() < before.size() || before.size() % kFileEntrySize != 0 ||
      (now.size() - before.size()) % kFileEntrySize != 0) {
    return false;
  }
  for (std::size_t at = 0; at < before.size(); at += kFileEntrySize) {
    FileEntry was;
    FileEntry record;
    std::copy_n(before.begin() + static_cast<std::ptrdiff_t>(at), kFileEntrySize, was.bytes.begin());
    std::copy_n(now.begin() + static_cast<std::ptrdiff_t>(at), kFileEntrySize, record.bytes.begin());
    if (IsDeleted(was) && !IsDeleted(record)) return false;
  }
  return true;
}

// Carries over what another program (the host) changed in the old list since
// it was read (a change CanCarryOver takes): a record it rewrote in place
// that the tidy keeps is written into the new list at its new place; records
// it appended get their stored files renamed to the numbers they take in the
// new list and are appended to it. All is drawn into the plan before
// `insertAt`; `exchange` is the list exchange's action. False when a name an
// appended record needs is taken.
bool CarryOver(TidyRun& run, StepPlan& plan, std::size_t insertAt, std::size_t exchange,
               const std::vector<std::uint8_t>& now) {
  std::vector<std::uint8_t> newList = run.newList;
  std::size_t firstChanged = newList.size();
  for (std::size_t at = 0; at < run.oldList.size(); at += kFileEntrySize) {
    if (std::equal(run.oldList.begin() + static_cast<std::ptrdiff_t>(at),
                   run.oldList.begin() + static_cast<std::ptrdiff_t>(at + kFileEntrySize),
                   now.begin() + static_cast<std::ptrdiff_t>(at))) {
      continue;
    }
    FileEntry record;
    std::copy_n(now.begin() + static_cast<std::ptrdiff_t>(at), kFileEntrySize, record.bytes.begin());
    // A record the sysop deletes (or one deleted before) goes as chosen: the
    // old list, kept as the backup, holds the change.
    long place = run.newPlace[at / kFileEntrySize];
    if (place < 0) continue;
    std::size_t to = static_cast<std::size_t>(place) * kFileEntrySize;
    std::copy(record.bytes.begin(), record.bytes.end(), newList.begin() + static_cast<std::ptrdiff_t>(to));
    firstChanged = std::min(firstChanged, to);
  }

  PlanDraft added = StartPlan(plan.file, plan.step, plan.boards);
  std::vector<std::uint8_t> appended;
  std::vector<std::pair<long, long>> renumbered;  // j -> k of live records carried over
  for (std::size_t at = run.oldList.size(); at + kFileEntrySize <= now.size(); at += kFileEntrySize) {
    FileEntry record;
    std::copy_n(now.begin() + static_cast<std::ptrdiff_t>(at), kFileEntrySize, record.bytes.begin());
    if (IsDeleted(record)) {  // tidied away like the others
      run.newPlace.push_back(-1);
      continue;
    }
    long j = static_cast<long>(at / kFileEntrySize) + 1;
    run.newPlace.push_back(run.nextNumber - 1);
    renumbered.emplace_back(j, run.nextNumber++);
    appended.insert(appended.end(), record.bytes.begin(), record.bytes.end());
    run.records->push_back(record);
    EntryStep step;
    step.record = run.records->size() - 1;
    step.number = j;
    step.newNumber = renumbered.back().second;
    step.kept = true;
    run.plan->steps.push_back(step);
  }
  std::size_t firstStep = run.plan->steps.size() - renumbered.size();
  for (std::size_t pass = 0; pass < 2; ++pass) {
    for (std::size_t i = 0; i < renumbered.size(); ++i) {
      auto [j, k] = renumbered[i];
      EntryStep& step = run.plan->steps[firstStep + i];
      if (j == k) continue;
      std::string from = pass == 0 ? DataFileName(j) : DescriptionFileName(j);
      std::string to = pass == 0 ? DataFileName(k) : DescriptionFileName(k);
      NameProbe state = LookAtName(added, from, false);
      if (!state.isFile) continue;
      if (LookAtName(added, to, false).exists) {
        if (pass == 0) return false;  // a data file in the way: nothing is renamed over it
        continue;                     // a description keeps its number, as in the walk
      }
      PlanCheckedRename(added, from, state, to);
      (pass == 0 ? step.dataPresent : step.descriptionPresent) = true;
      step.lastAction = static_cast<long>(insertAt + added.plan.actions.size() - 1);
    }
  }
  newList.insert(newList.end(), appended.begin(), appended.end());
  if (firstChanged < newList.size()) {
    PlanWriteInto(added, run.names.fresh, run.newList, static_cast<std::int64_t>(firstChanged),
                  std::vector<std::uint8_t>(newList.begin() + static_cast<std::ptrdiff_t>(firstChanged),
                                            newList.end()));
  }
  // The lines of the records carried over come last, once their files are handled.
  std::size_t count = added.plan.actions.size();
  for (std::size_t i = firstStep; i < run.plan->steps.size(); ++i) {
    if (run.plan->steps[i].lastAction < 0) run.plan->steps[i].lastAction = static_cast<long>(insertAt + count - 1);
  }
  plan.actions.insert(plan.actions.begin() + static_cast<std::ptrdiff_t>(insertAt), added.plan.actions.begin(),
                      added.plan.actions.end());
  run.newList = std::move(newList);
  run.oldList = now;
  PlanAction& swap = plan.actions[exchange + count];
  swap.nameBefore.content = ContentOfBytes(run.oldList);
  swap.targetBefore.content = ContentOfBytes(run.newList);
  return true;
}

// The tidy's look at its list before its first change, before the old
// backup's removal and before the exchange: unchanged, changed in a way that
// is carried over (records rewritten in place, whole records appended), or
// changed otherwise.
StepCheck TidyCheck(void* context, StepPlan& plan, std::size_t action) {
  TidyRun& run = *static_cast<TidyRun*>(context);
  if (plan.actions[action].op != PlanAction::kExchange) return StepCheck::kHolds;
  DosFile list;
  const std::string& name = run.names.list;
  if (int error = OpenFileForReading(list, name); error != 0) {
    if (IsAbsence(error)) return StepCheck::kChanged;
    EndRunWithReport(error, "open", name);
  }
  std::vector<std::uint8_t> now = ReadWholeList(list);
  // A record the host is appending at this moment shows as a piece at the
  // end: it is given a moment to become whole.
  for (int wait = 0; wait < kAppendWaits && now.size() > run.oldList.size() &&
                     (now.size() - run.oldList.size()) % kFileEntrySize != 0;
       ++wait) {
    ::usleep(kAppendWaitMicroseconds);
    now = ReadWholeList(list);
  }
  MustClose(list);
  if (now == run.oldList) return StepCheck::kHolds;
  // Before the first change the walk was drawn on the list as read: a list
  // changed since then gives the step up with nothing changed (carrying over
  // is drawn on the disk as the walk leaves it).
  if (!run.begun) return StepCheck::kChanged;
  bool carried = CanCarryOver(run.oldList, now);
  // What is carried over is drawn before the old backup's removal while that
  // is still to come, so that a stop leaves the old backup in place.
  std::size_t insertAt = action;
  if (!run.backupRemoved && action > 0 && plan.actions[action - 1].op == PlanAction::kRemove &&
      plan.actions[action - 1].name == run.names.backup) {
    insertAt = action - 1;
  }
  if (!carried || !CarryOver(run, plan, insertAt, action, now)) return StepCheck::kChanged;
  return StepCheck::kAmended;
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
  ListClosedOnReturn listClosed;
  if (!OpenListWithRecords(board)) return;
  // The list as the sysop chooses from it.
  const std::vector<std::uint8_t> chosenFrom = ReadWholeList(g_maint.ListFile);
  // The new list is made only when the step begins: leaving at the selection
  // prompt leaves nothing behind.
  if (!SelectFiles()) return;
  WriteLineEnd();

  // The list in one read (the whole file, whose content the plan holds), and
  // the new list in one write. What the host changed while the sysop chose is
  // taken as it would be while the step runs: carried over, or the step is
  // not begun.
  TidyRun run;
  run.oldList = ReadWholeList(g_maint.ListFile);
  if (run.oldList != chosenFrom && !CanCarryOver(chosenFrom, run.oldList)) {
    ShowChangedMeanwhile(stem + ".bbs");
    return;
  }
  // Every whole record of the list as it is now, also those the host appended
  // while the sysop chose (they are kept, beyond the numbers offered).
  std::vector<FileEntry> records(run.oldList.size() / kFileEntrySize);
  for (std::size_t i = 0; i < records.size(); ++i) {
    std::copy_n(run.oldList.begin() + static_cast<std::ptrdiff_t>(i * kFileEntrySize), kFileEntrySize,
                records[i].bytes.begin());
    long j = static_cast<long>(i) + 1;
    if (!IsDeleted(records[i]) && !IsSelected(j)) {
      run.newList.insert(run.newList.end(), records[i].bytes.begin(), records[i].bytes.end());
    }
  }
  if (!records.empty()) g_maint.CurrentRecord = records.back();
  TidyPlan plan;
  plan.draft = StartPlan(PlanFileName(board), "tidy", {board});
  // The new list is made and written by the plan's first action, so that no
  // cut leaves a new list without a plan.
  run.names = ListNamesOf(stem);
  DrawLeftoverRemoval(plan.draft, run.names.fresh);
  PlanWriteInto(plan.draft, run.names.fresh, {}, 0, run.newList, run.names.list);
  BeginLookupSnapshot();
  PlanWalk(plan, records, run.names, ContentOfBytes(run.oldList), ContentOfBytes(run.newList));
  EndLookupSnapshot();
  CloseListFile();

  run.plan = &plan;
  run.records = &records;
  run.directory = BoardDirectoryText(board);
  run.nextNumber = static_cast<long>(plan.keptRecords.size()) + 1;
  run.newPlace.assign(records.size(), -1);
  for (std::size_t place = 0; place < plan.keptRecords.size(); ++place) {
    run.newPlace[plan.keptRecords[place]] = static_cast<long>(place);
  }
  StepHooks hooks;
  hooks.context = &run;
  hooks.check = TidyCheck;
  hooks.done = TidyActionDone;
  hooks.rollBack = true;
  StepResult result = RunStep(plan.draft.plan, stem + ".bbs", hooks);
  if (result.kind == StepResult::kDone) {
    ShowDoneEntries(run, static_cast<long>(plan.draft.plan.actions.size()));
    return;
  }
  // The list was changed meanwhile, otherwise than by records appended.
  ShowChangedMeanwhile(stem + ".bbs");
}
