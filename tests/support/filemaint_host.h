// filemaint run end to end in a host tree: the configuration in host/, the file
// lists in work/ (the current directory of the run) and the stored files of
// file board b in work/F0b/ (board directory "F0b\", with its MESS
// subdirectory); the frame's console texts that every menu item shows.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "tests/support/host_tree.h"
#include "tests/support/test_support.h"

namespace fm_test {

namespace fs = std::filesystem;

// Console texts in UTF-8, for Console().
inline constexpr std::string_view kBanner =
    "\n\n*** ＭＩＲＵＮファイル削除／整理／移動ユーティリティ V2.00 ***\n";
// One pass of the menu as the console shows it when the answer is not echoed:
// the empty line, the prompt and the line end after the answer.
inline constexpr std::string_view kMenuPass = "\n*** 1:削除／整理  2:移動  3:分析  0:end >\n";
inline constexpr std::string_view kBoardAsk = "ファイルボード番号は？ (?:ﾎﾞｰﾄﾞﾘｽﾄ  0:end)>";
// The tidy's selection, asked after the board.
inline constexpr std::string_view kSelectAsk = "削除ファイル (?:list  [RET]:整理のみ  0:end)>";
inline constexpr std::string_view kAborted = "中止しました。\n";
inline constexpr std::string_view kNoSuchBoard = "そのボードは存在しません。\n";
inline constexpr std::string_view kNoFiles = "ファイルが存在しません。\n";
// The move gives up cleanly: a copy did not come about (a full disk, a
// missing directory, a source it cannot read).
inline constexpr std::string_view kCopyFailed = "コピーに失敗しました。\n";
// After a data file's name: it does not exist.
inline constexpr std::string_view kNoDataFile = " ファイルの実体がありません。\n";
// After a data file's name: it is numbered beyond the list's last entry.
inline constexpr std::string_view kNoEntry = " 不正なファイル名です。\n";

// The whole console of a run: the banner, the first menu pass, `body` (UTF-8)
// and the final menu pass for the answer 0, in Shift-JIS with CR LF.
std::string Session(std::string_view body);

// A record with a name, info and size; its carried bytes follow a pattern.
FileEntry Entry(std::string_view name, std::int32_t size = 10, unsigned seed = 0,
                std::string_view info = "USER");
Bytes ListOf(const std::vector<FileEntry>& entries);

class FileMaintHost : public ::testing::Test {
 public:
  // Board 0 in boards.cfg and these file boards in fboards.cfg; no lists.
  explicit FileMaintHost(std::vector<BoardFields> fileBoards) : fileBoards_(std::move(fileBoards)) {}
  void SetUp() override;

  HostDirs Dirs() const { return {host, work}; }
  // Replaces fboards.cfg; creates no directories.
  void WriteBoards(const std::vector<BoardFields>& boards) const;

  fs::path ListPath(int board, std::string_view extension = ".bbs") const;
  void WriteList(int board, const std::vector<FileEntry>& entries) const;
  void WriteListBytes(int board, const Bytes& bytes) const;
  Bytes ReadList(int board) const;

  fs::path BoardPath(int board) const;                // work/F0b
  fs::path DataPath(int board, long n) const;         // work/F0b/FILEnnnn.BIN
  fs::path DescriptionPath(int board, long n) const;  // work/F0b/MESS/MESSnnnn.TXT
  // Stored files whose content names them (DataContent, DescriptionContent).
  void PutData(int board, long n) const;
  void PutDescription(int board, long n) const;
  // A data file of the given content.
  void PutData(int board, long n, std::string_view content) const;
  void PutData(int board, long n, const Bytes& content) const;

  RunResult Run(std::string_view input, const std::vector<std::string>& args = {},
                const std::map<std::string, std::optional<std::string>>& env = {}) const;
  // The same for a run that must write exactly these diagnostic lines.
  RunResult Run(std::string_view input, const std::vector<std::string>& args,
                const std::map<std::string, std::optional<std::string>>& env, std::string_view errors) const;
  // The same with the options of the run (another user...).
  RunResult Run(std::string_view input, RunOptions options, std::string_view errors) const;
  // A diagnostic line of filemaint about the path (below the work directory
  // when relative).
  std::string Diagnostic(const fs::path& path, std::string_view cause) const;

  ScratchDir root;
  fs::path host = root / "host";
  fs::path work = root / "work";

 private:
  std::vector<BoardFields> fileBoards_;
};

}  // namespace fm_test
