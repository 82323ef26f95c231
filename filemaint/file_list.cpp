// File lists files<nn>.bbs, the stored files of their entries and the listing.
#include "filemaint/file_list.h"

#include <cstdint>
#include <vector>

#include "filemaint/messages.h"
#include "filemaint/state.h"
#include "hostcfg/host_config.h"
#include "platform/console.h"
#include "platform/dos_error.h"
#include "platform/keys.h"
#include "platform/number_text.h"
#include "platform/sjis.h"

namespace {

constexpr std::size_t kStoredNameMax = 64;
constexpr std::size_t kInfoShown = 9;
constexpr std::size_t kNamePadTo = 13;
constexpr std::size_t kReviewNameColumns = 13;
constexpr std::uint8_t kCtrlC = 3;

}  // namespace

std::string BoardDirectoryText(long board) {
  if (board < 1 || board > g_host.FileBoardCount) return {};
  const BoardRecord* record = g_host.FileBoards[static_cast<std::size_t>(board)];
  return record == nullptr ? std::string() : Directory(*record);
}

// The entry number as the digits of the stored files' names: four with leading
// zeros. A number above 9999 (a list longer than the host ever writes) keeps all
// its digits: cut to four, entry 12345 would name entry 2345's files, and the
// operations would delete, rename or archive another entry's data.
std::string EntryNumberDigits(long n) {
  if (n >= 0 && n <= 9999) return ZeroPad(static_cast<std::uint16_t>(n), 4);
  return std::to_string(n);
}

std::int64_t RecordPosition(long n) {
  return static_cast<std::int64_t>(n - 1) * static_cast<std::int64_t>(kFileEntrySize);
}

std::string ListFileName(long board, std::string_view extension) {
  long wrapped = board % 100;
  if (wrapped < 0) wrapped += 100;
  return "files" + ZeroPad(static_cast<std::uint16_t>(wrapped), 2) + std::string(extension);
}

std::string DataFileNameOf(long board, long n) {
  return CutText(BoardDirectoryText(board) + "FILE" + EntryNumberDigits(n) + ".BIN", kStoredNameMax);
}

std::string DescriptionFileNameOf(long board, long n) {
  return CutText(BoardDirectoryText(board) + "MESS\\MESS" + EntryNumberDigits(n) + ".TXT", kStoredNameMax);
}

std::string DataFileName(long n) { return DataFileNameOf(g_maint.CurrentBoard, n); }

std::string DescriptionFileName(long n) { return DescriptionFileNameOf(g_maint.CurrentBoard, n); }

std::string EntryLineText(const FileEntry& entry, long n) {
  if (IsDeleted(entry)) return {};
  std::string name = FileName(entry);
  std::string line = RightAligned(n, 3);
  line += NumberMark(entry) ? "*" : ":";
  line += SafeText(name);
  if (name.size() <= kNamePadTo - 1) line += Blanks(kNamePadTo - name.size());
  // The size in 8-byte units rounded up, in full whatever its width.
  std::int64_t figure = (static_cast<std::int64_t>(Size(entry)) + 7) / 8;
  line += RightAligned(figure, 3);
  line += "K ";
  line += SafeText(CutText(Info(entry), kInfoShown));
  line += EndMark(entry) ? " " : "*";
  return line;
}

std::string ReviewLineText(const FileEntry& entry, long i, std::string_view dataFileName) {
  std::string name = FileName(entry);
  std::string line = EntryNumberDigits(i) + " " + SafeText(name);
  if (name.size() < kReviewNameColumns) line += Blanks(kReviewNameColumns - name.size());
  line += dataFileName;
  return line;
}

void ShowEntryLine(long n) {
  if (IsDeleted(g_maint.CurrentRecord)) return;
  WriteLine(EntryLineText(g_maint.CurrentRecord, n));
}

void ShowFileList() {
  WriteLineEnd();
  BeginKeystrokes();
  bool stopped = false;
  for (long n = 1; n <= g_maint.RecordCount && !stopped; ++n) {
    ReadNextRecord();
    ShowEntryLine(n);
    while (!stopped && KeyWaiting()) {
      std::uint8_t key = ReadRawKey();
      if (key == 'C' || key == 'c' || key == kCtrlC) {
        stopped = true;
      } else if (key == 'S' || key == 's') {
        WaitForKeystroke();  // the key that ends the pause is handled by this loop
      }
    }
  }
  EndKeystrokes();
  WriteLineEnd();
  MustSeek(g_maint.ListFile, 0);
}

long CountRecords(const DosFile& list) {
  return static_cast<long>(MustSize(list) / static_cast<std::int64_t>(kFileEntrySize));
}

bool OpenListFile(long board) {
  if (!OpenIfPresent(g_maint.ListFile, ListFileName(board, ".bbs"))) return false;
  g_maint.RecordCount = CountRecords(g_maint.ListFile);
  return true;
}

bool OpenListWithRecords(long board) {
  if (!OpenListFile(board)) {
    WriteLine(kNoSuchBoard);
    return false;
  }
  if (g_maint.RecordCount == 0) {
    WriteLine(kNoFiles);
    CloseListFile();
    return false;
  }
  return true;
}

void ReadNextRecord() { MustRead(g_maint.ListFile, g_maint.CurrentRecord.bytes); }

void ReadRecord(long n) {
  MustSeek(g_maint.ListFile, RecordPosition(n));
  ReadNextRecord();
}

void WriteRecord(long n) {
  MustSeek(g_maint.ListFile, RecordPosition(n));
  MustWrite(g_maint.ListFile, g_maint.CurrentRecord.bytes);
}

void CloseListFile() { MustClose(g_maint.ListFile); }

ListClosedOnReturn::~ListClosedOnReturn() {
  if (g_maint.ListFile.IsOpen()) CloseListFile();
}
