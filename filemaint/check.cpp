#include "filemaint/check.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <map>
#include <vector>

#include "filemaint/board_audit.h"
#include "filemaint/board_step.h"
#include "filemaint/file_list.h"
#include "filemaint/messages.h"
#include "hostcfg/host_config.h"
#include "platform/console.h"
#include "platform/diagnostics.h"
#include "platform/directory_scan.h"
#include "platform/dos_error.h"
#include "platform/dos_file.h"
#include "platform/host_lock.h"
#include "platform/number_text.h"
#include "platform/program_info.h"
#include "platform/run_end.h"
#include "platform/safe_path.h"
#include "platform/sjis.h"
#include "platform/step_plan.h"
#include "records/file_entry.h"

namespace {

// What is wrong, the last field of a finding: no half-width blank in any.
// "ファイルの実体がありません。"
const std::string_view kDataMissing = kNoDataFile.substr(1);
// "ファイルを読み書きで開けません。"
constexpr std::string_view kDataCannotOpen =
    "\x83t\x83@\x83" "C\x83\x8B\x82\xF0\x93\xC7\x82\xDD\x8F\x91\x82\xAB\x82\xC5\x8AJ\x82\xAF\x82\xDC\x82\xB9"
    "\x82\xF1\x81" "B";
// "ファイルサイズ不整合。(一覧" + Size + "バイト/実体" + length + "バイト)"
constexpr std::string_view kSizeDiffersListed =
    "\x83t\x83@\x83" "C\x83\x8B\x83T\x83" "C\x83Y\x95s\x90\xAE\x8D\x87\x81" "B(\x88\xEA\x97\x97";
constexpr std::string_view kSizeDiffersStored = "\x83o\x83" "C\x83g/\x8E\xC0\x91\xCC";
constexpr std::string_view kBytesClose = "\x83o\x83" "C\x83g)";
// "削除済みのエントリのファイルが残っています。"
constexpr std::string_view kDeletedDataLeft =
    "\x8D\xED\x8F\x9C\x8D\xCF\x82\xDD\x82\xCC\x83G\x83\x93\x83g\x83\x8A\x82\xCC\x83t\x83@\x83" "C\x83\x8B\x82\xAA"
    "\x8E" "c\x82\xC1\x82\xC4\x82\xA2\x82\xDC\x82\xB7\x81" "B";
// "削除済みのエントリの説明ファイルが残っています。"
constexpr std::string_view kDeletedDescriptionLeft =
    "\x8D\xED\x8F\x9C\x8D\xCF\x82\xDD\x82\xCC\x83G\x83\x93\x83g\x83\x8A\x82\xCC\x90\xE0\x96\xBE\x83t\x83@\x83"
    "C\x83\x8B\x82\xAA\x8E" "c\x82\xC1\x82\xC4\x82\xA2\x82\xDC\x82\xB7\x81" "B";
// "不正なファイル名です。" (the review's words for a data file beyond the list)
constexpr std::string_view kBeyondList =
    "\x95s\x90\xB3\x82\xC8\x83t\x83@\x83" "C\x83\x8B\x96\xBC\x82\xC5\x82\xB7\x81" "B";
// "(読み書きで開けません)" after it: the review would not offer this one
constexpr std::string_view kBeyondListCannotOpen =
    "(\x93\xC7\x82\xDD\x8F\x91\x82\xAB\x82\xC5\x8AJ\x82\xAF\x82\xDC\x82\xB9\x82\xF1)";
// "エントリのない説明ファイルです。"
constexpr std::string_view kDescriptionBeyondList =
    "\x83G\x83\x93\x83g\x83\x8A\x82\xCC\x82\xC8\x82\xA2\x90\xE0\x96\xBE\x83t\x83@\x83" "C\x83\x8B\x82\xC5\x82\xB7"
    "\x81" "B";
// "一覧の長さがレコードの整数倍ではありません。(末尾" + n + "バイト)"
constexpr std::string_view kTornList =
    "\x88\xEA\x97\x97\x82\xCC\x92\xB7\x82\xB3\x82\xAA\x83\x8C\x83R\x81[\x83h\x82\xCC\x90\xAE\x90\x94\x94{\x82\xC5"
    "\x82\xCD\x82\xA0\x82\xE8\x82\xDC\x82\xB9\x82\xF1\x81" "B(\x96\x96\x94\xF6";
// "一覧を読めません。"
constexpr std::string_view kListUnreadable = "\x88\xEA\x97\x97\x82\xF0\x93\xC7\x82\xDF\x82\xDC\x82\xB9\x82\xF1\x81" "B";
// "一覧を読み書きで開けません。"
constexpr std::string_view kListCannotOpen =
    "\x88\xEA\x97\x97\x82\xF0\x93\xC7\x82\xDD\x8F\x91\x82\xAB\x82\xC5\x8AJ\x82\xAF\x82\xDC\x82\xB9\x82\xF1\x81" "B";
// "ボードのディレクトリがありません。"
constexpr std::string_view kNoBoardDirectory =
    "\x83{\x81[\x83h\x82\xCC\x83" "f\x83" "B\x83\x8C\x83N\x83g\x83\x8A\x82\xAA\x82\xA0\x82\xE8\x82\xDC\x82\xB9\x82\xF1"
    "\x81" "B";
// "書き換え途中の一覧が残っています。"
constexpr std::string_view kCompanionLeft =
    "\x8F\x91\x82\xAB\x8A\xB7\x82\xA6\x93r\x92\x86\x82\xCC\x88\xEA\x97\x97\x82\xAA\x8E" "c\x82\xC1\x82\xC4\x82\xA2"
    "\x82\xDC\x82\xB7\x81" "B";
// "中断された処理の計画が残っています。"
constexpr std::string_view kPlanLeft =
    "\x92\x86\x92" "f\x82\xB3\x82\xEA\x82\xBD\x8F\x88\x97\x9D\x82\xCC\x8Cv\x89\xE6\x82\xAA\x8E" "c\x82\xC1\x82\xC4"
    "\x82\xA2\x82\xDC\x82\xB7\x81" "B";
// "書きかけの計画が残っています。"
constexpr std::string_view kTornPlanLeft =
    "\x8F\x91\x82\xAB\x82\xA9\x82\xAF\x82\xCC\x8Cv\x89\xE6\x82\xAA\x8E" "c\x82\xC1\x82\xC4\x82\xA2\x82\xDC\x82\xB7"
    "\x81" "B";
// "シンボリックリンクです。" (never followed: not the sysop's own, or in a
// stored file's or a temporary's place)
constexpr std::string_view kSymbolicLink =
    "\x83V\x83\x93\x83{\x83\x8A\x83" "b\x83N\x83\x8A\x83\x93\x83N\x82\xC5\x82\xB7\x81" "B";
// "移動途中のコピーが残っています。"
constexpr std::string_view kCopyLeft =
    "\x88\xDA\x93\xAE\x93r\x92\x86\x82\xCC\x83R\x83s\x81[\x82\xAA\x8E" "c\x82\xC1\x82\xC4\x82\xA2\x82\xDC\x82\xB7"
    "\x81" "B";

// Summary lines.
// "*** ボード " + NN + " (" + list + "): 記録 " + records + " 件、問題 " + findings + " 件"
constexpr std::string_view kBoardSummary = "*** \x83{\x81[\x83h ";
constexpr std::string_view kBoardSummaryRecords = "): \x8BL\x98^ ";
constexpr std::string_view kBoardSummaryFindings = " \x8C\x8F\x81" "A\x96\xE2\x91\xE8 ";
constexpr std::string_view kCount = " \x8C\x8F";
// "*** 合計: 照合したボード " + audited + "、問題 " + findings + " 件、照合できなかったボード " + refused
constexpr std::string_view kRunSummary = "*** \x8D\x87\x8Cv: \x8F\xC6\x8D\x87\x82\xB5\x82\xBD\x83{\x81[\x83h ";
constexpr std::string_view kRunSummaryFindings = "\x81" "A\x96\xE2\x91\xE8 ";
// Starts with the unit of the findings count before it; the refused count follows as the last
// thing on the line.
constexpr std::string_view kRunSummaryRefused =
    " \x8C\x8F\x81" "A\x8F\xC6\x8D\x87\x82\xC5\x82\xAB\x82\xC8\x82\xA9\x82\xC1\x82\xBD\x83{\x81[\x83h ";

// The temporary names of a move's copies: FILEnnnn.$CP and MESSnnnn.$CP.
constexpr std::string_view kCopyExtension = ".$CP";
// Matched by index with the directories in AuditCopies: data files first, descriptions second.
// Reordering one without the other would search for the wrong prefix in a directory.
constexpr std::array<std::string_view, 2> kCopyPrefixes = {"FILE", "MESS"};
// Records read from the list at a time.
constexpr long kRecordsPerRead = 1024;

// Carried through the whole run by RunCheck. A refused board adds to refused alone, so audited and
// refused do not overlap.
struct RunTotals {
  // Drops the summary lines; findings and refusals are still written.
  bool quiet = false;
  long audited = 0;   // boards audited
  long findings = 0;  // on them
  long refused = 0;   // boards held by another program
};

// A directory of the board, read once while the board's lock is held.
struct DirectoryView {
  // Stays false for a directory that is not there; names is then empty, so lookups in it find
  // nothing.
  bool exists = false;
  // Kept after the names are indexed, because LookAtEntry examines single entries through it.
  ScannedDirectory scan;
  SpellingIndex names;
};

// The state of one board's audit. It must not outlive the board's lock, since the cached listings
// are only known to hold while steps on the board are kept out.
struct BoardAudit {
  long board = 0;
  long findings = 0;
  std::map<std::string, DirectoryView> views;  // by directory text ("" the current one)
};

// Writes without counting. AuditBoard uses it directly for a busy board, which counts as refused
// and not as a finding.
void WriteFinding(long board, long entry, std::string_view name, std::string_view what) {
  // Names from the disk may hold control bytes; a finding stays one line.
  WriteSafeText(FindingLine(board, entry, name, what));
  WriteLineEnd();
}

// Findings made during an audit go through here, so that the count in the summary and the exit
// status agree with the lines written.
void Finding(BoardAudit& audit, long entry, std::string_view name, std::string_view what) {
  WriteFinding(audit.board, entry, name, what);
  ++audit.findings;
}

// Returns the cached listing of a directory, reading it on the first request. References stay
// valid while further directories are added, because a std::map does not move its elements;
// AuditBeyondList holds two at once.
DirectoryView& View(BoardAudit& audit, const std::string& directory) {
  auto [it, added] = audit.views.try_emplace(directory);
  DirectoryView& view = it->second;
  // A directory found missing is cached as well, so it is not scanned again and cannot appear
  // halfway through the audit.
  if (!added) return view;
  int error = ScanDirectory(view.scan, directory);
  // A missing directory is an ordinary result, with exists left false. Other errors end the run,
  // since an unread directory would make its files look absent.
  if (error == kDosPathNotFound) return view;
  if (error != 0) EndRunWithReport(error, "open", directory.empty() ? std::string_view(".") : directory);
  view.exists = true;
  view.names = IndexSpellings(view.scan.Names());
  return view;
}

// Whether an entry of the name is in its directory: the listing alone decides.
bool Present(BoardAudit& audit, const std::string& dosName) {
  const DirectoryView& view = View(audit, DirectoryPart(dosName));
  return view.exists && !FindName(view.names, dosName).empty();
}

// A stored file as the audit sees it: found in its directory's listing, then
// looked at once.
StoredFile LookAt(BoardAudit& audit, const std::string& dosName) {
  StoredFile stored;
  const DirectoryView& view = View(audit, DirectoryPart(dosName));
  if (!view.exists) return stored;
  std::string onDisk = FindName(view.names, dosName);
  if (onDisk.empty()) return stored;
  EntryFacts facts;
  if (int error = LookAtEntry(view.scan, onDisk, facts); error != 0) EndRunWithReport(error, "open", dosName);
  stored.present = facts.present;
  stored.opensForWriting = facts.opensForWriting;
  stored.linkNotFollowed = facts.linkNotFollowed;
  stored.length = facts.size;
  return stored;
}

void AuditEntry(BoardAudit& audit, long i, const FileEntry& entry) {
  std::string data = DataFileNameOf(audit.board, i);
  if (IsDeleted(entry)) {
    if (Present(audit, data)) Finding(audit, i, data, kDeletedDataLeft);
    std::string description = DescriptionFileNameOf(audit.board, i);
    if (Present(audit, description)) Finding(audit, i, description, kDeletedDescriptionLeft);
    return;
  }
  StoredFile file = LookAt(audit, data);
  if (file.linkNotFollowed) {
    Finding(audit, i, data, kSymbolicLink);
    return;
  }
  switch (DataFileStateOf(file, Size(entry))) {
    case DataFileState::kInOrder:
      return;
    case DataFileState::kMissing:
      Finding(audit, i, data, kDataMissing);
      return;
    case DataFileState::kCannotOpen:
      Finding(audit, i, data, kDataCannotOpen);
      return;
    case DataFileState::kSizeDiffers:
      Finding(audit, i, data,
              std::string(kSizeDiffersListed) + std::to_string(Size(entry)) + std::string(kSizeDiffersStored) +
                  std::to_string(file.length) + std::string(kBytesClose));
      return;
  }
}

// The list's own findings; the list open for reading with `records` set, or
// closed when it is missing (no records) or cannot be read (false: its
// entries and what lies beyond them cannot be audited).
bool AuditList(BoardAudit& audit, DosFile& list, long& records) {
  records = 0;
  const std::string name = ListFileName(audit.board, ".bbs");
  DirectoryView& current = View(audit, "");
  std::string onDisk = FindName(current.names, name);
  // A missing list counts as readable with no records, so AuditBeyondList will treat the board's
  // stored files as lying beyond it.
  if (onDisk.empty()) return true;
  EntryFacts facts;
  if (int error = LookAtEntry(current.scan, onDisk, facts); error != 0) EndRunWithReport(error, "open", name);
  // The list went away after the listing was read; this is handled like a list that was never
  // there, as is the absence reported by the open below.
  if (!facts.present) return true;
  // Opened as the listing spells it: no second reading of the directory.
  int error = OpenFileForReading(list, onDisk);
  if (IsAbsence(error)) return true;
  if (error == kDosAccessDenied) {
    // Entry 0 marks a finding about the board or its list; FindingLine prints it as "-".
    Finding(audit, 0, name, kListUnreadable);
    return false;
  }
  if (error != 0) EndRunWithReport(error, "open", name);
  // A list that can be read but not written is a finding, yet the audit goes on, since reading is
  // enough for it.
  if (!facts.opensForWriting) Finding(audit, 0, name, kListCannotOpen);
  std::int64_t size = MustSize(list);
  // Bytes after the last whole record. A list of three records and 10 more bytes gives records 3
  // and tail 10; the tail is reported and not read as an entry.
  std::int64_t tail = size % static_cast<std::int64_t>(kFileEntrySize);
  if (tail != 0) Finding(audit, 0, name, std::string(kTornList) + std::to_string(tail) + std::string(kBytesClose));
  records = static_cast<long>(size / static_cast<std::int64_t>(kFileEntrySize));
  return true;
}

// What a step cut short leaves beside the list: the list being rewritten and
// plans, a plan of a move on each board it holds.
void AuditLeftovers(BoardAudit& audit) {
  const DirectoryView& current = View(audit, "");
  std::string companion = ListFileName(audit.board, ".$$$");
  if (!FindName(current.names, companion).empty()) Finding(audit, 0, companion, kCompanionLeft);
  for (long first = 1; first <= g_host.FileBoardCount; ++first) {
    std::string planName = PlanFileName(first);
    std::string onDisk = FindName(current.names, planName);
    if (onDisk.empty()) continue;
    // A plan in a link's place is never read: the links' findings name it.
    if (std::find(current.scan.Links().begin(), current.scan.Links().end(), onDisk) != current.scan.Links().end()) {
      continue;
    }
    StepPlan plan;
    switch (InspectPlanFile(planName, plan)) {
      case PlanFileState::kAbsent:
        break;
      case PlanFileState::kWhole:
        if (first == audit.board ||
            std::find(plan.boards.begin(), plan.boards.end(), audit.board) != plan.boards.end()) {
          Finding(audit, 0, planName, kPlanLeft);
        }
        break;
      case PlanFileState::kTorn:
        // Another board's plan may be half written by a step running there.
        if (first == audit.board) Finding(audit, 0, planName, kTornPlanLeft);
        break;
    }
  }
}

// A move's copies under their temporary names, in the board's directories.
void AuditCopies(BoardAudit& audit) {
  // Number 1 serves only to obtain the directory; no file of that number has to exist.
  const std::array<std::string, 2> directories = {DirectoryPart(DataFileNameOf(audit.board, 1)),
                                                  DirectoryPart(DescriptionFileNameOf(audit.board, 1))};
  for (std::size_t d = 0; d < directories.size(); ++d) {
    const DirectoryView& view = View(audit, directories[d]);
    std::vector<std::string> copies;
    // The keys are upper-case names, so a copy is recognised in whatever case it is stored. Where
    // several spellings share a key, each one is reported.
    for (const auto& [upper, spellings] : view.names.byUpperName) {
      bool copy = upper.size() > kCopyExtension.size() && upper.starts_with(kCopyPrefixes[d]) &&
                  upper.ends_with(kCopyExtension);
      if (copy) copies.insert(copies.end(), spellings.begin(), spellings.end());
    }
    // Sorted by the spellings on disk, so that the order of the findings does not depend on how
    // the index groups them.
    std::sort(copies.begin(), copies.end());
    for (const std::string& name : copies) Finding(audit, 0, directories[d] + name, kCopyLeft);
  }
}

// The links that are not followed, other than the stored files that the
// entries' findings name: in the list's directory, those in the place of the
// board's list or its companions; in the board's directory and its MESS
// directory, every one but a data file's (a planted MESS or bak, a
// description, a copy's temporary name).
void AuditLinks(BoardAudit& audit) {
  auto report = [&](const std::string& directory, auto wanted) {
    const DirectoryView& view = View(audit, directory);
    std::vector<std::string> links;
    for (const std::string& name : view.scan.Links()) {
      if (!wanted(name)) continue;
      EntryFacts facts;
      if (int error = LookAtEntry(view.scan, name, facts); error != 0) EndRunWithReport(error, "open", directory + name);
      if (facts.linkNotFollowed) links.push_back(name);
    }
    std::sort(links.begin(), links.end());
    for (const std::string& name : links) Finding(audit, 0, directory + name, kSymbolicLink);
  };
  std::string stem = SjisUpperCase(ListFileName(audit.board, ""));
  report("", [&](const std::string& name) {
    std::string upper = SjisUpperCase(name);
    return upper == stem + ".BBS" || upper == stem + ".BAK" || upper == stem + ".$$$" || upper == stem + ".PLN";
  });
  std::string boardDirectory = DirectoryPart(DataFileNameOf(audit.board, 1));
  std::string messDirectory = DirectoryPart(DescriptionFileNameOf(audit.board, 1));
  auto dataFile = [](const std::string& name) {
    std::string upper = SjisUpperCase(name);
    return NeverThroughLink(name) && upper.starts_with("FILE") && upper.ends_with(".BIN");
  };
  if (!boardDirectory.empty()) report(boardDirectory, [&](const std::string& name) { return !dataFile(name); });
  if (messDirectory != boardDirectory) report(messDirectory, [](const std::string&) { return true; });
}

void AuditEntries(BoardAudit& audit, DosFile& list, long records) {
  std::vector<std::uint8_t> block;
  FileEntry entry;
  // Reads straight on from the start of the list, so nothing may move its position beforehand.
  // With 2500 records the blocks hold 1024, 1024 and 452; the last is cut to what remains, because
  // MustRead is asked for exactly the block's size.
  for (long first = 1; first <= records; first += kRecordsPerRead) {
    long count = std::min(kRecordsPerRead, records - first + 1);
    block.resize(static_cast<std::size_t>(count) * kFileEntrySize);
    MustRead(list, block);
    for (long k = 0; k < count; ++k) {
      auto at = block.begin() + static_cast<std::ptrdiff_t>(static_cast<std::size_t>(k) * kFileEntrySize);
      std::copy_n(at, kFileEntrySize, entry.bytes.begin());
      // Entry numbers start at 1: the first record of the second block is 1025 + 0.
      AuditEntry(audit, first + k, entry);
    }
  }
}

// Data and description files beyond the list's last entry, number by number.
void AuditBeyondList(BoardAudit& audit, long records) {
  const long board = audit.board;
  const DirectoryView& data = View(audit, DirectoryPart(DataFileNameOf(board, 1)));
  const DirectoryView& descriptions = View(audit, DirectoryPart(DescriptionFileNameOf(board, 1)));
  std::vector<long> dataNumbers = DataFilesBeyondList(board, records, data.names);
  std::vector<long> descriptionNumbers = DescriptionFilesBeyondList(board, records, descriptions.names);
  std::vector<long> numbers;
  std::set_union(dataNumbers.begin(), dataNumbers.end(), descriptionNumbers.begin(), descriptionNumbers.end(),
                 std::back_inserter(numbers));
  for (long n : numbers) {
    if (std::binary_search(dataNumbers.begin(), dataNumbers.end(), n)) {
      std::string name = DataFileNameOf(board, n);
      StoredFile file = LookAt(audit, name);
      if (file.linkNotFollowed) {
        Finding(audit, 0, name, kSymbolicLink);
      } else if (file.present) {
        Finding(audit, 0, name,
                file.opensForWriting ? std::string(kBeyondList)
                                     : std::string(kBeyondList) + std::string(kBeyondListCannotOpen));
      }
    }
    if (std::binary_search(descriptionNumbers.begin(), descriptionNumbers.end(), n)) {
      Finding(audit, 0, DescriptionFileNameOf(board, n), kDescriptionBeyondList);
    }
  }
}

void AuditBoard(RunTotals& totals, long board) {
  const std::string listName = ListFileName(board, ".bbs");
  const std::string lockDirectory = BoardLockDirectory(board);
  DirectoryLock lock;
  int locked = LockDirectory(lock, lockDirectory, LockMode::kShared);
  if (locked == kLockBusy) {
    // A change is under way there: refused like the other steps, not audited.
    WriteFinding(board, 0, listName, kBoardBusy);
    ++totals.refused;
    return;
  }
  if (locked != 0) EndRunWithReport(locked, "lock", lockDirectory);

  BoardAudit audit;
  audit.board = board;
  std::string directory = BoardDirectoryText(board);
  if (!directory.empty() && lockDirectory.empty()) Finding(audit, 0, directory, kNoBoardDirectory);
  DosFile list;
  long records = 0;
  bool readable = AuditList(audit, list, records);
  AuditLeftovers(audit);
  AuditCopies(audit);
  AuditLinks(audit);
  if (list.IsOpen()) {
    AuditEntries(audit, list, records);
    MustClose(list);
  }
  if (readable) AuditBeyondList(audit, records);

  ++totals.audited;
  totals.findings += audit.findings;
  if (totals.quiet) return;
  WriteLine(std::string(kBoardSummary) + ZeroPad(static_cast<std::uint16_t>(board), 2) + " (" + listName +
            std::string(kBoardSummaryRecords) + std::to_string(records) + std::string(kBoardSummaryFindings) +
            std::to_string(audit.findings) + std::string(kCount));
}

// "1 problem", "3 problems".
std::string Counted(long count, std::string_view thing) {
  return std::to_string(count) + " " + std::string(thing) + (count == 1 ? "" : "s");
}

// The diagnostic of an audit that ends with status 1 or 2.
void DiagnoseAuditEnd(const RunTotals& totals) {
  if (totals.refused == 0 && totals.findings == 0) return;
  std::string cause;
  if (totals.refused > 0) {
    cause = Counted(totals.refused, "board") + " not audited: another program holds " +
            (totals.refused == 1 ? "it" : "them");
    if (totals.findings > 0) cause += "; " + Counted(totals.findings, "problem") + " found";
    cause += " (run the audit again when that program has ended)";
  } else {
    cause = Counted(totals.findings, "problem") + " found (one line each on standard output)";
  }
  DiagnoseEnd("--check", cause);
}

// Whether a directory holds the list of a file board, or a name a step on
// one leaves beside it: its backup, the list being rewritten, a plan.
bool HoldsFileLists(std::string_view dosDirectory) {
  ScannedDirectory scan;
  int error = ScanDirectory(scan, dosDirectory);
  if (error == kDosPathNotFound) return false;
  if (error != 0) EndRunWithReport(error, "open", dosDirectory.empty() ? std::string_view(".") : dosDirectory);
  SpellingIndex names = IndexSpellings(scan.Names());
  for (long board = 1; board <= g_host.FileBoardCount; ++board) {
    for (std::string_view extension : {".bbs", ".bak", ".$$$", ".pln"}) {
      if (FindSpelling(names, ListFileName(board, extension)) != nullptr) return true;
    }
  }
  return false;
}

// The audit run where the file lists are not would name every stored file of
// every board as one beyond its list: it is refused, with where to run it.
void RefuseWithoutFileLists() {
  if (g_host.FileBoardCount < 1 || HoldsFileLists("")) return;
  std::string last = ListFileName(g_host.FileBoardCount, ".bbs");
  std::string cause = "no file list (files01.bbs";
  if (g_host.FileBoardCount > 1) cause += " to " + last;
  cause += ") in the current directory";
  const std::string& configuration = g_host.BbsMesDir;
  if (DiagnosticPath(configuration) != DiagnosticPath("") && HoldsFileLists(configuration)) {
    cause += " (run filemaint --check in " + DiagnosticPath(configuration) + ", which holds them)";
  } else {
    cause += " (run filemaint --check in the directory that holds them, where filemaint itself runs)";
  }
  EndRunDiagnosed(kCheckCouldNotRun, DiagnosticPath(""), cause);
}

}  // namespace

