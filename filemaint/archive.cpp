// Archiving an entry's stored files into the board's bak directory, which is
// created on first use. Archived files are never replaced: a name already taken
// leaves the file where it is and the archive counts as failed.
#include <algorithm>
#include <string>
#include <string_view>
#include <vector>

#include "filemaint/file_list.h"
#include "filemaint/operations.h"
#include "filemaint/state.h"
#include "platform/changing_step.h"
#include "platform/console.h"
#include "platform/dos_file.h"
#include "platform/dos_path_scanner.h"
#include "platform/run_end.h"
#include "platform/step_plan.h"

namespace {

constexpr std::string_view kArchiveDirectory = "bak\\";
constexpr std::string_view kArchiveExtension = ".$$$";
// "MESS\": the description file's subdirectory, left behind by its archive name.
constexpr std::size_t kDescriptionSubdirectoryLength = 5;
constexpr std::size_t kMaxDirectoryPrefix = 80;
constexpr std::size_t kMaxSplitDirectory = 67;
constexpr std::size_t kMaxBaseName = 8;

// "ディレクトリ "
constexpr std::string_view kDirectoryWord =
    "\x83" "f\x83" "B\x83\x8C\x83N\x83g\x83\x8A ";
// " を作成しました"
constexpr std::string_view kDirectoryCreated =
    " \x82\xF0\x8D\xEC\x90\xAC\x82\xB5\x82\xDC\x82\xB5\x82\xBD";
// " が作成できません"
constexpr std::string_view kDirectoryNotCreated =
    " \x82\xAA\x8D\xEC\x90\xAC\x82\xC5\x82\xAB\x82\xDC\x82\xB9\x82\xF1";
// ": ファイルの保管に失敗しました。"
constexpr std::string_view kArchiveFailed =
    ": \x83t\x83@\x83" "C\x83\x8B\x82\xCC\x95\xDB\x8A\xC7\x82\xC9\x8E\xB8\x94s\x82\xB5\x82\xDC"
    "\x82\xB5\x82\xBD\x81" "B";

// The DOS path split of entry n's stored file name, except that "/" also ends
// the directory part: a board directory in the Linux form (/srv/bbs/F01/)
// separates its components with "/", and its archive directory must still lie
// below it. An entry number above 9999 keeps all its digits in the base name
// (FILE10001): cut to eight characters it would be entry 1000's archive name.
DosPathParts SplitStoredName(std::string_view name, long n) {
  std::size_t directoryEnd = DosDirectoryLength(name, kAnySeparator);
  std::string_view rest = name.substr(directoryEnd);
  DosPathParts parts = SplitDosPath(rest);
  parts.directory = std::string(name.substr(0, directoryEnd)).substr(0, kMaxSplitDirectory);
  if (n > 9999) {
    std::size_t baseMax = kMaxBaseName + std::to_string(n).size() - 4;
    parts.name = std::string(rest.substr(0, std::min(rest.find('.'), baseMax)));
  }
  return parts;
}

// The renames of an archive whose names in bak are free, and the mark of its
// entry, as one step: recorded first, so that an archive cut short is
// completed by the next run. A rename that fails all the same gives the step
// up: after the data file's, nothing has moved; after the description's, the
// data file is moved back, and the entry stays live with it. So does a record
// that no longer holds what the review read. An empty description name: the
// entry has none.
enum class Archived { kMoved, kDataFailed, kDescriptionFailed, kRecordChanged };
Archived MoveIntoBak(long n, bool markEntry, const std::string& dataName, const std::string& dataTarget,
                     const std::string& descriptionName, const std::string& descriptionTarget) {
  PlanDraft step = StartReviewStep();
  PlanRename(step, dataName, dataTarget, true);
  if (!descriptionName.empty()) PlanRename(step, descriptionName, descriptionTarget, true);
  if (markEntry) MarkDeleted(step, n);
  StepResult result = RunStep(step.plan, ListFileName(g_maint.CurrentBoard, ".bbs"));
  ReopenListAfter(step.plan);
  if (result.kind == StepResult::kDone) return Archived::kMoved;
  const PlanAction& failed = step.plan.actions[result.action];
  if (failed.op == PlanAction::kWrite) {
    ShowChangedMeanwhile(result.differing);
    return Archived::kRecordChanged;
  }
  return result.action == 0 ? Archived::kDataFailed : Archived::kDescriptionFailed;
}

// A description moved into bak on its own, when its data file could not be.
bool MoveDescriptionAlone(const std::string& descriptionName, const std::string& descriptionTarget) {
  if (NameExists(descriptionTarget)) return false;
  PlanDraft step = StartReviewStep();
  PlanRename(step, descriptionName, descriptionTarget, true);
  return RunStep(step.plan, ListFileName(g_maint.CurrentBoard, ".bbs")).kind == StepResult::kDone;
}

}  // namespace

