// Host trees for the end-to-end tests: the configuration files, the board
// directories, file lists, stored files and user ID files, written into scratch
// directories, and the programs run in them with scripted input.
#pragma once

#include <cstdint>
#include <filesystem>
#include <map>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "tests/support/test_support.h"

// Where a host tree lies: the configuration files (define.cfg and the rest) in
// `config`, and the base directory, the programs' current directory, in `base`:
// the file lists, IDS.BBS and the board directories given relative lie there.
struct HostDirs {
  // One directory for both, as the user tools' tests use it: BBSMES and BBSTXT
  // stay unset, so the programs look for the configuration in the current one.
  // Implicit, so that a ScratchDir stands for such a tree.
  HostDirs(const ScratchDir& dir) : config(dir.path()), base(dir.path()) {}
  HostDirs(std::filesystem::path configDir, std::filesystem::path baseDir)
      : config(std::move(configDir)), base(std::move(baseDir)) {}

  std::filesystem::path config;
  std::filesystem::path base;
};

struct BoardFields {
  std::string title;
  std::int16_t levelA = 0;
  std::int16_t levelB = 0;
  std::string directory;  // Shift-JIS bytes as in the record, e.g. "B01\"
  std::string shortName = {};  // file boards: the nine characters a board is chosen by
};

// Every field has a default, so that a designated initializer may name only
// what a test needs: WriteHost(host, {.boards = NumberedBoards(2, "B")}).
struct HostFields {
  std::int16_t idLength = 8;
  std::uint8_t showExtraName = 0;
  std::vector<BoardFields> boards = {};      // boards.cfg: board 0 first
  std::vector<BoardFields> fileBoards = {};  // fboards.cfg: file board 1 first; none: no file
  std::vector<BoardFields> dbsoBoards = {};  // dbso.cfg: DBSO board 1 first; none: no file
};

// The Linux directory of a board's directory text, taken relative to the base.
std::filesystem::path BoardDirectory(const HostDirs& dirs, std::string_view dosDirectory);

// Writes define.cfg, one channel, boards.cfg, fboards.cfg and dbso.cfg with each
// DBSO board's DBSO<nn>.CFG (two entries), and creates the board directories,
// a file board's with its MESS subdirectory.
void WriteHost(const HostDirs& dirs, const HostFields& fields);
// Writes fboards.cfg alone, for directory texts that the test lays out itself.
void WriteFileBoards(const HostDirs& dirs, const std::vector<BoardFields>& boards);

// A board table of board 0 and boards 1..count, each in its own directory
// "<prefix><nn>\" with the given thresholds.
std::vector<BoardFields> NumberedBoards(int count, const std::string& prefix, std::int16_t levelA = 1,
                                        std::int16_t levelB = 1, bool withBoardZero = true);

// The file list of a file board in the base directory: filesNN.bbs, or the
// same name with another extension (".bak", ".$$$").
std::filesystem::path ListPath(const HostDirs& dirs, int board, std::string_view extension = ".bbs");

// Contents that name a stored file's owner, so that a renumbered or moved
// file shows where it came from: "data OWNER" and "description OWNER". The
// owner is the entry's name ("data ALPHA.LZH"), or board and number where the
// test names its entries by place ("data 1/3" for entry 3 of board 1).
std::string DataContent(std::string_view owner);
std::string DescriptionContent(std::string_view owner);
std::string DataContent(int board, long n);
std::string DescriptionContent(int board, long n);
// The owner that a content names; empty when it is no such content.
std::string DataOwner(std::string_view content);
std::string DescriptionOwner(std::string_view content);

// The user ID file of these users; user i gets the pattern seed i + 1.
Bytes UserFileBytes(const std::vector<UserFields>& users);

// The options of a run in the tree: in the base directory, with BBSMES and
// BBSTXT naming the configuration directory when it is another one (unless
// options.env gives them).
RunOptions OptionsInHost(const HostDirs& dirs, RunOptions options = {});
// Runs the program in the tree with OptionsInHost. The programs never end by a
// signal here, and write exactly `errors` to standard error: their diagnostic
// lines, none by default.
RunResult RunInHost(const std::string& program, const HostDirs& dirs, RunOptions options = {},
                    std::string_view errors = "");

// A diagnostic line as a program writes it: "PROGRAM: PATH: CAUSE" and a line
// feed, the path made absolute as the program shows it.
std::string Diagnostic(std::string_view program, const std::filesystem::path& path, std::string_view cause);
// The causes of a file that does not open for reading and writing.
inline constexpr std::string_view kReadOnlyCause =
    "read-only: its owner's write bit is clear (the programs open the host's files for reading and writing)";
inline constexpr std::string_view kNoUserFileCause =
    "No such file or directory (the user tools run in the directory that holds IDS.BBS)";

// Gives a directory and every entry below it to another user and the group
// of the same number (lchown: links stay as they are), as the host's own
// account holds its tree.
void GiveTreeTo(const std::filesystem::path& root, uid_t user);

// Every file under a directory with its bytes, keyed by the relative path, and
// every directory as an empty entry under its name with a final "/".
using Tree = std::map<std::string, Bytes>;
Tree Snapshot(const std::filesystem::path& dir);

// Runs tools/make_sample_host, which writes its sample host tree in `dir`
// (drive C: of the tree; the programs' directory is dir/BBS).
RunResult RunMakeSampleHost(const std::filesystem::path& dir);