// Puts board, entry, name and description on one line with a blank between them. Board 3 and entry
// 0 give a line that starts with "03 - ".
std::string FindingLine(long board, long entry, std::string_view name, std::string_view what) {
  std::string line = ZeroPad(static_cast<std::uint16_t>(board), 2);
  line += ' ';
  line += entry > 0 ? EntryNumberDigits(entry) : std::string("-");
  line += ' ';
  line += name;
  line += ' ';
  line += what;
  return line;
}

int RunCheck(const CheckCommand& command) {
  RunTotals totals;
  totals.quiet = command.quiet;
  std::vector<long> boards = command.boards;
  if (boards.empty()) {
    for (long board = 1; board <= g_host.FileBoardCount; ++board) boards.push_back(board);
  }
  for (long board : boards) AuditBoard(totals, board);
  if (!totals.quiet) {
    WriteLine(std::string(kRunSummary) + std::to_string(totals.audited) + std::string(kRunSummaryFindings) +
              std::to_string(totals.findings) + std::string(kRunSummaryRefused) + std::to_string(totals.refused));
  }
  DiagnoseAuditEnd(totals);
  if (totals.refused > 0) return kCheckCouldNotRun;
  return totals.findings > 0 ? kCheckFound : kCheckClean;
}

void RunCheckCommand(int argc, char** argv) {
  CheckCommand command = ParseCheckCommand(argc, argv);
  const std::string usage = " (usage: filemaint --check [--quiet] [board ...])";
  if (!command.error.empty()) {
    WriteLine(command.error);
    EndRunDiagnosed(kCheckCouldNotRun, command.refused, "not a board number" + usage);
  }
  LoadHostConfigForAudit(HostConfigVariant::kWithoutDbso, kCheckCouldNotRun);
  if (const std::string* number = FirstBoardOutOfRange(command, g_host.FileBoardCount)) {
    WriteLine(CheckBoardsOutOfRange(command, g_host.FileBoardCount));
    std::string boards = g_host.FileBoardCount < 1 ? std::string("there are none")
                                                  : "they are 1 to " + std::to_string(g_host.FileBoardCount);
    EndRunDiagnosed(kCheckCouldNotRun, *number, "no file board of that number (" + boards + ")");
  }
  RefuseWithoutFileLists();
  EndRun(RunCheck(command));
}
