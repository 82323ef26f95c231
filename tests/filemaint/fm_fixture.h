// The host of the filemaint suite: three file boards, "F01\" to "F03\", each
// with its MESS directory and no list; the texts of delete, tidy and move.
#pragma once

#include <filesystem>
#include <string_view>

#include "tests/support/filemaint_host.h"

namespace fm_test {

// Console texts in UTF-8, for Console().
inline constexpr std::string_view kMoveAsk = "移動するファイル番号は？ (?:list  0:end>";
inline constexpr std::string_view kFromPrefix = "移動元の";
inline constexpr std::string_view kToPrefix = "移動先の";
inline constexpr std::string_view kAlreadyDeleted = "削除されています。\n";
inline constexpr std::string_view kInvalidBoard = "ボード番号の指定が不正です。\n";
inline constexpr std::string_view kExists = " はすでに存在します。\n";

class MaintHost : public FileMaintHost {
 public:
  MaintHost()
      : FileMaintHost({{"Games", 0, 0, "F01\\", "GAMES    "},
                       {"Tools", 0, 0, "F02\\", "TOOLS"},
                       {"Docs", 0, 0, "F03\\", "DOCS     "}}) {}
};

// The record with the first character of its name replaced by "!".
FileEntry Marked(FileEntry entry);

// Mounts a small tmpfs at the directory (running as root); false when it cannot.
bool MountSmallDisk(const std::filesystem::path& dir, std::string_view size);
void Unmount(const std::filesystem::path& dir);

}  // namespace fm_test
