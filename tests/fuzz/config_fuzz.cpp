// libFuzzer target for the configuration load: TryLoadHostConfig over fuzzed
// define.cfg, channel.cfg, boards.cfg, fboards.cfg, dbso.cfg, DBSO<nn>.CFG,
// sleep.cfg and BSTAT.CFG written into a scratch host (drive C: with its base
// directory C:\BBS\, which is also the current directory).
//
// A record that cannot be read whole ends the process through the I/O error
// report, by design. So the load runs in one of two ways, chosen by the input:
// - in the fuzzer's process, over files padded with zeros to whole records, so
//   that no report can end it; the loaded tables are checked against the files,
//   and the missing and memory reports against what the host lacks;
// - in a child process over the files as given, checking that the child ends
//   either normally or with "Runtime error 100 at read NAME." for a file that
//   holds a part of a record, and with the latter only then.
// The child's coverage does not reach the fuzzer, so the fuzzer is guided by
// the first way, which is the most of the load; the second only has to show
// that each file's short piece is reported.
//
// Input: a flags byte (bits 0-1 the variant: standard, without DBSO, short
// define; bits 2 and 5 both set: the child; bit 3 BBSMES unset; bit 4 BBSTXT
// unset), a byte of
// storage grants (FFh: all), then files, each as a file byte (mod 17: the
// eight files above in that order, then DBSO01..DBSO10.CFG), a record count,
// a 16-bit length and that many bytes. With a count the file is that many
// records, each the bytes cut or padded to the record size; with 0 it is the
// bytes. A DBSO board's directory is replaced by one of a few texts (chosen by
// its length byte), so that the load only ever reads inside the scratch host.
#include <fcntl.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "hostcfg/host_config.h"
#include "hostcfg/storage.h"
#include "platform/dos_file.h"
#include "records/byte_fields.h"
#include "records/config_records.h"
#include "tests/fuzz/fuzz_check.h"

