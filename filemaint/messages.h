// Console texts that more than one operation of filemaint writes.
#pragma once

#include <string_view>

// "中止しました。"
inline constexpr std::string_view kAborted =
    "\x92\x86\x8E~\x82\xB5\x82\xDC\x82\xB5\x82\xBD\x81" "B";
// "そのボードは存在しません。"
inline constexpr std::string_view kNoSuchBoard =
    "\x82\xBB\x82\xCC\x83{\x81[\x83h\x82\xCD\x91\xB6\x8D\xDD\x82\xB5\x82\xDC\x82\xB9\x82\xF1\x81" "B";
// "ファイルが存在しません。"
inline constexpr std::string_view kNoFiles =
    "\x83t\x83@\x83" "C\x83\x8B\x82\xAA\x91\xB6\x8D\xDD\x82\xB5\x82\xDC\x82\xB9\x82\xF1\x81" "B";
// " ファイルの実体がありません。" (after a data file's name: it does not exist)
inline constexpr std::string_view kNoDataFile =
    " \x83t\x83@\x83" "C\x83\x8B\x82\xCC\x8E\xC0\x91\xCC\x82\xAA\x82\xA0\x82\xE8\x82\xDC\x82\xB9"
    "\x82\xF1\x81" "B";
