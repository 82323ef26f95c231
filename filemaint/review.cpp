// Menu item 3: reviews one board's file list against its stored files, offering
// to delete, leave, analyse or archive each questionable entry, then offers the
// data files beyond the end of the list. The list is never rewritten as a whole:
// single records are marked deleted in place, each only while it still holds
// the bytes the review read.
#include <cstdint>
#include <string>
#include <string_view>

#include "filemaint/answers.h"
#include "filemaint/board_audit.h"
#include "filemaint/board_step.h"
#include "filemaint/file_list.h"
#include "filemaint/inspect/analyse.h"
#include "filemaint/messages.h"
#include "filemaint/operations.h"
#include "filemaint/selection.h"
#include "filemaint/state.h"
#include "platform/console.h"
#include "platform/dos_error.h"
#include "platform/dos_file.h"
#include "platform/dos_names.h"
#include "platform/run_end.h"
#include "platform/sjis.h"
#include "records/file_entry.h"

namespace {

constexpr std::string_view kDeletedName = "!";

enum Answer : std::uint8_t {
  kAnswerDelete = 1,
  kAnswerLeave = 2,
  kAnswerAnalyse = 3,
  kAnswerArchive = 4,
};

// " ファイルサイズ不整合。"
constexpr std::string_view kSizeMismatch =
    " \x83t\x83@\x83" "C\x83\x8B\x83T\x83" "C\x83Y\x95s\x90\xAE\x8D\x87\x81" "B";
// " 不正なファイル名です。"
constexpr std::string_view kNoEntry =
    " \x95s\x90\xB3\x82\xC8\x83t\x83@\x83" "C\x83\x8B\x96\xBC\x82\xC5\x82\xB7\x81" "B";
// "*** 1:削除  2:放置 >"
constexpr std::string_view kAskMissing = "*** 1:\x8D\xED\x8F\x9C  2:\x95\xFA\x92u >";
// "*** 1:削除  2:放置  3:分析  4:保管>"
constexpr std::string_view kAskQuestionable =
    "*** 1:\x8D\xED\x8F\x9C  2:\x95\xFA\x92u  3:\x95\xAA\x90\xCD  4:\x95\xDB\x8A\xC7>";
// "*** 1:    2:次項  3:分析 >"
constexpr std::string_view kAskInOrder = "*** 1:    2:\x8E\x9F\x8D\x80  3:\x95\xAA\x90\xCD >";

// Asks until the answer is a number; the shared Choice holds it.
std::uint8_t AskNumber(std::string_view prompt) {
  do {
    WriteLineEnd();
    AskChoice(std::string(prompt));
  } while (g_maint.ChoiceError != 0);
  return g_maint.Choice;
}

void ShowReviewLine(long i) { WriteText(ReviewLineText(g_maint.CurrentRecord, i, DataFileName(i))); }

void ReviewMissingDataFile(long i) {
  WriteLine(kNoDataFile);
  if (AskNumber(kAskMissing) != kAnswerDelete) return;
  PlanDraft step = StartReviewStep();
  MarkDeleted(step, i);
  // A description left behind would be taken for that of the entry which the
  // next tidy moves onto this number.
  std::string description = DescriptionFileName(i);
  if (FileExists(description)) PlanRemove(step, description);
  CarryOutReviewStep(step);
}

// Not in order: delete, leave, analyse (and ask again) or archive.
void ReviewQuestionableEntry(long i) {
  for (;;) {
    switch (AskNumber(kAskQuestionable)) {
      case kAnswerDelete: {
        PlanDraft step = StartReviewStep();
        MarkDeleted(step, i);
        DeleteEntryFiles(step, i);
        CarryOutReviewStep(step);
        return;
      }
      case kAnswerLeave:
        WriteLineEnd();
        return;
      case kAnswerAnalyse:
        AnalyseFile(DataFileName(i));
        break;
      case kAnswerArchive:
        (void)ArchiveEntryFiles(i, true);
        return;
      default:
        return;
    }
  }
}

// In order, with /A: only next or analyse are taken.
void ReviewEntryInOrder(long i) {
  for (;;) {
    WriteLineEnd();
    std::uint8_t answer = 0;
    do {
      answer = AskNumber(kAskInOrder);
    } while (answer != kAnswerLeave && answer != kAnswerAnalyse);
    if (answer == kAnswerLeave) {
      WriteLineEnd();
      return;
    }
    AnalyseFile(DataFileName(i));
  }
}

void ReviewEntry(long i) {
  ShowReviewLine(i);
  DataFileState state = DataFileStateOf(OpenStoredFile(DataFileName(i)), Size(g_maint.CurrentRecord));
  if (state == DataFileState::kMissing || state == DataFileState::kCannotOpen) {
    ReviewMissingDataFile(i);
    return;
  }
  bool inOrder = state == DataFileState::kInOrder;
  if (inOrder && !g_maint.ReviewAll) {
    WriteLineEnd();
    return;
  }
  if (inOrder) {
    ReviewEntryInOrder(i);
    return;
  }
  WriteLine(kSizeMismatch);
  ReviewQuestionableEntry(i);
}

// A data file without an entry: the list is not touched whatever is answered.
void ReviewFileWithoutEntry(long n) {
  WriteText(DataFileName(n));
  WriteLine(kNoEntry);
  for (;;) {
    switch (AskNumber(kAskQuestionable)) {
      case kAnswerDelete: {
        PlanDraft step = StartReviewStep();
        DeleteEntryFiles(step, n);
        CarryOutReviewStep(step);
        return;
      }
      case kAnswerAnalyse:
        AnalyseFile(DataFileName(n));
        break;
      case kAnswerArchive:
        (void)ArchiveEntryFiles(n, false);  // the list is not touched whatever its result
        return;
      default:
        return;
    }
  }
}

}  // namespace

