#include "usertools/user_file.h"

#include <algorithm>

#include "platform/diagnostics.h"
#include "platform/run_end.h"

namespace {

// Records read or written per block by the sequential reader and the writer.
constexpr std::size_t kBlockRecords = 256;

}  // namespace

bool OpenUserFile(DosFile& file, std::string_view dosName) { return OpenIfPresent(file, dosName); }

void EndRunWithoutUserFile() {
  Explanation explanation = ExplainName(kUserFileName, 0);
  if (!NameExists(kUserFileName)) explanation.cause += " (the user tools run in the directory that holds IDS.BBS)";
  EndRunDiagnosed(kExitFailure, explanation.subject, explanation.cause);
}

std::int64_t UserRecordCount(const DosFile& file) {
  return MustSize(file) / static_cast<std::int64_t>(kUserRecordSize);
}

UserRecord RecordAt(std::span<const std::uint8_t> records, std::size_t index) {
  UserRecord record;
  std::span<const std::uint8_t> bytes = records.subspan(index * kUserRecordSize, kUserRecordSize);
  std::copy(bytes.begin(), bytes.end(), record.bytes.begin());
  return record;
}

UserRecordReader StartUserRecords(DosFile& file) {
  UserRecordReader reader;
  reader.file = &file;
  MustSeek(file, 0);
  return reader;
}

bool NextUserRecord(UserRecordReader& reader, UserRecord& record) {
  if (reader.nextInBlock == reader.blockRecords) {
    reader.countAtFill = UserRecordCount(*reader.file);
    std::int64_t left = reader.countAtFill - reader.recordsRead;
    if (left <= 0) return false;
    reader.blockRecords = static_cast<std::size_t>(std::min<std::int64_t>(left, kBlockRecords));
    reader.nextInBlock = 0;
    reader.block.resize(reader.blockRecords * kUserRecordSize);
    MustRead(*reader.file, reader.block);
    if (reader.content != nullptr) AddContent(*reader.content, reader.block);
  }
  record = RecordAt(reader.block, reader.nextInBlock);
  ++reader.nextInBlock;
  ++reader.recordsRead;
  return true;
}

UserRecordWriter StartAppending(DosFile& file) {
  UserRecordWriter writer;
  writer.file = &file;
  writer.pending.reserve(kBlockRecords * kUserRecordSize);
  return writer;
}

void AppendUserRecord(UserRecordWriter& writer, const UserRecord& record) {
  writer.pending.insert(writer.pending.end(), record.bytes.begin(), record.bytes.end());
  if (writer.pending.size() >= kBlockRecords * kUserRecordSize) FinishAppending(writer);
}

void FinishAppending(UserRecordWriter& writer) {
  if (writer.pending.empty()) return;
  MustWrite(*writer.file, writer.pending);
  if (writer.content != nullptr) AddContent(*writer.content, writer.pending);
  writer.pending.clear();
}
