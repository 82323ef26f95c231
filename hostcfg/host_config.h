// The host configuration of the process: the host's directories and the tables
// of define.cfg, channel.cfg, boards.cfg, fboards.cfg, dbso.cfg and DBSO<nn>.CFG.
// Loaded once at start-up, read by the programs, never written back.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>

#include "records/config_records.h"

constexpr int kMaxChannels = 13;
constexpr int kMaxBoardIndex = 99;
constexpr int kMaxFileBoards = 30;
constexpr int kMaxDbsoBoards = 10;
constexpr std::size_t kChannelWorkAreaSize = 9000;

struct HostConfig {
  std::string BbsTxtDir;
  std::string BbsMesDir;
  std::string TxtDir;
  DefineRecord Define;
  std::int16_t LastChannel = 0;
  std::array<ChannelRecord*, kMaxChannels + 1> Channels{};      // 0..LastChannel
  std::array<void*, kMaxChannels + 1> ChannelWorkAreas{};
  std::int16_t LastBoard = -1;
  std::array<BoardRecord*, kMaxBoardIndex + 1> Boards{};        // 0..LastBoard
  std::int16_t FileBoardCount = 0;
  std::array<BoardRecord*, kMaxFileBoards + 1> FileBoards{};    // 1..FileBoardCount
  std::int16_t DbsoCount = 0;
  std::array<DbsoRecord*, kMaxDbsoBoards + 1> DbsoBoards{};     // 1..DbsoCount
};

// The one HostConfig of the process.
extern HostConfig g_host;

enum class HostConfigVariant {
  kStandard,      // entryinst, entrylist
  kWithoutDbso,   // filemaint: neither dbso.cfg nor DBSO<nn>.CFG is read
  kShortDefine,   // lastid: define.cfg read as a 279-byte record
};

// A report that ends the program: the missing report (exit 1) or the memory
// report (exit 254). The line is in Shift-JIS, without its line end.
struct LoadReport {
  std::string line;
  int exitCode = 0;
  bool missingFile = false;  // the missing report
  std::string path;          // the missing file's path as built
  int error = 0;             // the DOS code its open failed with
  bool ofBbsMes = false;     // the file lies in BbsMesDir (not in a DBSO board's directory)
};

// How the files are opened. The programs open them for reading and writing, as
// the host's own programs do: a file not found, read-only, a directory or not
// permitted counts as missing, and any other failure (an I/O error) ends the
// run through the I/O error report. The audit opens them read-only (it
// changes nothing, so a read-only file is read too), and a file that is there
// but cannot be opened ends the run through the I/O error report: a
// configuration it cannot see is no clean host. An optional file that is
// there but does not open is passed over with a diagnostic line.
enum class ConfigOpening {
  kReadWrite,
  kReadOnlyAudit,
};

// Fills `config`; returns the report when a required file is missing or storage
// runs out. A record that cannot be read whole ends the program through the I/O
// error report.
std::optional<LoadReport> TryLoadHostConfig(HostConfig& config, HostConfigVariant variant,
                                            ConfigOpening opening = ConfigOpening::kReadWrite);

// Gives back the storage of a loaded configuration. The programs never do: their
// configuration lives until they end. For tests that load more than once.
void ReleaseHostConfig(HostConfig& config);

// Loads g_host; on a report, writes it and its diagnostic line and ends the
// program with its exit code.
void LoadHostConfig(HostConfigVariant variant);
// The audit's load (filemaint --check): opened read-only, and the missing
// report ends with `missingStatus` (2: the audit could not run).
void LoadHostConfigForAudit(HostConfigVariant variant, int missingStatus);
