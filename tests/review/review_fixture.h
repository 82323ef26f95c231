// The host of the review suite: file board 1 alone ("F01\", with its MESS
// directory, no list), the review's console texts, and what the analysis
// writes for the two data files the tests store.
#pragma once

#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "tests/support/filemaint_host.h"

namespace review_test {

using namespace fm_test;

// Console texts of the review, in UTF-8 for Console().
inline constexpr std::string_view kAskMissing = "\n*** 1:削除  2:放置 >";
inline constexpr std::string_view kAskFour = "\n*** 1:削除  2:放置  3:分析  4:保管>";
inline constexpr std::string_view kAskInOrder = "\n*** 1:    2:次項  3:分析 >";
inline constexpr std::string_view kMismatch = " ファイルサイズ不整合。\n";
inline constexpr std::string_view kArchiveFailed = ": ファイルの保管に失敗しました。\n";

// 14 bytes of plain text, and a level-0 archive of one stored member of 5 bytes.
inline const std::string kTextData = "Hello, sysop\r\n";
Bytes TinyArchive();

// What the analysis writes for kTextData and for TinyArchive(), in UTF-8.
std::string TextAnalysis();
std::string ArchiveAnalysis();

// A whole run with menu answer 3 then 0: the banner, the menu, the board prompt,
// what the review writes (UTF-8) and the menu again.
std::string ReviewSession(std::string_view review);

// "nnnn NAME<blanks>F01\FILEnnnn.BIN" without a line end. The name's columns are
// counted in Shift-JIS bytes; `shown` replaces it on the console when given.
std::string EntryLine(long i, std::string_view nameUtf8, std::string_view shown = {},
                      std::string_view directory = "F01\\");
std::string DataName(long n, std::string_view directory = "F01\\");  // F01\FILEnnnn.BIN

class ReviewHost : public FileMaintHost {
 protected:
  ReviewHost() : FileMaintHost({{"Files", 0, 0, "F01\\", "FILES    "}}) {}

  // Runs filemaint with the menu answer 3, board 1, then the answers (each line
  // ended by "\n") and the menu answer 0.
  RunResult Review(std::string_view answers, const std::vector<std::string>& args = {},
                   const std::map<std::string, std::optional<std::string>>& env = {},
                   std::string_view errors = "") const;

  fs::path board = work / "F01";
};

// A list of `count` records deleted the review's way, all alike.
Bytes DeletedEntries(long count);

// The list's bytes with the records of these numbers marked deleted the review's
// way: FileName becomes the one-character text "!".
Bytes MarkedDeleted(Bytes list, const std::vector<long>& numbers);

}  // namespace review_test
