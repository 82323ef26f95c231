#include "hostcfg/host_config.h"

#include <new>
#include <span>
#include <utility>
#include <vector>

#include "hostcfg/storage.h"
#include "platform/console.h"
#include "platform/diagnostics.h"
#include "platform/dos_error.h"
#include "platform/dos_file.h"
#include "platform/dos_names.h"
#include "platform/environment.h"
#include "platform/number_text.h"
#include "platform/run_end.h"
#include "platform/sjis.h"

HostConfig g_host;

namespace {

constexpr std::size_t kPathMax = 80;
constexpr std::size_t kDirectoryMax = 64;

// Joins without adding a separator, so the directory must already end with one. The result is cut
// to 80 bytes.
std::string BuildPath(const std::string& directory, std::string_view name) {
  return CutText(directory + std::string(name), kPathMax);
}

// The missing report of a file of BbsMesDir, or (`ofBbsMes` false) of a DBSO board's directory.
LoadReport MissingReport(const std::string& path, int error, bool ofBbsMes = true) {
  // " がありません"
  return {path + " \x82\xAA\x82\xA0\x82\xE8\x82\xDC\x82\xB9\x82\xF1", kExitFailure, true, path, error,
          ofBbsMes};
}

LoadReport MemoryReport(std::string_view tag, int number) {
  // "メモリが足りません." followed by the tag, the number and ")".
  std::string line = "\x83\x81\x83\x82\x83\x8A\x82\xAA\x91\xAB\x82\xE8\x82\xDC\x82\xB9\x82\xF1.";
  line += tag;
  line += std::to_string(number);
  line += ')';
  return {line, kExitOutOfMemory, false, {}, 0, false};
}

template <typename Record>
Record* ObtainRecord() {
  // The record is constructed inside raw storage, and ReleaseHostConfig runs no destructor before
  // giving that storage back, so a record type must not own resources. Null is passed on so that
  // the caller can report which record failed.
  void* storage = ObtainStorage(sizeof(Record));
  if (storage == nullptr) return nullptr;
  return new (storage) Record();
}

// Opens a configuration file as `opening` says: 0, or the DOS code of a file
// that counts as missing. For the programs' open that is one not found (2, 3),
// read-only, a directory or not permitted (5); for the audit's only one not
// found. Any other failure (an I/O error) is no absence: it ends the run
// through the I/O error report.
int OpenConfigFile(DosFile& file, const std::string& path, ConfigOpening opening) {
  bool readWrite = opening == ConfigOpening::kReadWrite;
  int error = readWrite ? OpenExistingFile(file, path) : OpenFileForReading(file, path);
  if (error == 0) return 0;
  if (!(readWrite ? CountsAsMissing(error) : IsAbsence(error))) EndRunWithReport(error, "open", path);
  return error;
}

// An optional file: true when it opened. One that is not there is passed
// over; one that is there but does not open is passed over with a line that
// says why.
bool OpenOptionalConfigFile(DosFile& file, const std::string& path, ConfigOpening opening) {
  int error = OpenConfigFile(file, path, opening);
  NoteNotOpened(path, error);
  return error == 0;
}

// Even one leftover byte counts as a further record, so a fragment at the end of a file reaches
// MustRead instead of being skipped.
bool AtEnd(const DosFile& file) { return file.Position() >= MustSize(file); }

// The directory from an environment variable, or the current directory.
std::string HostDirectory(std::string_view variable) {
  // A value from the environment is used as it stands, without a separator being added, so the
  // variable has to include its own at the end.
  std::string value = CutText(GetEnvironment(variable), kDirectoryMax);
  if (!value.empty()) return value;
  CurrentDirectoryText current = GetCurrentDirectoryText();
  std::string directory = CutText(current.text, kDirectoryMax);
  // A root directory already ends with the separator and must not get a second one.
  if (directory.empty() || directory.back() != current.separator) {
    directory = CutText(directory + current.separator, kDirectoryMax);
  }
  return directory;
}

// Where a table's records are read: straight into the storage obtained for
// each (boards.cfg, fboards.cfg, dbso.cfg), or first into a record of the
// load's own and then copied into its storage (channel.cfg).
enum class ReadOrder { kIntoStorage, kBeforeStorage };

// Reads the records of a table file to its end, at most those numbered
// first..last, each into storage of its own at slots[number], and closes the
// file; `count` is how many were read. Storage that runs out gives the memory
// report with `tag` and the record's number.
template <typename Record, std::size_t kSlots>
std::optional<LoadReport> LoadTable(DosFile& file, int first, int last, std::string_view tag, ReadOrder order,
                                    std::array<Record*, kSlots>& slots, int& count) {
  count = 0;
  for (int number = first; !AtEnd(file) && number <= last; ++number) {
    Record read;
    if (order == ReadOrder::kBeforeStorage) MustRead(file, read.bytes);
    Record* record = ObtainRecord<Record>();
    if (record == nullptr) return MemoryReport(tag, number);
    if (order == ReadOrder::kBeforeStorage) {
      *record = read;
    } else {
      MustRead(file, record->bytes);
    }
    slots[static_cast<std::size_t>(number)] = record;
    ++count;
  }
  MustClose(file);
  return std::nullopt;
}

// Reads the first record of an optional one-record file; absent files are passed over.
void ReadOptionalRecord(const std::string& path, std::size_t recordSize, ConfigOpening opening) {
  DosFile file;
  if (!OpenOptionalConfigFile(file, path, opening)) return;
  std::vector<std::uint8_t> record(recordSize);
  MustRead(file, record);
  MustClose(file);
}

}  // namespace

