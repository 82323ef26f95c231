// entryinst: sets one board-entry bit of every user, board by board, from the
// board's ENTRY.LST (listed users get the board) or EXCEPT.LST (listed users
// lose it), or without either from the users' levels.
//
// The whole user ID file is read into memory once; each board's pass runs over
// the records in memory, in file order, and the records go back to the file in
// one write at the end. Whenever the run ends through the I/O error report
// after the load, the records are written back first: they then hold exactly
// what a record-by-record rewrite would have left on disk (the boards before
// complete, the failing board up to its current record). Each board's title
// and its "Entry Board Install" line reach the console before its pass, so a
// console that fails there ends the run with the boards before it installed.
#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <new>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "hostcfg/host_config.h"
#include "hostcfg/text_helpers.h"
#include "platform/console.h"
#include "platform/dos_error.h"
#include "platform/dos_file.h"
#include "platform/changing_step.h"
#include "platform/run_end.h"
#include "platform/program_info.h"
#include "usertools/entryinst_usage.h"
#include "usertools/user_file.h"
#include "usertools/user_file_lock.h"
#include "usertools/user_record.h"

namespace {

constexpr std::size_t kListPathMax = 64;
constexpr std::size_t kListNameMax = 8;
constexpr std::uint8_t kAllBoardsLevel = 5;
constexpr char kListFileEnd = '\x1A';  // Ctrl-Z ends a text file

// The three entry sets lie together in the record: 122..140.
constexpr std::size_t kSetsOffset = kBoardEntries;
constexpr std::size_t kSetsSize = kDbsoBoardEntries + kDbsoBoardEntriesSize - kBoardEntries;

// A text of up to 8 bytes, packed for comparing: two keys are equal exactly
// when the texts have equal length and equal bytes. A longer text keeps only
// its length, which no list name (at most 8 bytes) can have, so it never
// equals one.
struct NameKey {
  std::uint64_t bytes = 0;
  std::size_t length = 0;
  bool operator==(const NameKey&) const = default;
};

NameKey KeyOf(std::string_view text) {
  NameKey key;
  key.length = text.size();
  if (text.size() <= kListNameMax) {
    for (std::size_t i = 0; i < text.size(); ++i) {
      key.bytes |= static_cast<std::uint64_t>(static_cast<std::uint8_t>(text[i])) << (8 * i);
    }
  }
  return key;
}

// What the passes look at of one user, taken from the record once.
struct UserEntry {
  NameKey id;
  std::uint8_t level = 0;
  bool sysop = false;  // UserId is "SYSOP", byte for byte
  std::array<std::uint8_t, kSetsSize> sets{};  // record bytes 122..140
};

// Program-wide state: the open user ID file, its records as read, and each
// user's ID, level and entry sets as the passes have left them so far.
struct InstallerState {
  DosFile userFile;
  std::vector<std::uint8_t> records;  // every whole record of the file
  std::vector<UserEntry> users;
};
InstallerState g_installer;

// One kind of board: where its set lies in the record.
struct BoardKind {
  std::size_t setOffset;  // within the record
  std::size_t setSize;
};
constexpr BoardKind kBoards{kBoardEntries, kBoardEntriesSize};
constexpr BoardKind kFileBoards{kFileBoardEntries, kFileBoardEntriesSize};
constexpr BoardKind kDbsoBoards{kDbsoBoardEntries, kDbsoBoardEntriesSize};

// What one board's pass uses of its configuration record.
struct BoardFacts {
  std::string title;
  std::string directory;
  std::int16_t levelA = 0;
  std::int16_t levelB = 0;
};

enum class PassMode { kInclusion, kExclusion };

std::span<std::uint8_t> SetOf(UserEntry& user, const BoardKind& kind) {
  return std::span(user.sets).subspan(kind.setOffset - kSetsOffset, kind.setSize);
}

// Puts the sets back into the record bytes and writes every record to the file.
void WriteBackRecords() {
  for (std::size_t i = 0; i < g_installer.users.size(); ++i) {
    const UserEntry& user = g_installer.users[i];
    std::copy(user.sets.begin(), user.sets.end(),
              g_installer.records.begin() +
                  static_cast<std::ptrdiff_t>(i * kUserRecordSize + kSetsOffset));
  }
  WriteWholeRecords(g_installer.userFile, g_installer.records);
}

void LoadUserFile() {
  std::int64_t count = UserRecordCount(g_installer.userFile);
  try {
    g_installer.records = ReadWholeRecords(g_installer.userFile, count);
    g_installer.users.resize(static_cast<std::size_t>(count));
  } catch (const std::bad_alloc&) {
    EndRunWithReport(kRuntimeHeapOverflow, "allocate", kUserFileName);  // nothing changed yet
  }
  for (std::size_t i = 0; i < g_installer.users.size(); ++i) {
    UserRecord record = RecordAt(g_installer.records, i);
    std::string id = UserId(record);
    g_installer.users[i].id = KeyOf(id);
    g_installer.users[i].level = UserLevel(record);
    g_installer.users[i].sysop = id == "SYSOP";
    std::copy_n(record.bytes.begin() + kSetsOffset, kSetsSize, g_installer.users[i].sets.begin());
  }
}

// A list file read as text: lines end with LF (a CR ends the line's text), and
// the file ends at its physical end or at a Ctrl-Z.
struct ListFile {
  DosFile file;
  std::string name;  // as built, for reports
  std::array<char, 16 * 1024> buffer{};
  std::size_t start = 0;
  std::size_t end = 0;
  bool physicalEnd = false;
};

bool ListAtEnd(ListFile& list) {
  if (list.start == list.end && !list.physicalEnd) {
    std::size_t got = 0;
    if (int error = ReadBytes(list.file, list.buffer.data(), list.buffer.size(), got); error != 0) {
      EndRunWithReport(error, "read", list.name);
    }
    list.start = 0;
    list.end = got;
    if (got == 0) list.physicalEnd = true;
  }
  return list.start == list.end || list.buffer[list.start] == kListFileEnd;
}

// The next line's name: its first 8 bytes, then cut to IdLength, upper-cased.
// At the end of the file the name is empty.
NameKey ReadListName(ListFile& list, std::int16_t idLength) {
  std::array<char, kListNameMax> name{};
  std::size_t length = 0;
  bool textEnded = false;
  while (!ListAtEnd(list)) {
    // The buffered bytes up to a line feed or a Ctrl-Z.
    const char* begin = list.buffer.data() + list.start;
    const char* stop = list.buffer.data() + list.end;
    const void* lineFeed = std::memchr(begin, '\n', static_cast<std::size_t>(stop - begin));
    const char* p = lineFeed != nullptr ? static_cast<const char*>(lineFeed) : stop;
    if (const void* fileEnd = std::memchr(begin, kListFileEnd, static_cast<std::size_t>(p - begin))) {
      p = static_cast<const char*>(fileEnd);
    }
    for (const char* q = begin; q != p && !textEnded && length < kListNameMax; ++q) {
      if (*q == '\r') textEnded = true;
      else name[length++] = *q;
    }
    list.start += static_cast<std::size_t>(p - begin);
    if (p != stop && *p == '\n') {
      ++list.start;
      break;
    }
  }
  std::size_t keep = idLength > 0 ? static_cast<std::size_t>(idLength) : 0;
  std::string_view text(name.data(), std::min(length, keep));
  bool hasLowerCase = std::any_of(text.begin(), text.end(), [](char c) { return c >= 'a' && c <= 'z'; });
  return hasLowerCase ? KeyOf(SjisUpperCase(text)) : KeyOf(text);
}

// The merge of the list's names with the records in file order.
void ListPass(ListFile& list, PassMode mode, const BoardKind& kind, std::size_t k) {
  const std::int16_t idLength = IdLength(g_host.Define);
  NameKey current = ReadListName(list, idLength);
  for (std::size_t n = 0; n < g_installer.users.size(); ++n) {
    bool enter;
    if (g_installer.users[n].sysop) {
      enter = true;
    } else if (g_installer.users[n].id == current) {
      enter = mode == PassMode::kInclusion;
      // A failing read here ends the run before this record is changed.
      if (!ListAtEnd(list)) current = ReadListName(list, idLength);
    } else {
      enter = mode == PassMode::kExclusion;
    }
    std::span<std::uint8_t> set = SetOf(g_installer.users[n], kind);
    if (enter) SetEntryBit(set, k);
    else ClearEntryBit(set, k);
  }
}

void LevelPass(const BoardFacts& board, const BoardKind& kind, std::size_t k) {
  for (UserEntry& user : g_installer.users) {
    int level = user.level;
    if (level == kAllBoardsLevel || level >= board.levelA || level >= board.levelB) {
      SetEntryBit(SetOf(user, kind), k);
    }
  }
}

void InstallBoard(const BoardFacts& board, const BoardKind& kind, std::size_t k) {
  WriteLine(board.title);
  std::string entryPath = CutText(board.directory + "ENTRY.LST", kListPathMax);
  std::string exceptPath = CutText(board.directory + "EXCEPT.LST", kListPathMax);
  WriteText("Entry Board Install \x92\x86");  // "Entry Board Install 中"
  const std::string* listPath = nullptr;
  PassMode mode = PassMode::kInclusion;
  if (FileExists(entryPath)) {
    listPath = &entryPath;
  } else if (FileExists(exceptPath)) {
    listPath = &exceptPath;
    mode = PassMode::kExclusion;
  }
  if (listPath != nullptr) {
    ListFile list;
    list.name = *listPath;
    if (int error = OpenFileForReading(list.file, list.name); error != 0) {
      EndRunWithReport(error, "open", list.name);
    }
    WriteText(" (File mode)...");
    FlushConsole();
    ListPass(list, mode, kind, k);
    if (int error = CloseFile(list.file); error != 0) EndRunWithReport(error, "close", list.name);
  } else {
    WriteText("...");
    FlushConsole();
    LevelPass(board, kind, k);
  }
  WriteLine("\x8FI\x97\xB9\x82\xB5\x82\xDC\x82\xB5\x82\xBD\x81" "B");  // "終了しました。"
  WriteLineEnd();
}

template <typename Record>
BoardFacts FactsOf(const Record& record) {
  return {Title(record), Directory(record), LevelA(record), LevelB(record)};
}

}  // namespace

