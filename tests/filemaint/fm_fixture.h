// A host tree for running filemaint end to end: the configuration in host/, the
// file lists in work/ (the current directory of the run) and the stored files of
// board b in work/F0b/ (board directory "F0b\", with its MESS subdirectory).
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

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
inline constexpr std::string_view kSelectAsk = "削除ファイル (?:list  [RET]:整理のみ  0:end)>";
inline constexpr std::string_view kMoveAsk = "移動するファイル番号は？ (?:list  0:end>";
inline constexpr std::string_view kFromPrefix = "移動元の";
inline constexpr std::string_view kToPrefix = "移動先の";
inline constexpr std::string_view kAborted = "中止しました。\n";
inline constexpr std::string_view kNoSuchBoard = "そのボードは存在しません。\n";
inline constexpr std::string_view kNoFiles = "ファイルが存在しません。\n";
inline constexpr std::string_view kDeleted = " … deleted.\n";
inline constexpr std::string_view kSelectedMissing = " ファイルの実体がありません。\n";
inline constexpr std::string_view kKeptMissing = " ファイルの実態がありません。\n";
inline constexpr std::string_view kAlreadyDeleted = "削除されています。\n";
inline constexpr std::string_view kInvalidBoard = "ボード番号の指定が不正です。\n";
inline constexpr std::string_view kExists = " はすでに存在します。\n";
inline constexpr std::string_view kCopyFailed = "コピーに失敗しました。\n";

// The whole console of a run: the banner, the first menu pass, `body` (UTF-8)
// and the final menu pass for the answer 0, in Shift-JIS with CR LF.
std::string Session(std::string_view body);

struct BoardFields {
  std::string title;
  std::string directory;  // Shift-JIS bytes, as in the record
  std::string shortName;
};

// Every file under a directory with its bytes, keyed by the relative path.
using Tree = std::map<std::string, Bytes>;
Tree Snapshot(const fs::path& dir);

class MaintHost : public ::testing::Test {
 public:
  // Three boards, "F01\" to "F03\", each with its MESS directory; no lists.
  void SetUp() override;

  void WriteBoards(const std::vector<BoardFields>& boards);
  void WriteList(int board, const std::vector<FileEntry>& entries);
  void WriteListBytes(int board, const Bytes& bytes);
  Bytes ReadList(int board) const;
  fs::path ListPath(int board, std::string_view extension = ".bbs") const;

  fs::path DataPath(int board, long n) const;         // work/F0b/FILEnnnn.BIN
  fs::path DescriptionPath(int board, long n) const;  // work/F0b/MESS/MESSnnnn.TXT
  // Stored files whose content names them, e.g. "data 1/3".
  void PutData(int board, long n) const;
  void PutDescription(int board, long n) const;
  static std::string DataContent(int board, long n);
  static std::string DescriptionContent(int board, long n);

  RunResult Run(std::string_view input, const std::vector<std::string>& args = {},
                const std::map<std::string, std::optional<std::string>>& env = {}) const;

  ScratchDir root;
  fs::path host = root / "host";
  fs::path work = root / "work";
};

// A record with a name, info and size; its carried bytes follow a pattern.
FileEntry Entry(std::string_view name, std::int32_t size = 10, unsigned seed = 0,
                std::string_view info = "USER");
// The record with the first character of its name replaced by "!".
FileEntry Marked(FileEntry entry);
Bytes ListOf(const std::vector<FileEntry>& entries);
Bytes TextBytes(std::string_view text);

// Mounts a small tmpfs at the directory (running as root); false when it cannot.
bool MountSmallDisk(const fs::path& dir, std::string_view size);
void Unmount(const fs::path& dir);

}  // namespace fm_test
