// entrylist's --help text: the lines of its own, one console line an entry, in Shift-JIS;
// program_info adds the lines that every program shares.
#pragma once

#include "platform/program_info.h"

// The usage, what the program does and its own switches.
inline constexpr const char* kEntrylistAbout[] = {
    // "使い方: entrylist [-B | -H]"
    "\x8Eg\x82\xA2\x95\xFB: entrylist [-B | -H]",
    // "全ユーザーの ID、レベルと、各ボードへの登録の有無を一覧にする。"
    "\x91S\x83\x86\x81[\x83U\x81[\x82\xCC ID\x81" "A\x83\x8C\x83x\x83\x8B\x82\xC6\x81" "A\x8A" "e\x83{\x81[\x83h\x82\xD6\x82\xCC\x93o\x98^\x82\xCC\x97L\x96\xB3\x82\xF0\x88\xEA\x97\x97\x82\xC9\x82\xB7\x82\xE9\x81" "B",
    // "  -B             DBSO ボードの行を省く"
    "  -B             DBSO \x83{\x81[\x83h\x82\xCC\x8Ds\x82\xF0\x8F\xC8\x82\xAD",
    // "  -H             凡例だけを表示する"
    "  -H             \x96}\x97\xE1\x82\xBE\x82\xAF\x82\xF0\x95\x5C\x8E\xA6\x82\xB7\x82\xE9",
    // "                 （引数が一つのときだけ、その最初の 2 文字を見る）"
    "                 \x81i\x88\xF8\x90\x94\x82\xAA\x88\xEA\x82\xC2\x82\xCC\x82\xC6\x82\xAB\x82\xBE\x82\xAF\x81" "A\x82\xBB\x82\xCC\x8D\xC5\x8F\x89\x82\xCC 2 \x95\xB6\x8E\x9A\x82\xF0\x8C\xA9\x82\xE9\x81j",
};

// The files it changes.
inline constexpr const char* kEntrylistFiles[] = {
    // "変更するファイル: なし（カレントディレクトリの IDS.BBS を読むだけ）"
    "\x95\xCF\x8DX\x82\xB7\x82\xE9\x83t\x83@\x83" "C\x83\x8B: \x82\xC8\x82\xB5\x81i\x83J\x83\x8C\x83\x93\x83g\x83" "f\x83" "B\x83\x8C\x83N\x83g\x83\x8A\x82\xCC IDS.BBS \x82\xF0\x93\xC7\x82\xDE\x82\xBE\x82\xAF\x81j",
};

inline constexpr ProgramUsage kEntrylistUsage{
    .name = "entrylist",
    .about = kEntrylistAbout,
    .files = kEntrylistFiles,
    .synopsis = "entrylist [-B | -H]",
    .takesArguments = true,
};
