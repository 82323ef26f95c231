// Menu item 1: deletes the chosen entries and their stored files, drops every
// deleted entry from the list, renumbers the stored files of the entries that
// remain and replaces the list, keeping the previous one as files<nn>.bak.
//
// The walk is planned before anything changes: every removal and rename is
// checked against the disk (as it will be at that moment of the walk), and the
// new list is written and flushed, so that a file in the way ends the run
// through the I/O error report before any stored file or list has changed.
#include <map>
#include <string>
#include <vector>

#include "filemaint/file_list.h"
#include "filemaint/messages.h"
#include "filemaint/operations.h"
#include "filemaint/selection.h"
#include "filemaint/state.h"
#include "hostcfg/host_config.h"
#include "hostcfg/text_helpers.h"
#include "platform/console.h"
#include "platform/dos_error.h"
#include "platform/dos_file.h"
#include "platform/run_end.h"
#include "platform/sjis.h"

namespace {

// " … deleted."
constexpr const char* kDeleted = " \x81" "c deleted.";
// " ファイルの実態がありません。" (a kept entry without its data file)
constexpr const char* kKeptWithoutData =
    " \x83t\x83@\x83" "C\x83\x8B\x82\xCC\x8E\xC0\x91\xD4\x82\xAA\x82\xA0\x82\xE8\x82\xDC\x82\xB9\x82\xF1\x81" "B";

// A name as the walk will find it on the disk.
using NameState = NameProbe;

// The disk as the walk changes it: names removed or renamed so far override
// what the disk holds now.
struct PlannedDisk {
  std::map<std::string, NameState> changed;  // keyed by the upper-cased name
};

NameState Probe(const PlannedDisk& disk, const std::string& name) {
  auto found = disk.changed.find(SjisUpperCase(name));
  if (found != disk.changed.end()) return found->second;
  return ProbeName(name);
}

void NoteRemoved(PlannedDisk& disk, const std::string& name) {
  disk.changed[SjisUpperCase(name)] = NameState{};
}

// Plans RemoveFile on a name that FileExists reported.
void PlanRemoval(PlannedDisk& disk, const std::string& name, const NameState& state) {
  if (state.directoryError != 0) EndRunWithReport(state.directoryError, "erase", name);
  NoteRemoved(disk, name);
}

// Plans a rename of an existing file; the walk's rename never replaces a target.
void PlanRename(PlannedDisk& disk, const std::string& from, const NameState& fromState,
                const std::string& to) {
  if (Probe(disk, to).exists) EndRunWithReport(kDosAccessDenied, "rename", from);
  if (fromState.directoryError != 0) EndRunWithReport(fromState.directoryError, "rename", from);
  disk.changed[SjisUpperCase(to)] = fromState;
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
};

struct TidyPlan {
  std::vector<EntryStep> steps;
  std::vector<std::size_t> keptRecords;
  bool removeBackup = false;
};

bool IsSelected(long n) {
  return n >= 0 && static_cast<std::size_t>(n) < g_maint.Selection.size() &&
         g_maint.Selection[static_cast<std::size_t>(n)];
}

TidyPlan PlanWalk(const std::vector<FileEntry>& records, const std::string& stem) {
  TidyPlan plan;
  PlannedDisk disk;
  long k = 1;
  for (std::size_t index = 0; index < records.size(); ++index) {
    long j = static_cast<long>(index) + 1;
    if (IsDeleted(records[index])) continue;  // tidied away
    EntryStep step;
    step.record = index;
    step.number = j;
    if (IsSelected(j)) {
      std::string data = DataFileName(j);
      NameState dataState = Probe(disk, data);
      step.dataPresent = dataState.openable;
      if (step.dataPresent) PlanRemoval(disk, data, dataState);
      // The description goes with its entry, also when the data file is missing.
      std::string description = DescriptionFileName(j);
      NameState descriptionState = Probe(disk, description);
      step.descriptionPresent = descriptionState.openable;
      if (step.descriptionPresent) PlanRemoval(disk, description, descriptionState);
    } else {
      step.kept = true;
      step.newNumber = k;
      if (j != k) {
        // A read-only stored file is present and is renamed, as DOS does.
        std::string data = DataFileName(j);
        NameState dataState = Probe(disk, data);
        step.dataPresent = dataState.isFile;
        if (step.dataPresent) PlanRename(disk, data, dataState, DataFileName(k));
        std::string description = DescriptionFileName(j);
        std::string target = DescriptionFileName(k);
        NameState descriptionState = Probe(disk, description);
        step.descriptionPresent = descriptionState.isFile && !Probe(disk, target).exists;
        if (step.descriptionPresent) PlanRename(disk, description, descriptionState, target);
      }
      plan.keptRecords.push_back(index);
      ++k;
    }
    plan.steps.push_back(step);
  }
  // The backup is replaced: the old one is removed when it opens, and the list
  // then takes its name, which must be free.
  std::string list = stem + ".bbs";
  std::string backup = stem + ".bak";
  NameState backupState = Probe(disk, backup);
  plan.removeBackup = backupState.openable;
  if (plan.removeBackup) PlanRemoval(disk, backup, backupState);
  PlanRename(disk, list, Probe(disk, list), backup);
  PlanRename(disk, stem + ".$$$", Probe(disk, stem + ".$$$"), list);
  return plan;
}

void RunStep(const EntryStep& step, const FileEntry& record, const std::string& directory) {
  long j = step.number;
  if (!step.kept) {
    if (step.dataPresent) {
      RemoveFile(DataFileName(j));
      WriteSafeText(FileName(record));
      WriteLine(kDeleted);
    } else {
      WriteText(DataFileName(j));
      WriteLine(kNoDataFile);
    }
    if (step.descriptionPresent) RemoveFile(DescriptionFileName(j));
    return;
  }
  long k = step.newNumber;
  if (j != k) {
    if (step.dataPresent) {
      MustRename(DataFileName(j), DataFileName(k));
    } else {
      WriteText(DataFileName(j));
      WriteLine(kKeptWithoutData);
    }
    if (step.descriptionPresent) MustRename(DescriptionFileName(j), DescriptionFileName(k));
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

  std::vector<FileEntry> records(static_cast<std::size_t>(g_maint.RecordCount));
  for (FileEntry& record : records) {
    ReadNextRecord();
    record = g_maint.CurrentRecord;
  }
  TidyPlan plan = PlanWalk(records, stem);
  for (std::size_t index : plan.keptRecords) MustWrite(newList, records[index].bytes);
  MustSync(newList);

  const BoardRecord* boardRecord = g_host.FileBoards[static_cast<std::size_t>(board)];
  std::string directory = boardRecord == nullptr ? std::string() : Directory(*boardRecord);
  for (const EntryStep& step : plan.steps) {
    g_maint.CurrentRecord = records[step.record];
    RunStep(step, records[step.record], directory);
  }
  if (plan.removeBackup) RemoveFile(stem + ".bak");
  CloseListFile();
  MustClose(newList);
  MustRename(stem + ".bbs", stem + ".bak");
  MustRename(stem + ".$$$", stem + ".bbs");
}
