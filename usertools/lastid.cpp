// lastid: after confirmation, removes the last record of the user ID file when
// that user's level is 0. The records are copied into a new file, which is
// made durable, and the names are exchanged: ids.bbs becomes the new file and
// ids.bak the old one, byte for byte. The exchange is one step with a plan
// (ids.pln), done by one call where the file system can, so the host is never
// left without ids.bbs, and a run cut short is completed by the next user tool
// that changes the file.
#include <cstdint>
#include <optional>
#include <string>

#include "hostcfg/host_config.h"
#include "platform/console.h"
#include "platform/dos_file.h"
#include "platform/dos_error.h"
#include "platform/run_end.h"
#include "platform/step_plan.h"
#include "platform/program_info.h"
#include "usertools/lastid_usage.h"
#include "usertools/user_file.h"
#include "usertools/user_file_lock.h"
#include "usertools/user_record.h"

namespace {

constexpr const char* kCurrentName = "ids.bbs";
constexpr const char* kBackupName = "ids.bak";
constexpr const char* kSwapName = "ids.$$$";
constexpr std::uint8_t kRemovableLevel = 0;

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

// Copies every record but a last one of level 0 into the new ids.bak.
void CopyWithoutLastId(DosFile& current, DosFile& fresh) {
  UserRecordReader reader = StartUserRecords(current);
  UserRecordWriter writer = StartAppending(fresh);
  UserRecord record;
  while (NextUserRecord(reader, record)) {
    // The record that looks like the last is checked against the count asked
    // again, so that a record appended meanwhile is not taken for the last.
    bool last = reader.recordsRead == reader.countAtFill &&
                reader.recordsRead == UserRecordCount(current);
    if (last) {
      // Every record before the last is in the new file before the last one's
      // message is shown: a failed copy never follows "removed".
      FinishAppending(writer);
      if (UserLevel(record) == kRemovableLevel) {
        WriteLineEnd();
        WriteLine("\x96\x95\x8F\xC1\x82\xB5\x82\xDC\x82\xB5\x82\xBD\x81" "B");  // "抹消しました。"
        continue;
      }
      // "レベルが 0 でないので抹消しません。"
      WriteLine("\x83\x8C\x83x\x83\x8B\x82\xAA 0 \x82\xC5\x82\xC8\x82\xA2\x82\xCC\x82\xC5\x96\x95\x8F"
                "\xC1\x82\xB5\x82\xDC\x82\xB9\x82\xF1\x81" "B");
    }
    AppendUserRecord(writer, record);
  }
  FinishAppending(writer);
}

void RemoveLastId() {
  DosFile current;
  MustOpenExisting(current, kCurrentName);
  DosFile fresh;
  MustCreate(fresh, kBackupName, kCurrentName);
  CopyWithoutLastId(current, fresh);
  // The new file is on disk before any name changes.
  MustSync(fresh);
  MustClose(fresh);
  MustClose(current);
  // The exchange passes through ids.$$$ where it cannot be done at once; a
  // file of that name in the way stops it before any name changes.
  if (NameExists(kSwapName)) EndRunWithReport(kDosAccessDenied, "rename", kCurrentName);
  PlanDraft step = StartPlan(kUserPlanName, "lastid");
  PlanExchange(step, kCurrentName, kBackupName, kSwapName);
  (void)CarryOutStep(step.plan, kCurrentName);  // renames are never given up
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
