// Menu item 2: moves one entry with its stored files to another file board. The
// record is appended to the destination list, the stored files are copied under
// the new number, and only when every copy completed are the originals removed
// and the source entry marked deleted. The whole move is one step with a plan:
// each copy is made under a temporary name and renamed into place once it is
// whole, so that a move cut short is completed by the next run and never
// leaves a half-made copy or an entry on both boards. Right before the record
// is appended, the destination list must still be exactly what was counted,
// and the source record what was read; otherwise the move gives up, and of its
// copies removes only those that are still the very files it made.
#include <string>

#include "filemaint/board_step.h"
#include "filemaint/file_list.h"
#include "filemaint/messages.h"
#include "filemaint/operations.h"
#include "filemaint/selection.h"
#include "filemaint/state.h"
#include "platform/console.h"
#include "platform/dos_file.h"
#include "platform/number_text.h"
#include "platform/step_plan.h"

namespace {

constexpr std::size_t kNumberAnswerMax = 14;

// "移動元の"
constexpr const char* kSourcePrefix = "\x88\xDA\x93\xAE\x8C\xB3\x82\xCC";
// "移動先の"
constexpr const char* kDestinationPrefix = "\x88\xDA\x93\xAE\x90\xE6\x82\xCC";
// "移動するファイル番号は？ (?:list  0:end>"
constexpr const char* kEntryPrompt =
    "\x88\xDA\x93\xAE\x82\xB7\x82\xE9\x83t\x83@\x83" "C\x83\x8B\x94\xD4\x8D\x86\x82\xCD\x81H (?:list  0:end>";
// "削除されています。"
constexpr const char* kAlreadyDeleted =
    "\x8D\xED\x8F\x9C\x82\xB3\x82\xEA\x82\xC4\x82\xA2\x82\xDC\x82\xB7\x81" "B";
// "ボード番号の指定が不正です。"
constexpr const char* kInvalidBoard =
    "\x83{\x81[\x83h\x94\xD4\x8D\x86\x82\xCC\x8Ew\x92\xE8\x82\xAA\x95s\x90\xB3\x82\xC5\x82\xB7\x81" "B";
// " はすでに存在します。"
constexpr const char* kAlreadyExists =
    " \x82\xCD\x82\xB7\x82\xC5\x82\xC9\x91\xB6\x8D\xDD\x82\xB5\x82\xDC\x82\xB7\x81" "B";
// "コピーに失敗しました。"
constexpr const char* kCopyFailed =
    "\x83R\x83s\x81[\x82\xC9\x8E\xB8\x94s\x82\xB5\x82\xDC\x82\xB5\x82\xBD\x81" "B";

// Asks for the entry to move; 0 when the answer names no record.
long AskEntryNumber() {
  Conversion converted = ConvertDecimal(AskWithListing(kEntryPrompt, kNumberAnswerMax));
  // The whole converted value is held against the count, not its low 16 bits.
  long n = converted.value;
  if (converted.status != 0 || n <= 0 || n > g_maint.RecordCount) return 0;
  return n;
}

std::vector<std::uint8_t> RecordBytes(const FileEntry& record) {
  return std::vector<std::uint8_t>(record.bytes.begin(), record.bytes.end());
}

}  // namespace

void MoveEntry() {
  WriteText(kSourcePrefix);
  long source = BoardPrompt();
  if (source == 0) return;
  BoardsTaken taken;
  if (!TakeBoard(source)) return;
  WriteLineEnd();
  ListClosedOnReturn listClosed;
  if (!OpenListWithRecords(source)) return;
  long n = AskEntryNumber();
  if (n == 0) return;
  ReadRecord(n);
  if (IsDeleted(g_maint.CurrentRecord)) {
    WriteLine(kAlreadyDeleted);
    return;
  }
  WriteLineEnd();
  WriteText(kDestinationPrefix);
  long destination = BoardPrompt();
  if (destination <= 0 || destination == source) {
    WriteLine(kInvalidBoard);
    return;
  }
  if (!TakeBoard(destination)) return;

  // The destination list is read once: what the move counts is what the plan
  // holds of it, and the record is appended only while it is still exactly that.
  std::string destinationListName = ListFileName(destination, ".bbs");
  DosFile destinationList;
  if (!OpenIfPresent(destinationList, destinationListName)) MustCreate(destinationList, destinationListName);
  std::vector<std::uint8_t> destinationBytes(static_cast<std::size_t>(MustSize(destinationList)));
  MustRead(destinationList, destinationBytes);
  long m = static_cast<long>(destinationBytes.size() / kFileEntrySize);
  MustClose(destinationList);

  std::string sourceData = DataFileNameOf(source, n);
  std::string destinationData = DataFileNameOf(destination, m + 1);
  if (FileExists(destinationData)) {
    WriteText(destinationData);
    WriteLine(kAlreadyExists);
    return;
  }
  if (NameExists(destinationData)) {
    // A read-only file or a directory in the way, which the test above counts
    // as missing: the copy cannot be made over it.
    WriteLine(kCopyFailed);
    return;
  }
  if (!FileExists(sourceData)) {
    WriteLine(kCopyFailed);
    return;
  }
  std::string sourceDescription = DescriptionFileNameOf(source, n);
  std::string destinationDescription = DescriptionFileNameOf(destination, m + 1);
  bool withDescription = FileExists(sourceDescription);
  bool descriptionInTheWay = withDescription && FileExists(destinationDescription);
  if (withDescription && !descriptionInTheWay && NameExists(destinationDescription)) {
    // A read-only file or a directory in the way: its copy cannot be made.
    WriteLine(kCopyFailed);
    return;
  }
  std::string sourceListName = ListFileName(source, ".bbs");
  // The step writes the source list through a descriptor of its own.
  CloseListFile();

  // Copy data file, copy description file, append to the destination list,
  // remove the source's description and data files, mark the source entry.
  PlanDraft draft = StartPlan(PlanFileName(source), "move", {source, destination});
  PlanCopy(draft, sourceData, destinationData, CopyTempName(destinationData));
  if (withDescription) {
    // A description file that stands at the new number is replaced, as the
    // copy always emptied it.
    if (descriptionInTheWay) PlanRemove(draft, destinationDescription);
    PlanCopy(draft, sourceDescription, destinationDescription, CopyTempName(destinationDescription));
  }
  PlanWriteInto(draft, destinationListName, destinationBytes, RecordPosition(m + 1), RecordBytes(g_maint.CurrentRecord));
  if (withDescription) PlanRemove(draft, sourceDescription);
  PlanRemove(draft, sourceData);
  // The source record is marked only while it still holds what the move read.
  FileEntry marked = g_maint.CurrentRecord;
  marked.bytes[kDeletedMarkOffset] = kDeletedMark;
  PlanWrite(draft, sourceListName, RecordPosition(n), RecordBytes(marked), RecordBytes(g_maint.CurrentRecord));

  // Nothing is moved unless both copies are whole and both lists as read; a
  // move given up removes only the copies that are still the files it made.
  StepResult result = RunStep(draft.plan, sourceListName);
  if (result.kind == StepResult::kDone) g_maint.CurrentRecord = marked;
  else if (result.kind == StepResult::kGivenUp) WriteLine(kCopyFailed);
  else ShowChangedMeanwhile(result.differing);
}
