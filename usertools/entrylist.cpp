// entrylist: prints, for every record of the user ID file, the user's ID and
// level and one mark per board of each kind: entered and usable, entered but
// barred by the level, or not entered.
#include <algorithm>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "hostcfg/host_config.h"
#include "platform/console.h"
#include "platform/dos_file.h"
#include "platform/program_info.h"
#include "platform/run_end.h"
#include "records/user_record.h"
#include "usertools/entry_marks.h"
#include "usertools/entrylist_usage.h"
#include "usertools/user_file.h"
#include "usertools/user_file_lock.h"

namespace {

constexpr std::size_t kIdColumns = 10;
constexpr std::size_t kExtraNameColumns = 14;
constexpr std::string_view kTensRuler =
    "0        1         2         3         4         5         6         7";
constexpr std::string_view kDashRuler =
    "----+----+----+----+----+----+----+----+----+----+----+----+----+----+";
static_assert(kTensRuler.size() == 70 && kDashRuler.size() == 70);

// Program-wide state: the switches and the ruler width.
struct ListerState {
  bool showDbso = true;
  int rulerWidth = 0;
};
ListerState g_lister;

void WriteLegend() {
  WriteLineEnd();
  WriteLine("ENTRY LIST =========================================");
  // "o : エントリーされ、レベルが満たされおり、利用可能"
  WriteLine("o : \x83G\x83\x93\x83g\x83\x8A\x81[\x82\xB3\x82\xEA\x81" "A\x83\x8C\x83x\x83\x8B\x82\xAA"
            "\x96\x9E\x82\xBD\x82\xB3\x82\xEA\x82\xA8\x82\xE8\x81" "A\x97\x98\x97p\x89\xC2\x94\x5C");
  // "｡ : エントリーされているが、レベル制限で利用できない"
  WriteLine("\xA1 : \x83G\x83\x93\x83g\x83\x8A\x81[\x82\xB3\x82\xEA\x82\xC4\x82\xA2\x82\xE9\x82\xAA"
            "\x81" "A\x83\x8C\x83x\x83\x8B\x90\xA7\x8C\xC0\x82\xC5\x97\x98\x97p\x82\xC5\x82\xAB\x82"
            "\xC8\x82\xA2");
  // ". : レベル 5 を超える未使用ボード"
  WriteLine(". : \x83\x8C\x83x\x83\x8B 5 \x82\xF0\x92\xB4\x82\xA6\x82\xE9\x96\xA2\x8Eg\x97p\x83{\x81[\x83h");
  WriteLine("====================================================");
}

// The ruler cut to the width; a width of 0 or less leaves it empty.
void WriteRuler(std::string_view ruler) {
  std::size_t columns = g_lister.rulerWidth > 0 ? static_cast<std::size_t>(g_lister.rulerWidth) : 0;
  WriteLine(ruler.substr(0, std::min(columns, ruler.size())));
}

// Text left-aligned in `columns`: padded with blanks, cut to the columns.
void WriteColumn(const std::string& text, std::size_t columns) {
  std::string field = text + Blanks(columns);
  field.resize(columns);
  WriteSafeText(field);
}

void WriteBlock(const UserRecord& record) {
  WriteColumn(UserId(record), kIdColumns);
  if (ShowExtraName(g_host.Define) != 0) WriteColumn(ExtraName(record), kExtraNameColumns);
  WriteLine(" Level : " + std::to_string(UserLevel(record)));
  WriteRuler(kTensRuler);
  WriteRuler(kDashRuler);
  WriteLine(EntryMarks(BoardEntries(record), UserLevel(record), g_host.LastBoard,
                       g_host.Boards.data()));
  WriteLine(EntryMarks(FileBoardEntries(record), UserLevel(record), g_host.FileBoardCount,
                       g_host.FileBoards.data()));
  if (g_lister.showDbso) {
    WriteLine(EntryMarks(DbsoBoardEntries(record), UserLevel(record), g_host.DbsoCount,
                         g_host.DbsoBoards.data()));
  }
  WriteLineEnd();
}

}  // namespace

int main(int argc, char** argv) {
  HandleCommandLine(argc, argv, kEntrylistUsage);
  LoadHostConfig(HostConfigVariant::kStandard);
  // Only a single parameter is looked at, and of it only the first two characters.
  if (argc == 2) {
    std::string_view parameter = argv[1];
    if (parameter.size() >= 2 && parameter[0] == '-') {
      char letter = parameter[1];
      if (letter == 'B' || letter == 'b') g_lister.showDbso = false;
      if (letter == 'H' || letter == 'h') {
        WriteLegend();
        EndRun(kExitSuccess);
      }
    }
  }
  if (g_host.DbsoCount <= 0) g_lister.showDbso = false;
  g_lister.rulerWidth = std::max<int>(g_host.LastBoard, g_host.FileBoardCount);
  if (g_lister.showDbso) g_lister.rulerWidth = std::max<int>(g_lister.rulerWidth, g_host.DbsoCount);

  // A shared lock: the records are not read while another tool changes them.
  TakeUserFile(LockMode::kShared, false);
  DosFile userFile;
  if (!OpenUserFile(userFile, kUserFileName)) EndRunWithoutUserFile();
  WriteLegend();
  WriteLineEnd();
  UserRecordReader reader = StartUserRecords(userFile);
  UserRecord record;
  while (NextUserRecord(reader, record)) WriteBlock(record);
  MustClose(userFile);
  EndRun(kExitSuccess);
}
