// The listing of a file list ("?" at the selection prompt): every column of the
// entry line, deleted entries, control bytes, and the list put back to its first
// record afterwards. Standard input is no terminal here, so no key is waiting and
// the listing runs to its end.
#include <gtest/gtest.h>

#include "tests/filemaint/fm_fixture.h"

namespace {

using namespace fm_test;

class Listing : public MaintHost {};

FileEntry Line(std::string_view name, std::int32_t size, std::string_view info, bool numberMark,
               bool endMark, unsigned seed) {
  FileEntryFields fields;
  fields.fileName = std::string(name);
  fields.info = std::string(info);
  fields.size = size;
  fields.numberMark = numberMark;
  fields.endMark = endMark;
  return MakeFileEntry(fields, seed);
}

TEST_F(Listing, EntryLines) {
  std::vector<FileEntry> entries = {
      Line("A", 0, "I", true, false, 1),
      Line("B.TXT", 1, "123456789ABCDEF", false, true, 2),
      Marked(Line("C.TXT", 5, "gone", false, true, 3)),
      Line("ABCDEFGHIJ.LZ", 8, "ABC", false, false, 4),
      Line("ABC.LZH", 1000, "USER01", false, true, 5),
      Line("ABCDEFGHIJ.LZH", 9, "", true, true, 6),
      Line("A\x01\x1B[2J", 100000, "x\x7Fy", false, true, 7),
      Line("BIG.LZH", 2147483647, "MAX", false, true, 8),
      Line("NEG.LZH", -9, "NEG", false, true, 9),
  };
  // The name's length byte is not consulted for the deleted mark.
  FileEntry emptyName = Line("", 3, "EMPTY", false, true, 10);
  emptyName.bytes[kDeletedMarkOffset] = '!';
  entries.push_back(emptyName);
  WriteList(1, entries);
  // Each entry has its stored file, so the tidy-only walk after the listing
  // shows that the list was read again from its first record.
  for (long n : {1, 2, 4, 5, 6, 7, 8, 9}) PutData(1, n);

  RunResult run = Run("1\n1\n?\n\n0\n");
  EXPECT_EQ(run.exitCode, 0);
  EXPECT_EQ(run.output,
            Session(std::string(kBoardAsk) + "\n" + std::string(kSelectAsk) +
                    "\n"
                    "  1*A              0K I*\n"
                    "  2:B.TXT          1K 123456789 \n"
                    "  4:ABCDEFGHIJ.LZ  1K ABC*\n"
                    "  5:ABC.LZH      125K USER01 \n"
                    "  6*ABCDEFGHIJ.LZH  2K  \n"
                    "  7:A..[2J       12500K x.y \n"
                    "  8:BIG.LZH      268435456K MAX \n"
                    "  9:NEG.LZH        0K NEG \n"
                    "\n" +
                    std::string(kSelectAsk) +
                    "\n"
                    "F01\\A\n"
                    "F01\\B.TXT\n"
                    "F01\\ABCDEFGHIJ.LZ\n"
                    "F01\\ABC.LZH\n"
                    "F01\\ABCDEFGHIJ.LZH\n"
                    "F01\\A..[2J\n"
                    "F01\\BIG.LZH\n"
                    "F01\\NEG.LZH\n"));
}

TEST_F(Listing, NumbersAboveThreeDigitsAndAPartialRecord) {
  std::vector<FileEntry> entries;
  for (int i = 0; i < 1000; ++i) entries.push_back(Marked(Entry("X", 1, static_cast<unsigned>(i))));
  entries.push_back(Entry("LAST.LZH", 16, 1000, "U"));
  Bytes list = ListOf(entries);
  // A piece shorter than a record at the end is never read.
  Bytes tail(19, 0x41);
  Append(list, tail);
  WriteListBytes(1, list);
  RunResult run = Run("1\n1\n?\n0\n0\n");
  EXPECT_EQ(run.exitCode, 0);
  EXPECT_EQ(run.output,
            Session(std::string(kBoardAsk) + "\n" + std::string(kSelectAsk) + "\n1001:LAST.LZH       2K U \n\n" +
                    std::string(kSelectAsk)));
  EXPECT_EQ(ReadList(1), list);
}

}  // namespace
