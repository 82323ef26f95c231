// Menu item 2: moves one entry with its stored files to another file board. The
// record is appended to the destination list, the stored files are copied under
// the new number, and only when every copy completed are the originals removed
// and the source entry marked deleted.
#include <string>

#include "filemaint/file_list.h"
#include "filemaint/messages.h"
#include "filemaint/operations.h"
#include "filemaint/selection.h"
#include "filemaint/state.h"
#include "hostcfg/text_helpers.h"
#include "platform/console.h"
#include "platform/dos_file.h"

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

}  // namespace

void MoveEntry() {
  WriteText(kSourcePrefix);
  long source = BoardPrompt();
  if (source == 0) return;
  WriteLineEnd();
  if (!OpenListWithRecords(source)) return;
  long n = AskEntryNumber();
  if (n == 0) {
    CloseListFile();
    return;
  }
  ReadRecord(n);
  if (IsDeleted(g_maint.CurrentRecord)) {
    WriteLine(kAlreadyDeleted);
    CloseListFile();
    return;
  }
  WriteLineEnd();
  WriteText(kDestinationPrefix);
  long destination = BoardPrompt();
  if (destination <= 0 || destination == source) {
    WriteLine(kInvalidBoard);
    CloseListFile();
    return;
  }

  std::string destinationListName = ListFileName(destination, ".bbs");
  DosFile destinationList;
  if (FileExists(destinationListName)) {
    MustOpenExisting(destinationList, destinationListName);
  } else {
    MustCreate(destinationList, destinationListName);
  }
  long m = CountRecords(destinationList);

  std::string sourceData = DataFileNameOf(source, n);
  std::string destinationData = DataFileNameOf(destination, m + 1);
  if (FileExists(destinationData)) {
    WriteText(destinationData);
    WriteLine(kAlreadyExists);
    MustClose(destinationList);
    CloseListFile();
    return;
  }
  if (!CopyWithAttributes(sourceData, destinationData)) {
    WriteLine(kCopyFailed);
    MustClose(destinationList);
    CloseListFile();
    return;
  }
  std::string sourceDescription = DescriptionFileNameOf(source, n);
  std::string destinationDescription = DescriptionFileNameOf(destination, m + 1);
  if (FileExists(sourceDescription) &&
      !CopyWithAttributes(sourceDescription, destinationDescription)) {
    // Nothing is moved unless both copies are whole: the data file's copy goes.
    WriteLine(kCopyFailed);
    RemoveFile(destinationData);
    MustClose(destinationList);
    CloseListFile();
    return;
  }

  MustSeek(destinationList, static_cast<std::int64_t>(m) * static_cast<std::int64_t>(kFileEntrySize));
  MustWrite(destinationList, g_maint.CurrentRecord.bytes);
  MustSync(destinationList);
  MustClose(destinationList);

  if (FileExists(sourceDescription)) RemoveFile(sourceDescription);
  RemoveFile(sourceData);
  g_maint.CurrentRecord.bytes[kDeletedMarkOffset] = kDeletedMark;
  WriteRecord(n);
  CloseListFile();
}
