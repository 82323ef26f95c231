// File lists files<nn>.bbs and the stored files of their entries.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "platform/dos_file.h"
#include "records/file_entry.h"

// "files" + the board as two digits + extension (".bbs", ".$$$", ".bak").
std::string ListFileName(long board, std::string_view extension);

// The Directory text of the board's record ("" for a board beyond the table
// or without a record): the directory of its stored files.
std::string BoardDirectoryText(long board);

// An entry number as it stands in stored-file names and the review's entry line:
// four digits with leading zeros, all digits above 9999.
std::string EntryNumberDigits(long n);

// dir + "FILE" + nnnn + ".BIN" and dir + "MESS\MESS" + nnnn + ".TXT" of entry n
// on the given board, cut to 64 characters.
std::string DataFileNameOf(long board, long n);
std::string DescriptionFileNameOf(long board, long n);
// The same on CurrentBoard.
std::string DataFileName(long n);
std::string DescriptionFileName(long n);

// The listing line of an entry under the number n, without its line end (empty
// for a deleted entry): number, mark, name, size in 8-byte units, the start of
// Info and the end mark. Control bytes of the texts are shown as ".".
std::string EntryLineText(const FileEntry& entry, long n);
// The review's line of entry i, without its line end: its stored-file number,
// its name and the name of its data file as given.
std::string ReviewLineText(const FileEntry& entry, long i, std::string_view dataFileName);

// Writes the listing line of the current record under the number n, with its
// line end; nothing for a deleted entry.
void ShowEntryLine(long n);

// Lists ListFile from its first record, with the stop and pause keys, and puts
// it back to its first record.
void ShowFileList();

// The byte position of record n (counted from 1) in a list.
std::int64_t RecordPosition(long n);

// Whole 81-byte records of an open list; a shorter piece at the end is not counted.
long CountRecords(const DosFile& list);

// Opens files<nn>.bbs of the board for reading and writing as ListFile and sets
// RecordCount; false (and nothing written) when it cannot be opened.
bool OpenListFile(long board);
// OpenListFile for an operation that needs entries: writes "そのボードは存在しません。"
// when the list cannot be opened, or "ファイルが存在しません。" (and closes it) when
// it holds no record; true when ListFile is open with records.
bool OpenListWithRecords(long board);
// Reads the record at ListFile's position into the current record.
void ReadNextRecord();
// Reads record n (counted from 1) of ListFile into the current record.
void ReadRecord(long n);
// Writes the current record to record n of ListFile.
void WriteRecord(long n);
// Closes ListFile.
void CloseListFile();

// Closes ListFile, when it is still open, as the operation that declared it
// returns: an operation that opens the list declares one before, so that no
// way back to the menu leaves the list open, and may close the list sooner.
struct ListClosedOnReturn {
  ListClosedOnReturn() = default;
  ListClosedOnReturn(const ListClosedOnReturn&) = delete;
  ListClosedOnReturn& operator=(const ListClosedOnReturn&) = delete;
  ~ListClosedOnReturn();
};