void MakeDirPath(const std::string& path) {
  // A "\" that is the second byte of a double-byte character belongs to its
  // name (C:\BBS\ソフト\ is one directory below BBS), as on DOS.
  std::vector<std::size_t> separators;
  for (std::size_t at = FindDosSeparator(path, 0, kBackslashOnly); at != std::string::npos;
       at = FindDosSeparator(path, at + 1, kBackslashOnly)) {
    separators.push_back(at);
  }
  if (separators.empty() || separators.back() != path.size() - 1) return;
  for (std::size_t i : separators) {
    // The backslash of a root directory, alone or after a drive letter, names
    // nothing to create.
    if (i == 0 || path[i - 1] == ':') continue;
    std::string prefix = path.substr(0, i).substr(0, kMaxDirectoryPrefix);
    if (NameExists(prefix)) continue;
    bool created = MakeDirectory(prefix) == 0;
    // The new directory is on disk before anything is moved into it.
    if (created) {
      if (int error = SyncDirectoryOf(prefix); error != 0) EndRunWithReport(error, "flush", prefix);
    }
    WriteText(kDirectoryWord);
    WriteText(prefix);
    WriteLine(created ? kDirectoryCreated : kDirectoryNotCreated);
    if (!created) EndRunNotCreated(kExitFailure, prefix);  // nothing has been moved yet
  }
}

bool ArchiveEntryFiles(long n, bool markEntry) {
  std::string dataName = DataFileName(n);
  DosPathParts data = SplitStoredName(dataName, n);
  std::string archiveDirectory = data.directory + std::string(kArchiveDirectory);
  MakeDirPath(archiveDirectory);
  std::string dataTarget = archiveDirectory + data.name + std::string(kArchiveExtension);

  std::string descriptionName = DescriptionFileName(n);
  bool withDescription = FileExists(descriptionName);
  DosPathParts description = SplitStoredName(descriptionName, n);
  // The description file leaves its MESS\ subdirectory for the board's bak.
  std::string boardDirectory = description.directory;
  boardDirectory.resize(boardDirectory.size() >= kDescriptionSubdirectoryLength
                            ? boardDirectory.size() - kDescriptionSubdirectoryLength
                            : 0);
  std::string descriptionTarget =
      boardDirectory + std::string(kArchiveDirectory) + description.name + std::string(kArchiveExtension);
  auto failed = [](const DosPathParts& file) {
    WriteText(file.name + file.extension);
    WriteLine(kArchiveFailed);
  };

  // A name already taken in bak keeps its file where it is.
  bool dataTaken = NameExists(dataTarget);
  Archived outcome = Archived::kDataFailed;
  BeginChangingStep();
  if (withDescription && !dataTaken && NameExists(descriptionTarget)) {
    // The archive fails as a whole: nothing moves, and the entry stays live
    // with its data.
    outcome = Archived::kDescriptionFailed;
  } else if (!dataTaken) {
    outcome = MoveIntoBak(n, markEntry, dataName, dataTarget, withDescription ? descriptionName : std::string(),
                          descriptionTarget);
  }
  if (outcome == Archived::kDataFailed) {
    WriteLineEnd();
    failed(data);
    // The description is still tried, on its own.
    if (withDescription && !MoveDescriptionAlone(descriptionName, descriptionTarget)) failed(description);
  } else if (outcome == Archived::kDescriptionFailed) {
    failed(description);
  }
  EndChangingStep();

  WriteLineEnd();
  return outcome == Archived::kMoved;
}
