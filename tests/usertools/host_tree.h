// Host trees for the end-to-end tests of the user tools and the configuration
// load: the configuration files, board directories with their list files, and
// user ID files, written into a scratch directory that is then the programs'
// current directory (BBSMES and BBSTXT unset, so the host files lie there).
#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "hostcfg/records.h"
#include "tests/support/test_support.h"
#include "usertools/user_record.h"

struct BoardFields {
  std::string title;
  std::int16_t levelA = 0;
  std::int16_t levelB = 0;
  std::string directory;  // DOS text, relative to the host directory, e.g. "B01\"
};

struct HostFields {
  std::int16_t idLength = 8;
  std::uint8_t showExtraName = 0;
  std::vector<BoardFields> boards;      // boards.cfg: board 0 first
  std::vector<BoardFields> fileBoards;  // fboards.cfg: file board 1 first; none: no file
  std::vector<BoardFields> dbsoBoards;  // dbso.cfg: DBSO board 1 first; none: no file
};

// The Linux directory of a board's DOS directory text inside the host.
inline std::filesystem::path BoardDirectory(const ScratchDir& host, const std::string& dosDirectory) {
  std::string relative;
  for (char c : dosDirectory) relative += c == '\\' ? '/' : c;
  return host.path() / relative;
}

// Writes define.cfg, one channel, boards.cfg, fboards.cfg and dbso.cfg with each
// DBSO board's DBSO<nn>.CFG (two entries), creating the board directories.
inline void WriteHost(const ScratchDir& host, const HostFields& fields) {
  WriteBytesToFile(host / "define.cfg", DefineBytes(fields.idLength, fields.showExtraName));
  WriteBytesToFile(host / "channel.cfg", ChannelBytes());
  auto boardFile = [&](const std::string& name, const std::vector<BoardFields>& boards) {
    Bytes bytes;
    for (const BoardFields& b : boards) {
      Append(bytes, BoardBytes(b.title, b.levelA, b.levelB, b.directory));
      std::filesystem::create_directories(BoardDirectory(host, b.directory));
    }
    WriteBytesToFile(host / name, bytes);
  };
  boardFile("boards.cfg", fields.boards);
  if (!fields.fileBoards.empty()) boardFile("fboards.cfg", fields.fileBoards);
  if (!fields.dbsoBoards.empty()) {
    Bytes bytes;
    for (std::size_t i = 0; i < fields.dbsoBoards.size(); ++i) {
      const BoardFields& b = fields.dbsoBoards[i];
      Append(bytes, DbsoBytes(b.title, b.levelA, b.levelB, b.directory));
      std::filesystem::path dir = BoardDirectory(host, b.directory);
      std::filesystem::create_directories(dir);
      std::string number = (i + 1 < 10 ? "0" : "") + std::to_string(i + 1);
      WriteBytesToFile(dir / ("DBSO" + number + ".CFG"), Bytes(2 * kDbsoEntrySize, 0x44));
    }
    WriteBytesToFile(host / "dbso.cfg", bytes);
  }
}

// A board table of board 0 and boards 1..count, each in its own directory
// "<prefix><nn>\" with the given thresholds.
inline std::vector<BoardFields> NumberedBoards(int count, const std::string& prefix,
                                             std::int16_t levelA = 1, std::int16_t levelB = 1,
                                             bool withBoardZero = true) {
  std::vector<BoardFields> boards;
  if (withBoardZero) boards.push_back({"Board zero", 0, 0, prefix + "00\\"});
  for (int k = 1; k <= count; ++k) {
    std::string number = (k < 10 ? "0" : "") + std::to_string(k);
    boards.push_back({prefix + " title " + number, levelA, levelB, prefix + number + "\\"});
  }
  return boards;
}

inline Bytes UserFileBytes(const std::vector<UserFields>& users) {
  std::vector<UserRecord> records;
  for (std::size_t i = 0; i < users.size(); ++i) {
    records.push_back(MakeUser(users[i], static_cast<unsigned>(i + 1)));
  }
  return RecordBytes(records);
}

inline RunResult RunInHost(const std::string& program, const ScratchDir& host,
                           RunOptions options = {}) {
  options.cwd = host.path();
  return RunProgram(program, options);
}