std::optional<LoadReport> TryLoadHostConfig(HostConfig& config, HostConfigVariant variant, ConfigOpening opening) {
  config.BbsTxtDir = HostDirectory("BBSTXT");
  config.BbsMesDir = HostDirectory("BBSMES");
  config.TxtDir = CutText(config.BbsTxtDir + "txt\\", kDirectoryMax);

  // define.cfg
  std::string path = BuildPath(config.BbsMesDir, "define.cfg");
  DosFile file;
  if (int error = OpenConfigFile(file, path, opening); error != 0) return MissingReport(path, error);
  config.Define.size =
      variant == HostConfigVariant::kShortDefine ? kShortDefineRecordSize : kDefineRecordSize;
  MustRead(file, std::span(config.Define.bytes).first(config.Define.size));
  MustClose(file);

  // channel.cfg: the console channel first, then one record per channel 1..13.
  path = BuildPath(config.BbsMesDir, "channel.cfg");
  if (int error = OpenConfigFile(file, path, opening); error != 0) return MissingReport(path, error);
  config.Channels[0] = ObtainRecord<ChannelRecord>();
  if (config.Channels[0] == nullptr) return MemoryReport("(channel:", 0);
  int channels = 0;
  if (auto report = LoadTable(file, 1, kMaxChannels, "(channel:", ReadOrder::kBeforeStorage, config.Channels,
                              channels)) {
    return report;
  }
  for (int channel = 1; channel <= channels; ++channel) {
    ChannelRecord& record = *config.Channels[static_cast<std::size_t>(channel)];
    record.bytes[kChannelPairCount] = PairCount(record);
  }
  config.LastChannel = static_cast<std::int16_t>(channels);

  // boards.cfg: boards 0..99.
  path = BuildPath(config.BbsMesDir, "boards.cfg");
  if (int error = OpenConfigFile(file, path, opening); error != 0) return MissingReport(path, error);
  int boards = 0;
  if (auto report = LoadTable(file, 0, kMaxBoardIndex, "(sect:", ReadOrder::kIntoStorage, config.Boards, boards)) {
    return report;
  }
  config.LastBoard = static_cast<std::int16_t>(boards - 1);

  // fboards.cfg (optional): file boards 1..30.
  config.FileBoardCount = 0;
  path = BuildPath(config.BbsMesDir, "fboards.cfg");
  if (OpenOptionalConfigFile(file, path, opening)) {
    int fileBoards = 0;
    if (auto report = LoadTable(file, 1, kMaxFileBoards, "(fsect:", ReadOrder::kIntoStorage, config.FileBoards,
                                fileBoards)) {
      return report;
    }
    config.FileBoardCount = static_cast<std::int16_t>(fileBoards);
  }

  // BSTAT.CFG (optional): one record that no program interprets.
  ReadOptionalRecord(BuildPath(config.TxtDir, "BSTAT.CFG"), kBoardStatusRecordSize, opening);

  if (variant != HostConfigVariant::kWithoutDbso) {
    // dbso.cfg (optional): DBSO boards 1..10.
    config.DbsoCount = 0;
    path = BuildPath(config.BbsMesDir, "dbso.cfg");
    if (OpenOptionalConfigFile(file, path, opening)) {
      int dbsoBoards = 0;
      if (auto report = LoadTable(file, 1, kMaxDbsoBoards, "(dbso:", ReadOrder::kIntoStorage, config.DbsoBoards,
                                  dbsoBoards)) {
        return report;
      }
      config.DbsoCount = static_cast<std::int16_t>(dbsoBoards);
    }
    // DBSO<nn>.CFG of each DBSO board, required.
    for (int i = 1; i <= config.DbsoCount; ++i) {
      DbsoRecord& record = *config.DbsoBoards[i];
      path = BuildPath(Directory(record), "DBSO" + ZeroPad(static_cast<std::uint16_t>(i), 2) + ".CFG");
      if (int error = OpenConfigFile(file, path, opening); error != 0) return MissingReport(path, error, false);
      record.entryCount = 0;
      while (!AtEnd(file) && record.entryCount < static_cast<int>(kDbsoMaxEntries)) {
        MustRead(file, record.entries[static_cast<std::size_t>(record.entryCount)].bytes);
        ++record.entryCount;
      }
      MustClose(file);
    }
  }

  // sleep.cfg (optional): one record that no program interprets.
  ReadOptionalRecord(BuildPath(config.BbsMesDir, "sleep.cfg"), kSleepRecordSize, opening);

  // One work area per channel.
  for (int channel = 0; channel <= config.LastChannel; ++channel) {
    void* area = ObtainStorage(kChannelWorkAreaSize);
    if (area == nullptr) return MemoryReport("(stack:", channel);
    config.ChannelWorkAreas[static_cast<std::size_t>(channel)] = area;
  }
  return std::nullopt;
}

