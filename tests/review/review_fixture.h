// A host tree for running filemaint's review end to end: the configuration in
// host/, the file lists in work/ (the current directory of the run) and the
// stored files of board 1 in work/F01/ (board directory "F01\").
#pragma once

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "tests/support/test_support.h"

namespace review_test {

namespace fs = std::filesystem;

// Console texts of the frame and of the review, in UTF-8 for Console().
inline constexpr std::string_view kBanner =
    "\n\n*** ＭＩＲＵＮファイル削除／整理／移動ユーティリティ V2.00 ***\n";
inline constexpr std::string_view kMenu = "*** 1:削除／整理  2:移動  3:分析  0:end >";
inline constexpr std::string_view kBoardAsk = "ファイルボード番号は？ (?:ﾎﾞｰﾄﾞﾘｽﾄ  0:end)>";
inline constexpr std::string_view kAskMissing = "\n*** 1:削除  2:放置 >";
inline constexpr std::string_view kAskFour = "\n*** 1:削除  2:放置  3:分析  4:保管>";
inline constexpr std::string_view kAskInOrder = "\n*** 1:    2:次項  3:分析 >";
inline constexpr std::string_view kNoData = " ファイルの実体がありません。\n";
inline constexpr std::string_view kMismatch = " ファイルサイズ不整合。\n";
inline constexpr std::string_view kNoEntry = " 不正なファイル名です。\n";
inline constexpr std::string_view kArchiveFailed = ": ファイルの保管に失敗しました。\n";

// 14 bytes of plain text, and a level-0 archive of one stored member of 5 bytes.
inline const std::string kTextData = "Hello, sysop\r\n";
Bytes TinyArchive();

// What the analysis writes for kTextData and for TinyArchive(), in UTF-8.
std::string TextAnalysis();
std::string ArchiveAnalysis();

// A whole run with menu answer 3 then 0: the banner, the menu, the board prompt,
// what the review writes (UTF-8) and the menu again.
std::string Session(std::string_view review);

// "nnnn NAME<blanks>F01\FILEnnnn.BIN" without a line end. The name's columns are
// counted in Shift-JIS bytes; `shown` replaces it on the console when given.
std::string EntryLine(long i, std::string_view nameUtf8, std::string_view shown = {},
                      std::string_view directory = "F01\\");
// n with at least four digits, leading zeros.
std::string Number4(long n);
std::string DataName(long n, std::string_view directory = "F01\\");  // F01\FILEnnnn.BIN

struct BoardFields {
  std::string title;
  std::string directory;  // Shift-JIS bytes, as in the record
  std::string shortName;
};

class ReviewHost : public ::testing::Test {
 protected:
  void SetUp() override;

  // Writes fboards.cfg with these boards (board 1 is "F01\" unless replaced).
  void WriteBoards(const std::vector<BoardFields>& boards);
  // files01.bbs in work/.
  void WriteList(const Bytes& bytes, int board = 1);
  Bytes ReadList(int board = 1) const;

  fs::path DataPath(long n) const;         // work/F01/FILEnnnn.BIN
  fs::path DescriptionPath(long n) const;  // work/F01/MESS/MESSnnnn.TXT
  void PutData(long n, std::string_view content) const;
  void PutData(long n, const Bytes& content) const;
  void PutDescription(long n) const;

  // Runs filemaint with the menu answer 3, board 1, then the answers (each line
  // ended by "\n") and the menu answer 0.
  RunResult Review(std::string_view answers, const std::vector<std::string>& args = {},
                   const std::map<std::string, std::optional<std::string>>& env = {}) const;
  RunResult Run(const RunOptions& options) const;

  ScratchDir root;
  fs::path host = root / "host";
  fs::path work = root / "work";
  fs::path board = root / "work" / "F01";
};

// The list's bytes with the records of these numbers marked deleted the review's
// way: FileName becomes the one-character text "!".
Bytes MarkedDeleted(Bytes list, const std::vector<long>& numbers);

// A record of the given name and size.
FileEntry Entry(std::string_view nameSjis, std::int32_t size, unsigned seed = 0);

}  // namespace review_test
