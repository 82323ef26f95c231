// The user record accessors and the user ID file operations.
#include "usertools/user_file.h"

#include <gtest/gtest.h>

#include "tests/support/test_support.h"

namespace {

TEST(UserRecord, EntryBitsAreBitsOfTheSetBytes) {
  UserRecord record = MakeUser({"AAA", 1, "", {}, {}, {}}, 5);
  UserRecord before = record;
  SetEntryBit(BoardEntries(record), 9);
  for (std::size_t i = 0; i < kUserRecordSize; ++i) {
    EXPECT_EQ(record.bytes[i], i == 123 ? (before.bytes[i] | 0x02) : before.bytes[i]) << i;
  }
  EXPECT_TRUE(TestEntryBit(BoardEntries(record), 9));
  record = before;
  // Bits beyond a set's bytes read clear and write nothing.
  SetEntryBit(DbsoBoardEntries(record), 16);
  EXPECT_FALSE(TestEntryBit(DbsoBoardEntries(record), 16));
  EXPECT_EQ(record.bytes, before.bytes);
}

TEST(UserRecord, LengthBytesAboveTheMaximumAreCut) {
  UserRecord record;
  // Neighbouring bytes differ, so a text taken from a wrong offset shows up.
  for (std::size_t i = 0; i < kUserRecordSize; ++i) record.bytes[i] = static_cast<std::uint8_t>('A' + i % 26);
  record.bytes[kUserId] = 0xFF;
  record.bytes[kExtraName] = 0xFF;
  EXPECT_EQ(UserId(record).size(), kUserIdMax);
  EXPECT_EQ(UserId(record), std::string(reinterpret_cast<const char*>(&record.bytes[1]), kUserIdMax));
  EXPECT_EQ(ExtraName(record).size(), kExtraNameMax);
  // Length 0 gives an empty text though the old letters still follow it.
  record.bytes[kUserId] = 0;
  EXPECT_EQ(UserId(record), "");
}

// A partial record at the end is not counted: one byte short of a record gives 0, one byte over
// gives 1.
TEST(UserFile, RecordCountIsTheWholeRecords) {
  const std::pair<std::size_t, std::int64_t> cases[] = {
      {0, 0}, {kUserRecordSize - 1, 0}, {kUserRecordSize, 1}, {kUserRecordSize + 1, 1}, {3 * kUserRecordSize, 3}};
  for (const auto& [size, count] : cases) {
    ScratchDir dir;
    WriteBytesToFile(dir / "IDS.BBS", Bytes(size, 1));
    DosFile file;
    // The file was written as IDS.BBS, so on a case-sensitive file system the open has to match
    // names without regard to case.
    ASSERT_TRUE(OpenUserFile(file, (dir.path() / "ids.bbs").string()));
    EXPECT_EQ(UserRecordCount(file), count) << size;
  }
}

// Reading in order crosses the reader's blocks; appending writes the same bytes.
TEST(UserFile, ReadsInOrderAndAppends) {
  ScratchDir dir;
  std::vector<UserRecord> records;
  for (int i = 0; i < 600; ++i) records.push_back(MakeUser({"U" + std::to_string(i), 1, "", {}, {}, {}}, i));
  Bytes bytes = RecordBytes(records);
  // Seven stray bytes make a partial record, which the reader must not return and the copy must
  // not contain.
  Append(bytes, Bytes(7, 0xEE));
  WriteBytesToFile(dir / "IDS.BBS", bytes);
  DosFile in;
  ASSERT_TRUE(OpenUserFile(in, (dir.path() / "IDS.BBS").string()));
  DosFile out;
  ASSERT_EQ(CreateDosFile(out, (dir.path() / "COPY.BBS").string()), 0);
  UserRecordReader reader = StartUserRecords(in);
  UserRecordWriter writer = StartAppending(out);
  UserRecord record;
  std::size_t n = 0;
  while (NextUserRecord(reader, record)) {
    // Stops the test before records[n] is indexed past its end if the reader returns too many.
    ASSERT_LT(n, records.size());
    EXPECT_EQ(record.bytes, records[n].bytes) << n;
    AppendUserRecord(writer, record);
    ++n;
  }
  // The writer is finished before the file is closed, and both come before the copy is read back.
  FinishAppending(writer);
  EXPECT_EQ(n, records.size());
  EXPECT_EQ(CloseFile(out), 0);
  EXPECT_EQ(ReadBytesFromFile(dir / "COPY.BBS"), RecordBytes(records));
}

}  // namespace