void ReopenListAfter(const StepPlan& step) {
  bool wrote = false;
  for (const PlanAction& a : step.actions) wrote = wrote || a.op == PlanAction::kWrite;
  if (!wrote || !g_maint.ListFile.IsOpen()) return;
  // The list is opened afresh after a step wrote it through a descriptor of
  // its own: on some file systems (fusefat) a descriptor opened before that
  // write reads zeros where the file changed.
  long count = g_maint.RecordCount;
  CloseListFile();
  if (!OpenListFile(g_maint.CurrentBoard)) EndRunWithReport(kDosFileNotFound, "open", ListFileName(g_maint.CurrentBoard, ".bbs"));
  g_maint.RecordCount = count;  // the walk keeps the count it began with
}

PlanDraft StartReviewStep() {
  return StartPlan(PlanFileName(g_maint.CurrentBoard), "review", {g_maint.CurrentBoard});
}

void MarkDeleted(PlanDraft& step, long n) {
  // Written only while the record still holds what the review read; the
  // list's other records may change meanwhile (an upload appended).
  std::vector<std::uint8_t> read(g_maint.CurrentRecord.bytes.begin(), g_maint.CurrentRecord.bytes.end());
  StoreText(g_maint.CurrentRecord.bytes, kFileName, kFileNameMax, kDeletedName);
  const auto& bytes = g_maint.CurrentRecord.bytes;
  PlanWrite(step, g_maint.ListFile.Name(), RecordPosition(n), std::vector<std::uint8_t>(bytes.begin(), bytes.end()),
            std::move(read));
}

void DeleteEntryFiles(PlanDraft& step, long n) {
  PlanRemove(step, DataFileName(n));
  std::string description = DescriptionFileName(n);
  if (FileExists(description)) PlanRemove(step, description);
}

void CarryOutReviewStep(PlanDraft& step) {
  StepResult result = RunStep(step.plan, ListFileName(g_maint.CurrentBoard, ".bbs"));
  ReopenListAfter(step.plan);
  if (result.kind == StepResult::kDone) return;
  // The record was not what the review read: the answer is not carried out.
  ShowChangedMeanwhile(result.differing);
}

void ReviewBoard() {
  g_maint.CurrentBoard = BoardPrompt();
  if (g_maint.CurrentBoard == 0) {
    WriteLine(kAborted);
    return;
  }
  BoardsTaken taken;
  if (!TakeBoard(g_maint.CurrentBoard)) return;
  // RecordCount counts whole records only; a shorter piece at the end is never read.
  if (!OpenListFile(g_maint.CurrentBoard)) {
    WriteLine(kNoSuchBoard);
    return;
  }
  WriteLineEnd();

  for (long i = 1; i <= g_maint.RecordCount; ++i) {
    ReadRecord(i);
    if (IsDeleted(g_maint.CurrentRecord)) continue;
    ReviewEntry(i);
  }
  CloseListFile();
  WriteLine("Wait...");

  // The board directory is read once; only the numbers whose data file is
  // among its names are looked at.
  if (g_maint.RecordCount + 1 > kHighestDataFileNumber) return;
  std::string boardDirectory = DirectoryPart(DataFileName(1));
  DirectoryContents contents = ListDosDirectory(boardDirectory);
  if (contents.error != 0 && !IsAbsence(contents.error)) EndRunWithReport(contents.error, "open", boardDirectory);
  SpellingIndex names = IndexSpellings(contents.names);
  for (long n : DataFilesBeyondList(g_maint.CurrentBoard, g_maint.RecordCount, names)) {
    if (FileExists(DataFileName(n))) ReviewFileWithoutEntry(n);
  }
}
