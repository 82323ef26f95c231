// lastid: after confirmation, removes the last record of the user ID file when
// that user's level is 0. The records are copied into a new file under a name
// of lastid's own (idsnew.$$$), which is made durable, and the names are
// exchanged: ids.bbs becomes the new file and ids.bak the old one, byte for
// byte. The exchange is one step with a plan (ids.pln), done by one call where
// the file system can, so the host is never left without ids.bbs, and a run
// cut short is completed by the next user tool that changes the file. The
// plan holds the contents of both files: the names are exchanged only while
// ids.bbs is still exactly the file copied, so that a user registered
// meanwhile is never lost. The older ids.bak, the sysop's one generation of
// undo, is removed only after the exchange, so that a run that does not
// exchange leaves it as it was.
#include <sys/stat.h>

#include <cerrno>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "hostcfg/host_config.h"
#include "platform/console.h"
#include "platform/dos_error.h"
#include "platform/dos_file.h"
#include "platform/dos_names.h"
#include "platform/program_info.h"
#include "platform/run_end.h"
#include "platform/spelling_index.h"
#include "platform/step_plan.h"
#include "records/user_record.h"
#include "usertools/lastid_usage.h"
#include "usertools/user_file.h"
#include "usertools/user_file_lock.h"

namespace {

constexpr const char* kCurrentName = "ids.bbs";
constexpr const char* kBackupName = "ids.bak";
constexpr const char* kSwapName = "ids.$$$";
// The new file until the exchange: a name the host never uses, only ever
// lastid's copy, so that a leftover of a run cut before its plan is removed
// by the next run that goes on. (Not ids.$cp: an exchange made without
// RENAME_EXCHANGE or links copies ids.bbs to ids.$$$ through ids.$CP.)
constexpr const char* kFreshName = "idsnew.$$$";
constexpr std::uint8_t kRemovableLevel = 0;

// The names of the step: ids.bbs as it is opened and shown, and the names of
// the exchange spelled as the directory spells them (a name that is not
// there, and the new file, cased like ids.bbs). On a file system that finds
// a name in any case (FAT), a lookup may take the name as built for the
// file's own spelling, and a file renamed to it would be spelled so: IDS.BBS
// would become ids.bbs. Where ids.bbs is the sysop's own symbolic link, the
// file it leads to, with the other names beside that file, so that the link
// stays, leading to the new file.
struct ExchangeNames {
  std::string opened;
  std::string openedBackup;  // ids.bak as built, beside it, for a refusal
  std::string current;
  std::string fresh;
  std::string backup;
  std::string swap;
};

ExchangeNames ExchangeNamesHere() {
  ReplacedFile where = WhereReplaced(kCurrentName);
  // A directory that cannot be listed leaves the names as built; opening
  // ids.bbs then tells what is wrong.
  SpellingIndex spellings = IndexSpellings(ListDosDirectory(where.place).names);
  std::string_view leaf = where.place.empty() ? std::string_view(kCurrentName)
                                              : std::string_view(where.name).substr(where.place.size());
  const std::string* found = FindSpelling(spellings, leaf);
  std::string current = where.place + (found != nullptr ? *found : std::string(leaf));
  auto spelled = [&](std::string_view name) {
    if (const std::string* onDisk = FindSpelling(spellings, name)) return where.place + *onDisk;
    return CreationPathIn(where.place, name, current);
  };
  return {where.name,
          where.place + kBackupName,
          current,
          CreationPathIn(where.place, kFreshName, current),
          spelled(kBackupName),
          spelled(kSwapName)};
}

// An older ids.bak that the step could not remove after the exchange (read-
// only, a directory, a link, immutable) stops the run before anything
// changes, with the report that its replacement was refused, as a removal
// would refuse it: by the entry's kind and its owner's write bit.
void CheckBackupReplaceable(const ExchangeNames& names) {
  NameProbe older = ProbeName(names.backup, false);
  if (!older.exists) return;
  struct stat entry {};
  bool removable = ::lstat(older.path.c_str(), &entry) == 0 && S_ISREG(entry.st_mode) &&
                   (entry.st_mode & S_IWUSR) != 0 && !older.refusesChange;
  if (!removable) EndRunWithReport(kDosAccessDenied, "create", names.openedBackup);
}

// Only the first character of the answer counts; the end of the input is "no".
bool AskConfirmation() {
  WriteLineEnd();
  // "*** ＭＩＲＵＮ最終ＩＤ抹消ツール ***"
  WriteLine("*** \x82l\x82h\x82q\x82t\x82m\x8D\xC5\x8FI\x82h\x82" "c\x96\x95\x8F\xC1\x83" "c\x81[\x83\x8B ***");
  WriteLineEnd();
  // "最終登録ＩＤ (Level=0) を抹消します。いいですか？ (Y/N)>"
  WriteText("\x8D\xC5\x8FI\x93o\x98^\x82h\x82" "c (Level=0) \x82\xF0\x96\x95\x8F\xC1\x82\xB5\x82\xDC"
            "\x82\xB7\x81" "B\x82\xA2\x82\xA2\x82\xC5\x82\xB7\x82\xA9\x81H (Y/N)>");
  std::optional<std::string> answer = ReadConsoleLine(1);
  return answer && !answer->empty() && ((*answer)[0] == 'Y' || (*answer)[0] == 'y');
}

// Copies every record but a last one of level 0 into the new file; the
// contents of what was read and of what was written are taken on the way.
void CopyWithoutLastId(DosFile& current, DosFile& fresh, ContentStream& read, ContentStream& written,
                       std::int64_t& recordsRead) {
  UserRecordReader reader = StartUserRecords(current);
  reader.content = &read;
  UserRecordWriter writer = StartAppending(fresh);
  writer.content = &written;
  UserRecord record;
  // The last record is the last one when the copy began: a user registered
  // while lastid runs is never taken for it (the check of ids.bbs after the
  // copy then stops the run).
  const std::int64_t count = UserRecordCount(current);
  while (NextUserRecord(reader, record)) {
    bool last = reader.recordsRead == count;
    if (last) {
      // Every record before the last is in the new file before the last one's
      // message is shown: a failed copy never follows "removed".
      FinishAppending(writer);
      // The copy ends with the last record: one appended after it is a user
      // registered while lastid ran, which the check of ids.bbs then finds,
      // never a second last record to remove.
      if (UserLevel(record) == kRemovableLevel) {
        WriteLineEnd();
        WriteLine("\x96\x95\x8F\xC1\x82\xB5\x82\xDC\x82\xB5\x82\xBD\x81" "B");  // "抹消しました。"
        break;
      }
      // "レベルが 0 でないので抹消しません。"
      WriteLine("\x83\x8C\x83x\x83\x8B\x82\xAA 0 \x82\xC5\x82\xC8\x82\xA2\x82\xCC\x82\xC5\x96\x95\x8F"
                "\xC1\x82\xB5\x82\xDC\x82\xB9\x82\xF1\x81" "B");
      AppendUserRecord(writer, record);
      break;
    }
    AppendUserRecord(writer, record);
  }
  FinishAppending(writer);
  recordsRead = reader.recordsRead;
}

// The content of ids.bbs as the copy read it, with the bytes after its last
// whole record; false when a record was appended after the copy's end.
bool ContentAsCopied(DosFile& current, ContentStream& read, std::int64_t recordsRead, FileContent& content) {
  const std::string& currentName = current.Name();
  std::int64_t size = MustSize(current);
  if (size / static_cast<std::int64_t>(kUserRecordSize) != recordsRead) return false;
  std::int64_t whole = recordsRead * static_cast<std::int64_t>(kUserRecordSize);
  std::vector<std::uint8_t> rest(static_cast<std::size_t>(size - whole));
  std::size_t got = 0;
  if (int error = ReadBytesAt(current, whole, rest.data(), rest.size(), got); error != 0) {
    EndRunWithReport(error, "read", currentName);
  }
  if (got != rest.size()) return false;
  AddContent(read, rest);
  content = StreamedContent(read);
  return true;
}

// A user registered while lastid ran: IDS.BBS is left as it is, and the new
// file goes when it is still the file lastid made; IDS.BAK stays as it was.
[[noreturn]] void StopOnChangedFile(const ExchangeNames& names, std::uint64_t freshInode,
                                    const FileContent& freshContent) {
  DosFile made;
  if (OpenFileForReading(made, names.fresh) == 0) {
    struct stat st {};
    FileContent now;
    bool own = ::fstat(made.Descriptor(), &st) == 0 && static_cast<std::uint64_t>(st.st_ino) == freshInode &&
               ContentOfFile(made, now) == 0 && now == freshContent;
    MustClose(made);
    if (own) {
      MustRemove(names.fresh);
      if (int error = SyncDirectoryOf(names.fresh); error != 0) EndRunWithReport(error, "flush", names.fresh);
    }
  }
  ShowChangedMeanwhile(kCurrentName);
  EndRun(kExitFailure);
}

// Until the plan of the exchange is recorded, the new file is only lastid's
// copy: a run that ends with the I/O error report before then (a full disk
// during the copy) removes it, when it is still the file made.
struct UnplannedCopy {
  std::string name;
  std::uint64_t inode = 0;
} g_unplannedCopy;

void RemoveUnplannedCopy() {
  bool present = false;
  std::uint64_t inode = 0;
  if (IdentifyFile(g_unplannedCopy.name, present, inode) == 0 && present && inode == g_unplannedCopy.inode) {
    // The report that follows is the failure's own, whatever this meets.
    if (RemoveDosFile(g_unplannedCopy.name) == 0) (void)SyncDirectoryOf(g_unplannedCopy.name);
  }
}

// A leftover of the new file's name (a piece of the copy of a run cut before
// its plan) goes first, so that the new file is spelled like ids.bbs rather
// than like the leftover; a link there is left to the creation, which refuses
// it.
void RemoveLeftoverCopy(const std::string& fresh) {
  NameProbe leftover = ProbeName(fresh, false);
  struct stat entry {};
  if (leftover.exists && ::lstat(leftover.path.c_str(), &entry) == 0 && S_ISREG(entry.st_mode)) MustRemove(fresh);
}

void RemoveLastId() {
  const ExchangeNames names = ExchangeNamesHere();
  DosFile current;
  MustOpenExisting(current, names.opened);
  // The exchange passes through ids.$$$ where it cannot be done at once: a
  // file of that name in the way, like an older ids.bak that could not be
  // replaced, stops the run before anything changes.
  if (NameExists(names.swap)) EndRunWithReport(kDosAccessDenied, "rename", names.opened);
  CheckBackupReplaceable(names);
  RemoveLeftoverCopy(names.fresh);
  DosFile fresh;
  MustCreate(fresh, names.fresh, names.current);
  struct stat made {};
  if (::fstat(fresh.Descriptor(), &made) != 0) {
    int error = DosErrorFromErrno(errno, IoDirection::kRead);
    (void)CloseFile(fresh);
    (void)RemoveDosFile(names.fresh);  // just made: nothing else can be there
    EndRunWithReport(error, "size", names.fresh);
  }
  auto freshInode = static_cast<std::uint64_t>(made.st_ino);
  g_unplannedCopy = {names.fresh, freshInode};
  SetBeforeReportHook(RemoveUnplannedCopy);
  ContentStream read;
  ContentStream written;
  std::int64_t recordsRead = 0;
  CopyWithoutLastId(current, fresh, read, written, recordsRead);
  // The new file, and its name, are on disk before any name changes: beside
  // the target of a linked IDS.BBS it lies in another directory than the
  // plan, whose directory sync would not cover it.
  MustSync(fresh);
  if (int error = SyncDirectoryOf(names.fresh); error != 0) EndRunWithReport(error, "flush", names.fresh);
  FileContent freshContent = StreamedContent(written);
  MustClose(fresh);
  FileContent currentContent;
  bool whole = ContentAsCopied(current, read, recordsRead, currentContent);
  MustClose(current);
  if (!whole) StopOnChangedFile(names, freshInode, freshContent);
  // From here on the plan tells what the new file is: a report leaves it.
  SetBeforeReportHook(nullptr);
  // The names are exchanged only while ids.bbs is still exactly the file
  // copied (the step's check right before the exchange); the older ids.bak
  // goes only then, and the old file takes its name.
  PlanDraft step = StartPlan(kUserPlanName, "lastid");
  PlanExchange(step, names.current, currentContent, names.fresh, freshContent, names.swap);
  if (LookAtName(step, names.backup, false).exists) PlanRemove(step, names.backup);
  PlanRename(step, names.fresh, names.backup);
  if (RunStep(step.plan, kCurrentName).kind != StepResult::kDone) StopOnChangedFile(names, freshInode, freshContent);
}

}  // namespace

int main(int argc, char** argv) {
  HandleCommandLine(argc, argv, kLastidUsage);
  LoadHostConfig(HostConfigVariant::kShortDefine);
  TakeUserFile(LockMode::kExclusive, true);
  if (!AskConfirmation()) {
    WriteLineEnd();
    WriteLine("\x92\x86\x8E~\x82\xB5\x82\xDC\x82\xB5\x82\xBD\x81" "B");  // "中止しました。"
    EndRun(kExitSuccess);
  }
  RemoveLastId();
  WriteLineEnd();
  WriteLine("\x8FI\x97\xB9\x82\xB5\x82\xDC\x82\xB5\x82\xBD\x81" "B");  // "終了しました。"
  EndRun(kExitSuccess);
}
