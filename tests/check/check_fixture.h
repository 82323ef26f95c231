// The host of the audit's tests: five file boards "F01\" .. "F05\" (each with
// its MESS directory, no lists), filemaint --check run in it, the audit's
// console texts, and a tree whose bytes and time stamps are held for a check
// that a run changed nothing.
#pragma once

#include <sys/stat.h>

#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "tests/support/filemaint_host.h"

namespace check_test {

using namespace fm_test;

// The text of one of the review's lines about a data file, without the blank
// after the name and the line end: what the audit says of the same fault.
constexpr std::string_view FindingOf(std::string_view reviewText) {
  return reviewText.substr(1, reviewText.size() - 2);
}

// What is wrong, in UTF-8 for Console().
inline constexpr std::string_view kMissing = FindingOf(kNoDataFile);
inline constexpr std::string_view kCannotOpen = "ファイルを読み書きで開けません。";
inline constexpr std::string_view kDeletedData = "削除済みのエントリのファイルが残っています。";
inline constexpr std::string_view kDeletedDescription = "削除済みのエントリの説明ファイルが残っています。";
inline constexpr std::string_view kBeyond = FindingOf(kNoEntry);
inline constexpr std::string_view kBeyondCannotOpen = "不正なファイル名です。(読み書きで開けません)";
inline constexpr std::string_view kDescriptionBeyond = "エントリのない説明ファイルです。";
inline constexpr std::string_view kListUnreadable = "一覧を読めません。";
inline constexpr std::string_view kListCannotOpen = "一覧を読み書きで開けません。";
inline constexpr std::string_view kNoDirectory = "ボードのディレクトリがありません。";
inline constexpr std::string_view kCompanion = "書き換え途中の一覧が残っています。";
inline constexpr std::string_view kPlan = "中断された処理の計画が残っています。";
inline constexpr std::string_view kTornPlan = "書きかけの計画が残っています。";
inline constexpr std::string_view kCopy = "移動途中のコピーが残っています。";
inline constexpr std::string_view kBusy = "そのボードは他のプログラムが使用中です。";
// "ファイルサイズ不整合。(一覧<listed>バイト/実体<stored>バイト)"
std::string SizeDiffers(long listed, long stored);
// "一覧の長さがレコードの整数倍ではありません。(末尾<bytes>バイト)"
std::string TornList(long bytes);

// A finding's line with its line end: "NN nnnn NAME WHAT\n" (entry 0: "-").
std::string Line(int board, long entry, std::string_view name, std::string_view what);
// "*** ボード NN (filesNN.bbs): 記録 R 件、問題 F 件\n"
std::string BoardSummary(int board, long records, long findings);
// "*** 合計: 照合したボード A、問題 F 件、照合できなかったボード B\n"
std::string RunSummary(long audited, long findings, long refused);

class CheckHost : public FileMaintHost {
 protected:
  CheckHost();
  // Runs filemaint --check with these arguments after it; it must write
  // exactly `errors` on standard error.
  RunResult Check(const std::vector<std::string>& args = {},
                  const std::map<std::string, std::optional<std::string>>& env = {},
                  std::string_view errors = "") const;
};

// The diagnostic of an audit that found problems (status 1).
std::string ProblemsFound(long findings);

// A plan file's bytes, as a step of `step` on `boards` records it.
Bytes PlanBytes(std::string_view step, const std::vector<long>& boards);

// The tree below a directory as it stood: every file's bytes, and every
// entry's mode and access, modification and change times (first aged to a
// day in 2001, so that any access or change shows).
class HeldTree {
 public:
  explicit HeldTree(std::filesystem::path root);
  // The same entries with the same bytes, and each stamp as it was, access
  // times of files and directories included.
  void ExpectUnchanged() const;

 private:
  struct Stamps {
    mode_t mode = 0;
    timespec accessed{};
    timespec modified{};
    timespec changed{};
  };
  static Stamps StampsOf(const std::filesystem::path& path);
  std::filesystem::path root_;
  Tree bytes_;
  std::map<std::string, Stamps> stamps_;  // by path relative to root_
};

}  // namespace check_test