int main(int argc, char** argv) {
  HandleHelpOrVersion(argc, argv, {"entryinst", kEntryinstAbout, {}, kEntryinstFiles});
  LoadHostConfig(HostConfigVariant::kStandard);
  TakeUserFile(LockMode::kExclusive, true);
  // A file that does not open for reading and writing counts as missing.
  if (!OpenUserFile(g_installer.userFile, kUserFileName)) {
    // "IDS.BBS がありません。"
    WriteLine("IDS.BBS \x82\xAA\x82\xA0\x82\xE8\x82\xDC\x82\xB9\x82\xF1\x81" "B");
    EndRun(kExitFailure);
  }
  LoadUserFile();
  SetBeforeReportHook(WriteBackRecords);
  for (int k = 1; k <= g_host.LastBoard; ++k) {
    InstallBoard(FactsOf(*g_host.Boards[k]), kBoards, static_cast<std::size_t>(k));
  }
  for (int k = 1; k <= g_host.FileBoardCount; ++k) {
    InstallBoard(FactsOf(*g_host.FileBoards[k]), kFileBoards, static_cast<std::size_t>(k));
  }
  for (int k = 1; k <= g_host.DbsoCount; ++k) {
    InstallBoard(FactsOf(*g_host.DbsoBoards[k]), kDbsoBoards, static_cast<std::size_t>(k));
  }
  SetBeforeReportHook(nullptr);  // a failing write-back reports itself
  BeginChangingStep();
  WriteBackRecords();
  MustSync(g_installer.userFile);
  EndChangingStep();
  MustClose(g_installer.userFile);
  EndRun(kExitSuccess);
}
