// lastid's --help text: the lines of its own, one console line an entry, in Shift-JIS;
// program_info adds the lines that every program shares.
#pragma once

#include "platform/program_info.h"

// The usage, what the program does and its own switches.
inline constexpr const char* kLastidAbout[] = {
    // "使い方: lastid"
    "\x8Eg\x82\xA2\x95\xFB: lastid",
    // "最後に登録されたユーザーを、そのレベルが 0 のとき、確認（Y/N）の上で削除する。"
    "\x8D\xC5\x8C\xE3\x82\xC9\x93o\x98^\x82\xB3\x82\xEA\x82\xBD\x83\x86\x81[\x83U\x81[\x82\xF0\x81" "A\x82\xBB\x82\xCC\x83\x8C\x83x\x83\x8B\x82\xAA 0 \x82\xCC\x82\xC6\x82\xAB\x81" "A\x8Am\x94" "F\x81iY/N\x81j\x82\xCC\x8F\xE3\x82\xC5\x8D\xED\x8F\x9C\x82\xB7\x82\xE9\x81" "B",
};

// The files it changes.
inline constexpr const char* kLastidFiles[] = {
    // "変更するファイル: カレントディレクトリの IDS.BBS（前のものを IDS.BAK として"
    "\x95\xCF\x8DX\x82\xB7\x82\xE9\x83t\x83@\x83" "C\x83\x8B: \x83J\x83\x8C\x83\x93\x83g\x83" "f\x83" "B\x83\x8C\x83N\x83g\x83\x8A\x82\xCC IDS.BBS\x81i\x91O\x82\xCC\x82\xE0\x82\xCC\x82\xF0 IDS.BAK \x82\xC6\x82\xB5\x82\xC4",
    // "  残す。入れ替えは ids.pln に記録して行う）"
    "  \x8E" "c\x82\xB7\x81" "B\x93\xFC\x82\xEA\x91\xD6\x82\xA6\x82\xCD ids.pln \x82\xC9\x8BL\x98^\x82\xB5\x82\xC4\x8Ds\x82\xA4\x81j",
};

inline constexpr ProgramUsage kLastidUsage{
    .name = "lastid",
    .about = kLastidAbout,
    .files = kLastidFiles,
    .synopsis = "lastid, without arguments",
    .takesArguments = false,
};
