// entryinst: sets one board-entry bit of every user, board by board, from the
// board's ENTRY.LST (listed users get the board) or EXCEPT.LST (listed users
// lose it), or without either from the users' levels.
//
// The user ID file is read once, a block of records at a time, and what the
// passes look at of each user (ID, level, entry sets) is kept in compact
// arrays; no buffer of the whole file is held. Each list board's pass runs
// over those arrays in file order. Each board only ever touches its own bit,
// so the level boards, which only set bits, are made together in one sweep
// over the users: a level board's pass is due once its lines are shown, and
// the sweep makes every due one before the records are written. At the end
// the records are read again block by block and written back with their new
// entry sets, as the record-by-record passes would have rewritten them.
// Whenever the run ends through the I/O error report after the load, the due
// passes are made and the records written back first: they then hold exactly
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
#include "platform/changing_step.h"
#include "platform/console.h"
#include "platform/dos_error.h"
#include "platform/dos_file.h"
#include "platform/program_info.h"
#include "platform/run_end.h"
#include "platform/sjis.h"
#include "platform/step_plan.h"
#include "records/user_record.h"
#include "usertools/entryinst_usage.h"
#include "usertools/list_file_reader.h"
#include "usertools/user_file.h"
#include "usertools/user_file_lock.h"

namespace {

constexpr std::size_t kListPathMax = 64;
// Records read or written a block at a time: about 64 KB.
constexpr std::size_t kBlockRecords = 190;
constexpr std::uint8_t kAllBoardsLevel = 5;
constexpr std::size_t kLevels = 256;

// The three entry sets lie together in the record: 122..140.
constexpr std::size_t kSetsOffset = kBoardEntries;
constexpr std::size_t kSetsSize = kDbsoBoardEntries + kDbsoBoardEntriesSize - kBoardEntries;

using EntrySets = std::array<std::uint8_t, kSetsSize>;

// Program-wide state: the open user ID file, the block its records pass
// through, what the passes look at of each user and the entry sets as the
// passes have left them so far, and the bits that the level boards due so far
// set, by level. The sets are held a byte column at a time (byte b of every
// user's sets together), so that a board's pass works on one short column.
struct InstallerState {
  DosFile userFile;
  // The same file opened twice again for the write-back, which reads the
  // records through one descriptor and writes them through the other, each
  // from the first record on: fusefat reads and writes a descriptor at the
  // place its own earlier calls left, whatever the offset asked for.
  DosFile rereader;
  DosFile writer;
  std::vector<std::uint8_t> block;  // kBlockRecords records
  std::size_t userCount = 0;        // the whole records when the file was read
  std::vector<std::uint64_t> idBytes;  // NameKey::bytes of each UserId
  std::vector<std::uint8_t> idLengths; // its length (at most 38)
  std::vector<std::uint8_t> sysop;     // 0FFh where UserId is "SYSOP", byte for byte
  std::vector<std::uint8_t> levels;
  std::array<std::vector<std::uint8_t>, kSetsSize> sets;  // record bytes 122..140
  std::array<EntrySets, kLevels> levelBits{};
  bool levelBitsDue = false;
  ListFileReader list;  // the list file of the board being installed; its buffers serve every board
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

// Bit k of a kind's set, within the three sets: the byte and its mask (0 for
// a bit outside the set, which is never written).
struct SetBit {
  std::size_t byte = 0;
  std::uint8_t mask = 0;
};

SetBit BitOf(const BoardKind& kind, std::size_t k) {
  if (k / 8 >= kind.setSize) return {};
  return {kind.setOffset - kSetsOffset + k / 8, static_cast<std::uint8_t>(1u << (k % 8))};
}

// What one board's pass uses of its configuration record.
struct BoardFacts {
  std::string title;
  std::string directory;
  std::int16_t levelA = 0;
  std::int16_t levelB = 0;
};

enum class PassMode { kInclusion, kExclusion };

// Makes the level boards' passes that are due: every user gets the bits that
// the boards give to the user's level.
void MakeDueLevelPasses() {
  if (!g_installer.levelBitsDue) return;
  for (std::size_t b = 0; b < kSetsSize; ++b) {
    std::array<std::uint8_t, kLevels> bits{};
    bool any = false;
    for (std::size_t level = 0; level < kLevels; ++level) {
      bits[level] = g_installer.levelBits[level][b];
      any = any || bits[level] != 0;
    }
    if (!any) continue;
    std::uint8_t* column = g_installer.sets[b].data();
    for (std::size_t i = 0; i < g_installer.userCount; ++i) {
      column[i] = static_cast<std::uint8_t>(column[i] | bits[g_installer.levels[i]]);
    }
  }
  g_installer.levelBits = {};
  g_installer.levelBitsDue = false;
}

// The records first..first+count-1 in the block, read from the file.
std::span<std::uint8_t> ReadBlock(DosFile& file, std::size_t first, std::size_t count) {
  std::span<std::uint8_t> bytes(g_installer.block.data(), count * kUserRecordSize);
  MustSeek(file, static_cast<std::int64_t>(first * kUserRecordSize));
  MustRead(file, bytes);
  return bytes;
}

// Makes the passes due and writes every record back with its sets: each block
// of records is read again and written with the sets put in.
void WriteBackRecords() {
  MakeDueLevelPasses();
  if (!g_installer.writer.IsOpen()) {
    MustOpenExisting(g_installer.rereader, g_installer.userFile.Path());
    MustOpenExisting(g_installer.writer, g_installer.userFile.Path());
  }
  for (std::size_t first = 0; first < g_installer.userCount; first += kBlockRecords) {
    std::size_t count = std::min(kBlockRecords, g_installer.userCount - first);
    std::span<std::uint8_t> bytes = ReadBlock(g_installer.rereader, first, count);
    for (std::size_t b = 0; b < kSetsSize; ++b) {
      const std::uint8_t* column = g_installer.sets[b].data() + first;
      for (std::size_t i = 0; i < count; ++i) bytes[i * kUserRecordSize + kSetsOffset + b] = column[i];
    }
    MustSeek(g_installer.writer, static_cast<std::int64_t>(first * kUserRecordSize));
    MustWrite(g_installer.writer, bytes);
  }
}

// The write-back of a run that ends through the I/O error report: a step like
// the last one, with the ending signals held; the run ends right after it.
void WriteBackBeforeReport() {
  BeginChangingStep();
  WriteBackRecords();
}

// The last write-back, as the plan engine's step.
void WriteBackInPlace(void*, std::size_t) {
  WriteBackRecords();
  MustSync(g_installer.writer);
  MustClose(g_installer.writer);
  MustClose(g_installer.rereader);
}

void LoadUserFile() {
  std::int64_t count = UserRecordCount(g_installer.userFile);
  auto users = static_cast<std::size_t>(count);
  try {
    g_installer.block.resize(kBlockRecords * kUserRecordSize);
    g_installer.idBytes.resize(users);
    g_installer.idLengths.resize(users);
    g_installer.sysop.resize(users);
    g_installer.levels.resize(users);
    for (std::vector<std::uint8_t>& column : g_installer.sets) column.resize(users);
  } catch (const std::bad_alloc&) {
    EndRunWithReport(kRuntimeHeapOverflow, "allocate", kUserFileName);  // nothing changed yet
  }
  g_installer.userCount = users;
  for (std::size_t first = 0; first < users; first += kBlockRecords) {
    std::size_t blockCount = std::min(kBlockRecords, users - first);
    std::span<std::uint8_t> bytes = ReadBlock(g_installer.userFile, first, blockCount);
    for (std::size_t i = 0; i < blockCount; ++i) {
      const std::uint8_t* record = bytes.data() + i * kUserRecordSize;
      std::size_t idLength = std::min<std::size_t>(record[kUserId], kUserIdMax);
      std::string_view id(reinterpret_cast<const char*>(record + kUserId + 1), idLength);
      NameKey key = KeyOf(id);
      g_installer.idBytes[first + i] = key.bytes;
      g_installer.idLengths[first + i] = static_cast<std::uint8_t>(key.length);
      g_installer.sysop[first + i] = id == "SYSOP" ? 0xFF : 0;
      g_installer.levels[first + i] = record[kUserLevel];
      for (std::size_t b = 0; b < kSetsSize; ++b) g_installer.sets[b][first + i] = record[kSetsOffset + b];
    }
  }
}

// The first user from `n` on whose ID equals the name and who is not SYSOP
// (SYSOP never takes a line); the user count when there is none.
std::size_t NextListedUser(std::size_t n, const NameKey& name) {
  for (; n < g_installer.userCount; ++n) {
    if (g_installer.idBytes[n] == name.bytes && g_installer.idLengths[n] == name.length &&
        g_installer.sysop[n] == 0) {
      return n;
    }
  }
  return g_installer.userCount;
}

// The bit of the users from..to-1, none of them listed: SYSOP gets the board,
// the others get it from an exclusion list and lose it from an inclusion list.
void SetUnlisted(std::uint8_t* column, std::size_t from, std::size_t to, PassMode mode, std::uint8_t mask) {
  if (mode == PassMode::kExclusion) {
    for (std::size_t i = from; i < to; ++i) column[i] = static_cast<std::uint8_t>(column[i] | mask);
    return;
  }
  const std::uint8_t* sysop = g_installer.sysop.data();
  for (std::size_t i = from; i < to; ++i) {
    column[i] = static_cast<std::uint8_t>((column[i] & ~mask) | (sysop[i] & mask));
  }
}

// The merge of the list's names with the records in file order.
void ListPass(ListFileReader& list, PassMode mode, const BoardKind& kind, std::size_t k) {
  const std::int16_t idLength = IdLength(g_host.Define);
  const SetBit bit = BitOf(kind, k);
  std::uint8_t* column = g_installer.sets[bit.byte].data();
  NameKey current = ReadListName(list, idLength);
  std::size_t n = 0;
  for (;;) {
    std::size_t listed = NextListedUser(n, current);
    SetUnlisted(column, n, listed, mode, bit.mask);
    if (listed == g_installer.userCount) return;
    // A failing read here ends the run before this record is changed.
    if (!ListAtEnd(list)) current = ReadListName(list, idLength);
    std::uint8_t& byte = column[listed];
    byte = static_cast<std::uint8_t>(mode == PassMode::kInclusion ? byte | bit.mask : byte & ~bit.mask);
    n = listed + 1;
  }
}

// Makes a level board's pass due: its bit for every level that reaches it.
void DueLevelPass(const BoardFacts& board, const BoardKind& kind, std::size_t k) {
  const SetBit bit = BitOf(kind, k);
  for (int level = 0; level < static_cast<int>(kLevels); ++level) {
    if (level == kAllBoardsLevel || level >= board.levelA || level >= board.levelB) {
      std::uint8_t& byte = g_installer.levelBits[static_cast<std::size_t>(level)][bit.byte];
      byte = static_cast<std::uint8_t>(byte | bit.mask);
    }
  }
  g_installer.levelBitsDue = true;
}

// Opens a board's list file for its pass: true when the list exists. A list
// that exists is the board's membership whatever its mode, so one that does
// not open for reading and writing (a read-only one) is opened for reading
// only. A name that is not there, or a directory of that name, is no list.
// One that is there but cannot be read (no permission; a FIFO, socket or
// device, which the file services refuse), or one that cannot be looked for
// (a board directory that may not be searched), ends the run through the I/O
// error report before the board's pass: taking it for absent would hand the
// board out by level to users the list keeps out.
bool OpenListFile(DosFile& file, const std::string& name) {
  int error = OpenExistingFile(file, name);
  if (error == kDosAccessDenied) error = OpenFileForReading(file, name);
  if (error == 0) return true;
  if (IsAbsence(error)) return false;
  if (error == kDosAccessDenied && ProbeName(name, false).isDirectory) return false;
  EndRunWithReport(error, "open", name);
}

void InstallBoard(const BoardFacts& board, const BoardKind& kind, std::size_t k) {
  WriteLine(board.title);
  std::string entryPath = CutText(board.directory + "ENTRY.LST", kListPathMax);
  std::string exceptPath = CutText(board.directory + "EXCEPT.LST", kListPathMax);
  WriteText("Entry Board Install \x92\x86");  // "Entry Board Install 中"
  // The existence test opens the list; the file opened so is the one the
  // pass reads. ENTRY.LST, when it exists, is the board's list.
  ListFileReader& list = g_installer.list;
  PassMode mode = PassMode::kInclusion;
  bool withList = false;
  if (OpenListFile(list.file, entryPath)) {
    list.name = entryPath;
    withList = true;
  } else if (OpenListFile(list.file, exceptPath)) {
    list.name = exceptPath;
    mode = PassMode::kExclusion;
    withList = true;
  }
  if (withList) {
    WriteText(" (File mode)...");
    FlushConsole();
    StartListFile(list);
    ListPass(list, mode, kind, k);
    if (int error = CloseFile(list.file); error != 0) EndRunWithReport(error, "close", list.name);
  } else {
    WriteText("...");
    FlushConsole();
    DueLevelPass(board, kind, k);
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
  HandleCommandLine(argc, argv, kEntryinstUsage);
  LoadHostConfig(HostConfigVariant::kStandard);
  TakeUserFile(LockMode::kExclusive, true);
  // A file that does not open for reading and writing counts as missing.
  if (!OpenUserFile(g_installer.userFile, kUserFileName)) {
    // "IDS.BBS がありません。"
    WriteLine("IDS.BBS \x82\xAA\x82\xA0\x82\xE8\x82\xDC\x82\xB9\x82\xF1\x81" "B");
    EndRunWithoutUserFile();
  }
  LoadUserFile();
  SetBeforeReportHook(WriteBackBeforeReport);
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
  // One file changed in place: a step of the plan engine without a plan file.
  PlanDraft step = StartPlan(kUserPlanName, "entryinst");
  PlanUpdate(step, kUserFileName);
  StepHooks hooks;
  hooks.update = WriteBackInPlace;
  (void)RunStep(step.plan, kUserFileName, hooks);
  MustClose(g_installer.userFile);
  EndRun(kExitSuccess);
}