// Each pointer is set to null as it is released, so a second call releases nothing twice. Unused
// slots are passed on as null. The counts are not reset and must not be used for indexing until
// the next load.
void ReleaseHostConfig(HostConfig& config) {
  for (ChannelRecord*& record : config.Channels) ReleaseStorage(std::exchange(record, nullptr));
  for (void*& area : config.ChannelWorkAreas) ReleaseStorage(std::exchange(area, nullptr));
  for (BoardRecord*& record : config.Boards) ReleaseStorage(std::exchange(record, nullptr));
  for (BoardRecord*& record : config.FileBoards) ReleaseStorage(std::exchange(record, nullptr));
  for (DbsoRecord*& record : config.DbsoBoards) ReleaseStorage(std::exchange(record, nullptr));
}

namespace {

// The report's line, its diagnostic, and the end of the run with the status.
[[noreturn]] void EndWithReport(const LoadReport& report, int status) {
  WriteLine(report.line);
  if (!report.missingFile) EndRunDiagnosed(status, {}, "out of memory while loading the configuration");
  Explanation explanation = ExplainName(report.path, report.error);
  // A name that is not in its directory: where the directory comes from.
  if (report.error == kDosFileNotFound && report.ofBbsMes) {
    explanation.cause += " (BBSMES names the directory of the configuration files; unset, the current one)";
  }
  EndRunDiagnosed(status, explanation.subject, explanation.cause);
}

}  // namespace

void LoadHostConfig(HostConfigVariant variant) {
  if (std::optional<LoadReport> report = TryLoadHostConfig(g_host, variant)) {
    EndWithReport(*report, report->exitCode);
  }
}

void LoadHostConfigForAudit(HostConfigVariant variant, int missingStatus) {
  if (std::optional<LoadReport> report = TryLoadHostConfig(g_host, variant, ConfigOpening::kReadOnlyAudit)) {
    EndWithReport(*report, report->missingFile ? missingStatus : report->exitCode);
  }
}