namespace {

enum FileId : std::size_t {
  kDefine, kChannel, kBoards, kFileBoards, kDbso, kSleep, kBoardStatus, kFirstDbsoEntries,
  kFileCount = kFirstDbsoEntries + kMaxDbsoBoards,
};

struct FileKind {
  const char* name;   // in the base directory; BSTAT.CFG in its txt directory
  std::size_t record;
  bool single;        // the load reads its first record only
};

FileKind KindOf(std::size_t id) {
  switch (id) {
    case kDefine: return {"define.cfg", kDefineRecordSize, true};
    case kChannel: return {"channel.cfg", kChannelRecordSize, false};
    case kBoards: return {"boards.cfg", kBoardRecordSize, false};
    case kFileBoards: return {"fboards.cfg", kBoardRecordSize, false};
    case kDbso: return {"dbso.cfg", kDbsoRecordSize, false};
    case kSleep: return {"sleep.cfg", kSleepRecordSize, true};
    case kBoardStatus: return {"BSTAT.CFG", kBoardStatusRecordSize, true};
    default: return {nullptr, kDbsoEntrySize, false};
  }
}

// The directories a DBSO board may name: the base directory in three
// spellings and relative (where its DBSO<nn>.CFG lie), a missing directory,
// an unmapped drive, and the base without its final "\".
constexpr std::string_view kDbsoDirectories[] = {
    "C:\\BBS\\", "c:\\bbs\\", "C:/BBS/", "", "C:\\BBS\\NONE\\", "Q:\\", "C:\\BBS",
};
constexpr std::size_t kDbsoDirectoriesInBase = 4;

constexpr std::string_view kMissingSuffix = " \x82\xAA\x82\xA0\x82\xE8\x82\xDC\x82\xB9\x82\xF1";
constexpr std::string_view kMemoryPrefix =
    "\x83\x81\x83\x82\x83\x8A\x82\xAA\x91\xAB\x82\xE8\x82\xDC\x82\xB9\x82\xF1.(";

std::string g_base;  // the Linux directory of the base directory C:\BBS

void Require(bool condition, std::string_view what) {
  if (!condition) FuzzPropertyFailed("config", what);
}

std::string DbsoEntriesName(std::size_t board) {
  char name[16];
  std::snprintf(name, sizeof name, "DBSO%02zu.CFG", board);
  return name;
}

std::string LinuxPathOf(std::size_t id) {
  if (id == kBoardStatus) return g_base + "/txt/BSTAT.CFG";
  if (id >= kFirstDbsoEntries) return g_base + "/" + DbsoEntriesName(id - kFirstDbsoEntries + 1);
  return g_base + "/" + KindOf(id).name;
}

struct Host {
  std::array<std::optional<std::string>, kFileCount> files;
  HostConfigVariant variant = HostConfigVariant::kStandard;
  bool inChild = false;
  long grants = -1;
};

Host ParseHost(const std::uint8_t* data, std::size_t size) {
  Host host;
  if (size < 2) return host;
  static const HostConfigVariant kVariants[] = {
      HostConfigVariant::kStandard, HostConfigVariant::kWithoutDbso,
      HostConfigVariant::kShortDefine, HostConfigVariant::kStandard};
  host.variant = kVariants[data[0] & 3];
  // A fork costs more than a load: one input in four at most.
  host.inChild = (data[0] & 0x24) == 0x24;
  if ((data[0] & 8) != 0) ::unsetenv("BBSMES");
  else ::setenv("BBSMES", "C:\\BBS\\", 1);
  if ((data[0] & 16) != 0) ::unsetenv("BBSTXT");
  else ::setenv("BBSTXT", "C:\\BBS\\", 1);
  host.grants = data[1] == 0xFF ? -1 : data[1];
  std::size_t at = 2;
  while (at + 4 <= size) {
    std::size_t id = data[at] % kFileCount;
    std::size_t count = data[at + 1];
    std::size_t length = static_cast<std::size_t>(data[at + 2]) | static_cast<std::size_t>(data[at + 3]) << 8;
    at += 4;
    length = std::min(length, size - at);
    std::string bytes(reinterpret_cast<const char*>(data + at), length);
    at += length;
    std::size_t record = KindOf(id).record;
    std::string content;
    if (count == 0) {
      content = bytes;
    } else {
      bytes.resize(record);
      for (std::size_t i = 0; i < count; ++i) content += bytes;
    }
    if (!host.inChild) {
      // Whole records only, and the one record of a one-record file.
      std::size_t whole = (content.size() + record - 1) / record * record;
      if (KindOf(id).single && whole == 0) whole = record;
      content.resize(whole);
    }
    if (id == kDbso) {
      for (std::size_t r = 0; r * kDbsoRecordSize + kBoardDirectory < content.size(); ++r) {
        std::size_t field = r * kDbsoRecordSize + kBoardDirectory;
        auto choice = static_cast<std::uint8_t>(content[field]) % std::size(kDbsoDirectories);
        std::string_view directory = kDbsoDirectories[choice];
        // The whole field when the record holds it, else as much as there is.
        std::string stored(1 + kBoardDirectoryMax, '\0');
        stored[0] = static_cast<char>(directory.size());
        stored.replace(1, directory.size(), directory);
        for (std::size_t i = 0; i < stored.size() && field + i < content.size(); ++i) {
          content[field + i] = stored[i];
        }
      }
    }
    host.files[id] = std::move(content);
  }
  return host;
}

void WriteHost(const Host& host) {
  for (std::size_t id = 0; id < kFileCount; ++id) {
    if (host.files[id]) Require(WriteWholeFile(LinuxPathOf(id), *host.files[id]), "cannot write a file");
  }
}

void RemoveHost(const Host& host) {
  for (std::size_t id = 0; id < kFileCount; ++id) {
    if (host.files[id]) ::unlink(LinuxPathOf(id).c_str());
  }
}

std::size_t Records(const Host& host, std::size_t id) {
  return host.files[id] ? host.files[id]->size() / KindOf(id).record : 0;
}

bool SameBytes(std::span<const std::uint8_t> loaded, const std::string& file, std::size_t record,
               std::size_t index) {
  std::size_t at = record * index;
  if (file.size() < at + loaded.size()) return false;
  return std::memcmp(loaded.data(), file.data() + at, loaded.size()) == 0;
}

// The DBSO board's directory holds its DBSO<nn>.CFG when it is one of the
// spellings of the base directory.
bool DbsoDirectoryInBase(const DbsoRecord& record) {
  std::string directory = Directory(record);
  for (std::size_t i = 0; i < kDbsoDirectoriesInBase; ++i) {
    if (directory == kDbsoDirectories[i]) return true;
  }
  return false;
}

void CheckLoaded(const HostConfig& config, const Host& host) {
  Require(host.files[kDefine] && host.files[kChannel] && host.files[kBoards],
          "a load without a required file");
  Require(config.BbsMesDir == "C:\\BBS\\" && config.BbsTxtDir == "C:\\BBS\\" &&
              config.TxtDir == "C:\\BBS\\txt\\",
          "the host's directories");

  std::size_t defineSize =
      host.variant == HostConfigVariant::kShortDefine ? kShortDefineRecordSize : kDefineRecordSize;
  Require(config.Define.size == defineSize &&
              SameBytes(std::span(config.Define.bytes).first(defineSize), *host.files[kDefine], 0, 0),
          "define.cfg's record");

  std::size_t channels = std::min<std::size_t>(Records(host, kChannel), kMaxChannels);
  Require(config.LastChannel == static_cast<std::int16_t>(channels), "the channel count");
  Require(config.Channels[0] != nullptr && config.ChannelWorkAreas[0] != nullptr, "the console channel");
  for (std::size_t i = 1; i <= kMaxChannels; ++i) {
    const ChannelRecord* record = config.Channels[i];
    Require((record != nullptr) == (i <= channels) &&
                (config.ChannelWorkAreas[i] != nullptr) == (i <= channels),
            "a channel present or missing");
    if (record == nullptr) continue;
    std::span<const std::uint8_t> stored(record->bytes);
    std::uint8_t pairs = static_cast<std::uint8_t>((*host.files[kChannel])[(i - 1) * kChannelRecordSize +
                                                                           kChannelPairCount]);
    Require(SameBytes(stored.first(kChannelPairCount), *host.files[kChannel], kChannelRecordSize, i - 1) &&
                record->bytes[kChannelPairCount] == std::min(pairs, kChannelMaxPairs),
            "a channel's record");
  }

  std::size_t boards = std::min<std::size_t>(Records(host, kBoards), kMaxBoardIndex + 1);
  Require(config.LastBoard == static_cast<std::int16_t>(boards) - 1, "the board count");
  for (std::size_t i = 0; i <= kMaxBoardIndex; ++i) {
    Require((config.Boards[i] != nullptr) == (i < boards), "a board present or missing");
    if (i < boards) {
      Require(SameBytes(config.Boards[i]->bytes, *host.files[kBoards], kBoardRecordSize, i), "a board's record");
    }
  }

  std::size_t fileBoards = std::min<std::size_t>(Records(host, kFileBoards), kMaxFileBoards);
  Require(config.FileBoardCount == static_cast<std::int16_t>(fileBoards), "the file board count");
  for (std::size_t i = 1; i <= fileBoards; ++i) {
    Require(SameBytes(config.FileBoards[i]->bytes, *host.files[kFileBoards], kBoardRecordSize, i - 1),
            "a file board's record");
  }

  std::size_t dbso = host.variant == HostConfigVariant::kWithoutDbso
                         ? 0
                         : std::min<std::size_t>(Records(host, kDbso), kMaxDbsoBoards);
  Require(config.DbsoCount == static_cast<std::int16_t>(dbso), "the DBSO board count");
  for (std::size_t i = 1; i <= dbso; ++i) {
    const DbsoRecord& record = *config.DbsoBoards[i];
    Require(SameBytes(record.bytes, *host.files[kDbso], kDbsoRecordSize, i - 1), "a DBSO board's record");
    std::size_t id = kFirstDbsoEntries + i - 1;
    Require(DbsoDirectoryInBase(record) && host.files[id], "a DBSO board loaded without its entries");
    std::size_t entries = std::min<std::size_t>(Records(host, id), kDbsoMaxEntries);
    Require(record.entryCount == static_cast<int>(entries), "a DBSO board's entry count");
    for (std::size_t e = 0; e < entries; ++e) {
      Require(SameBytes(record.entries[e].bytes, *host.files[id], kDbsoEntrySize, e), "a DBSO entry");
    }
  }
}

void CheckReport(const LoadReport& report, const Host& host) {
  if (report.exitCode == 254) {
    Require(host.grants >= 0, "a memory report with all storage granted");
    Require(report.line.substr(0, kMemoryPrefix.size()) == kMemoryPrefix && report.line.back() == ')',
            "the memory report's text");
    return;
  }
  Require(report.exitCode == 1, "the missing report's exit status");
  Require(report.line.size() > kMissingSuffix.size() &&
              report.line.substr(report.line.size() - kMissingSuffix.size()) == kMissingSuffix,
          "the missing report's text");
  std::string path = report.line.substr(0, report.line.size() - kMissingSuffix.size());
  bool required = path == "C:\\BBS\\define.cfg" || path == "C:\\BBS\\channel.cfg" ||
                  path == "C:\\BBS\\boards.cfg" ||
                  (path.size() >= 10 && path.compare(path.size() - 10, 4, "DBSO") == 0);
  Require(required, "a missing report for a file that is not required");
  DosFile file;
  Require(OpenExistingFile(file, path) != 0, "a missing report for a file that opens");
}

void LoadInProcess(const Host& host) {
  HostConfig config;
  LimitStorageGrants(host.grants);
  std::optional<LoadReport> report = TryLoadHostConfig(config, host.variant);
  LimitStorageGrants(-1);
  if (report) CheckReport(*report, host);
  else CheckLoaded(config, host);
  ReleaseHostConfig(config);
}

// A file the load may have read a part of a record from.
bool HasPartialRecord(const Host& host, std::size_t id) {
  if (!host.files[id]) return false;
  std::size_t size = host.files[id]->size();
  return KindOf(id).single ? size < KindOf(id).record : size % KindOf(id).record != 0;
}

void LoadInChild(const Host& host) {
  int fds[2];
  Require(::pipe(fds) == 0, "cannot make a pipe");
  pid_t child = ::fork();
  Require(child >= 0, "cannot fork");
  if (child == 0) {
    ::close(fds[0]);
    ::dup2(fds[1], STDOUT_FILENO);
    ::setenv("MIRUN_CONSOLE", "CP932", 1);  // the report's Shift-JIS bytes
    HostConfig config;
    LimitStorageGrants(host.grants);
    (void)TryLoadHostConfig(config, host.variant);
    ::_exit(0);
  }
  ::close(fds[1]);
  std::string output;
  char buffer[512];
  // libFuzzer's timer interrupts calls: a read given up early would leave
  // the child writing into a pipe without a reader.
  for (;;) {
    ssize_t n = ::read(fds[0], buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    output.append(buffer, static_cast<std::size_t>(n));
  }
  ::close(fds[0]);
  int status = 0;
  pid_t waited;
  do {
    waited = ::waitpid(child, &status, 0);
  } while (waited < 0 && errno == EINTR);
  Require(waited == child, "cannot wait for the child");
  if (!WIFEXITED(status)) {
    FuzzPropertyFailed("config", "the load ended by signal " + std::to_string(WTERMSIG(status)));
  }
  bool anyPartial = false;
  for (std::size_t id = 0; id < kFileCount; ++id) anyPartial = anyPartial || HasPartialRecord(host, id);
  if (WEXITSTATUS(status) == 0) {
    Require(output.empty(), "a load that returned wrote to the console");
    return;
  }
  Require(WEXITSTATUS(status) == 100, "the load ended with a status other than 100");
  Require(anyPartial, "a short record reported where every file holds whole records");
  constexpr std::string_view kPrefix = "Runtime error 100 at read ";
  Require(output.substr(0, kPrefix.size()) == kPrefix && output.size() > kPrefix.size() + 3 &&
              output.substr(output.size() - 3) == ".\r\n",
          "the report of a short record");
  std::string name = output.substr(kPrefix.size(), output.size() - kPrefix.size() - 3);
  bool partial = false;
  for (std::size_t id = 0; id < kFileCount; ++id) {
    // The files of the base directory by their full names; DBSO<nn>.CFG may
    // be named through any spelling of the base.
    std::string expected = id == kBoardStatus        ? "C:\\BBS\\txt\\BSTAT.CFG"
                           : id >= kFirstDbsoEntries ? DbsoEntriesName(id - kFirstDbsoEntries + 1)
                                                     : "C:\\BBS\\" + std::string(KindOf(id).name);
    bool named = id >= kFirstDbsoEntries
                     ? name.size() >= expected.size() &&
                           name.compare(name.size() - expected.size(), expected.size(), expected) == 0
                     : name == expected;
    partial = partial || (named && HasPartialRecord(host, id));
  }
  Require(partial, "a short record reported for a file of whole records");
}

}  // namespace

// A fork copies the page tables of the whole process: a small quarantine of
// freed memory keeps it cheap.
extern "C" const char* __asan_default_options() { return "quarantine_size_mb=16"; }

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  std::string root = ProcessScratchDirectory("config-fuzz");
  g_base = root + "/BBS";
  if (::mkdir(g_base.c_str(), 0755) != 0 || ::mkdir((g_base + "/txt").c_str(), 0755) != 0 ||
      ::chdir(g_base.c_str()) != 0) {
    FuzzPropertyFailed("config", "cannot make the scratch host");
  }
  ::setenv("MIRUN_DRIVE_C", root.c_str(), 1);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  Host host = ParseHost(data, size);
  WriteHost(host);
  if (host.inChild) LoadInChild(host);
  else LoadInProcess(host);
  RemoveHost(host);
  return 0;
}
