// Builds the host's binary records and writes host trees: used by the sample-host
// maker and by the tests. Texts are given in Shift-JIS bytes.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "records/config_records.h"
#include "records/file_entry.h"
#include "records/user_record.h"

using Bytes = std::vector<std::uint8_t>;

Bytes DefineBytes(std::int16_t idLength, std::uint8_t showExtraName,
                  std::size_t size = kDefineRecordSize);
Bytes ChannelBytes(std::uint8_t pairCount = 0);
Bytes BoardBytes(std::string_view title, std::int16_t levelA, std::int16_t levelB,
                 std::string_view directory, std::string_view shortName = {});
Bytes DbsoBytes(std::string_view title, std::int16_t levelA, std::int16_t levelB,
                std::string_view directory);

struct UserFields {
  std::string id;
  std::uint8_t level = 0;
  std::string extraName;
  std::vector<int> boards;      // bits of BoardEntries to set
  std::vector<int> fileBoards;  // bits of FileBoardEntries to set
  std::vector<int> dbsoBoards;  // bits of DbsoBoardEntries to set
};
// A user record; the opaque bytes get a pattern derived from `seed`, so that a
// test can see that they are carried unchanged.
UserRecord MakeUser(const UserFields& fields, unsigned seed = 0);

struct FileEntryFields {
  std::string fileName;
  std::string info;
  std::int32_t size = 0;
  bool numberMark = false;
  bool endMark = true;
};
// A file list record; the bytes that are carried unchanged get a pattern.
FileEntry MakeFileEntry(const FileEntryFields& fields, unsigned seed = 0);

// Concatenates records.
template <typename Record>
Bytes RecordBytes(const std::vector<Record>& records) {
  Bytes out;
  for (const Record& r : records) out.insert(out.end(), r.bytes.begin(), r.bytes.end());
  return out;
}
void Append(Bytes& to, const Bytes& more);
// The whole records of the bytes, in order; a cut record at the end is left out.
template <typename Record>
std::vector<Record> RecordsOf(const Bytes& bytes) {
  std::vector<Record> out;
  Record r;
  for (std::size_t at = 0; at + r.bytes.size() <= bytes.size(); at += r.bytes.size()) {
    std::copy_n(bytes.begin() + static_cast<std::ptrdiff_t>(at), r.bytes.size(), r.bytes.begin());
    out.push_back(r);
  }
  return out;
}

// ---- names as the programs build them ----

// n with at least four digits, leading zeros: the number in a stored file's name.
std::string Number4(long n);
// n with at least two digits: a board's number in the names of its files.
std::string TwoDigits(long n);
// The names of entry n's stored files: FILEnnnn.BIN, and MESSnnnn.TXT in MESS.
std::string StoredDataName(long n);
std::string StoredDescriptionName(long n);
// A file board's list, filesNN.bbs, or the same name with another extension
// (".bak", ".$$$", ".pln").
std::string ListName(int board, std::string_view extension = ".bbs");

// ---- files ----

// The configuration of a host of file boards in `dir`: define.cfg (IDs of 8
// bytes), one channel, boards.cfg of board 0 alone and fboards.cfg of these
// records (BoardBytes).
void WriteFileBoardConfig(const std::filesystem::path& dir, const Bytes& fileBoards);

void WriteBytesToFile(const std::filesystem::path& path, const Bytes& bytes);
void WriteTextToFile(const std::filesystem::path& path, std::string_view text);
Bytes ReadBytesFromFile(const std::filesystem::path& path);

// Converts UTF-8 to Shift-JIS (code page 932); throws on a text that does not convert.
std::string ToSjis(std::string_view utf8);
std::string ToUtf8(std::string_view sjis);
