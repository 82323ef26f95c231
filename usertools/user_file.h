// The user ID file operations the three user tools share: opening IDS.BBS,
// counting its whole records, reading them in order, and appending records to a
// new file. Record counts and numbers are 64-bit, so a file of any length is
// handled whole; bytes after the last whole record belong to no record and are
// never read or written here.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

#include "platform/content_hash.h"
#include "platform/dos_file.h"
#include "records/user_record.h"

// The name every tool opens; lastid spells it "ids.bbs".
inline constexpr std::string_view kUserFileName = "IDS.BBS";

// Opens the user ID file for reading and writing; false when it is missing or
// cannot be opened that way (read-only). Any other failure ends the run through
// the I/O error report.
bool OpenUserFile(DosFile& file, std::string_view dosName);

// Ends the run with status 1 after the line that says why the user ID file
// did not open (missing: where the tools look for it).
[[noreturn]] void EndRunWithoutUserFile();

// The number of whole records now in the file (size div 345).
std::int64_t UserRecordCount(const DosFile& file);

// Record `index` (counted from 0) of such bytes.
UserRecord RecordAt(std::span<const std::uint8_t> records, std::size_t index);

// Reads the records in file order, a block at a time, to the end of the file;
// the record count is asked again whenever a block is used up.
struct UserRecordReader {
  DosFile* file = nullptr;
  std::vector<std::uint8_t> block;
  std::size_t blockRecords = 0;   // whole records held in `block`
  std::size_t nextInBlock = 0;
  std::int64_t recordsRead = 0;   // records taken from the file so far
  std::int64_t countAtFill = 0;   // the record count when the block was read
  ContentStream* content = nullptr;  // when set, takes every block read
};
UserRecordReader StartUserRecords(DosFile& file);
// The next record; false at the end of the file.
bool NextUserRecord(UserRecordReader& reader, UserRecord& record);

// Appends records to a new file through a buffer, written out in large blocks.
struct UserRecordWriter {
  DosFile* file = nullptr;
  std::vector<std::uint8_t> pending;
  ContentStream* content = nullptr;  // when set, takes every block written
};
UserRecordWriter StartAppending(DosFile& file);
void AppendUserRecord(UserRecordWriter& writer, const UserRecord& record);
// Writes what is buffered; called before the file is synced or closed.
void FinishAppending(UserRecordWriter& writer);
