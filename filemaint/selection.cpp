// Board and file selection: the board list, the numeric prompt that also takes a
// board's short name, the board prompt and the file-number list.
#include "filemaint/selection.h"

#include <cstdint>

#include "filemaint/answers.h"
#include "filemaint/file_list.h"
#include "filemaint/state.h"
#include "hostcfg/host_config.h"
#include "platform/console.h"
#include "platform/number_text.h"
#include "platform/sjis.h"

namespace {

constexpr std::size_t kNumberAnswerMax = 14;
constexpr std::size_t kListAnswerMax = 80;
constexpr std::size_t kBoardLineMax = 80;
// A typed name is padded with blanks and cut to 9 bytes before it is compared, so it matches only
// a ShortName that is 9 bytes long with its own trailing blanks.
constexpr std::size_t kShortNameKey = 9;

// "ファイルボード番号は？ (?:ﾎﾞｰﾄﾞﾘｽﾄ  0:end)>"
constexpr const char* kBoardPromptText =
    "\x83t\x83@\x83" "C\x83\x8B\x83{\x81[\x83h\x94\xD4\x8D\x86\x82\xCD\x81H "
    "(?:\xCE\xDE\xB0\xC4\xDE\xD8\xBD\xC4  0:end)>";
// "削除ファイル (?:list  [RET]:整理のみ  0:end)>"
constexpr const char* kSelectPromptText =
    "\x8D\xED\x8F\x9C\x83t\x83@\x83" "C\x83\x8B (?:list  [RET]:\x90\xAE\x97\x9D\x82\xCC\x82\xDD  0:end)>";

// Returns null for a number outside 1..FileBoardCount, so callers test the result before use. Slot
// 0 of the table is never filled by the loader.
const BoardRecord* FileBoard(long board) {
  if (board < 1 || board > g_host.FileBoardCount) return nullptr;
  return g_host.FileBoards[static_cast<std::size_t>(board)];
}

// Marks from..to (both within 1..count) in the table.
void SelectRange(std::vector<bool>& selected, long from, long to) {
  // A reversed range such as 5-3 never enters the loop: it selects nothing and is not treated as
  // an error.
  for (long n = from; n <= to; ++n) selected[static_cast<std::size_t>(n)] = true;
}

}  // namespace

std::string ByteUpperCase(std::string_view text) {
  std::string upper(text);
  for (char& c : upper) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  }
  return upper;
}

// A number without a record still gives its line, with only the padded number and the colon.
std::string BoardLine(long board) {
  const BoardRecord* record = FileBoard(board);
  std::string line = ZeroPad(static_cast<std::uint16_t>(board), 4) + ": ";
  if (record != nullptr) line += ShortName(*record) + Title(*record);
  return CutText(line, kBoardLineMax);
}

void ShowBoardList() {
  WriteLineEnd();
  for (long board = 1; board <= g_host.FileBoardCount; ++board) WriteLine(BoardLine(board));
  WriteLineEnd();
}

long NumberPrompt(long maximum, const std::string& prompt) {
  std::string maximumText = RightAligned(maximum, 4);
  for (;;) {
    WriteText(prompt);
    std::string answer = ReadAnswer(kNumberAnswerMax);
    std::string key = CutText(ByteUpperCase(answer) + Blanks(kShortNameKey), kShortNameKey);
    Conversion converted = ConvertDecimal(answer);
    // The whole converted value is compared, never only its low 16 bits.
    long number = converted.value;
    bool valid = converted.status == 0;
    if (valid && number > maximum) {
      WriteLine("Number too large: " + maximumText + " maximum.");
    }
    if (!valid) {
      for (long board = 1; board <= g_host.FileBoardCount; ++board) {
        const BoardRecord* record = FileBoard(board);
        if (record != nullptr && ByteUpperCase(ShortName(*record)) == key) {
          number = board;
          valid = true;
          break;
        }
      }
    }
    if (answer.empty()) return 0;
    if (answer == "?") return -1;
    if (valid && number >= 0 && number <= maximum) return number;
  }
}

long BoardPrompt() {
  for (;;) {
    long board = NumberPrompt(g_host.FileBoardCount, kBoardPromptText);
    if (board != -1) return board;
    ShowBoardList();
  }
}

// With count 10, "1,3-5,8-" selects 1, 3, 4, 5, 8, 9 and 10: each comma closes an item, and the
// open range runs to count. An early return leaves valid false and selected empty.
NumberList ParseNumberList(std::string_view text, long count) {
  NumberList list;
  // One slot more than count lets an entry number serve directly as the index.
  std::vector<bool> selected(static_cast<std::size_t>(count > 0 ? count : 0) + 1, false);
  long value = 0;
  long rangeStart = 0;
  bool inRange = false;
  for (char c : text) {
    if (c >= '0' && c <= '9') {
      value = 10 * value + (c - '0');  // value <= count here, so no overflow
      // Checked after every digit, which keeps value small and also rejects a leading zero: "05"
      // fails at its first digit.
      if (value < 1 || value > count) return list;
    } else if (c == '-') {
      if (inRange) return list;
      // A range without a start begins at 1, so "-4" means 1 to 4.
      rangeStart = value == 0 ? 1 : value;
      value = 0;
      inRange = true;
    } else if (c == ',') {
      if (inRange) {
        SelectRange(selected, rangeStart, value == 0 ? count : value);
        inRange = false;
      } else if (value > 0) {
        selected[static_cast<std::size_t>(value)] = true;
      } else {
        // An empty item, as in "1,,2" or a leading comma, makes the whole list invalid.
        return list;
      }
      // Blanks do not reset value, so "1 2" is read as 12; only a comma or a hyphen starts a new
      // number.
      value = 0;
    } else if (c != ' ') {
      return list;
    }
  }
  // The last item has no comma to close it. Here an empty item is accepted, so "1,2," is valid.
  if (inRange) {
    SelectRange(selected, rangeStart, value == 0 ? count : value);
  } else if (value > 0) {
    selected[static_cast<std::size_t>(value)] = true;
  }
  list.valid = true;
  list.selected = std::move(selected);
  return list;
}

std::string AskWithListing(std::string_view prompt, std::size_t keep) {
  for (;;) {
    WriteText(prompt);
    std::string answer = ReadAnswer(keep);
    if (answer != "?") return answer;
    ShowFileList();
  }
}

bool SelectFiles() {
  WriteLineEnd();
  std::string answer = AskWithListing(kSelectPromptText, kListAnswerMax);
  // An empty answer counts as a selection with nothing marked, so the caller goes on without
  // deletions.
  if (answer.empty()) {
    g_maint.Selection.assign(static_cast<std::size_t>(g_maint.RecordCount) + 1, false);
    return true;
  }
  NumberList list = ParseNumberList(answer, g_maint.RecordCount);
  // The answer "0" ends here too, since the parser takes no number below 1. Selection keeps its
  // earlier content.
  if (!list.valid) return false;
  g_maint.Selection = std::move(list.selected);
  return true;
}
