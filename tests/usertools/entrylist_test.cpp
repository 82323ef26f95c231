// entrylist run over host trees: the legend, the blocks and the switches.
#include <gtest/gtest.h>

#include <optional>

#include "tests/support/host_tree.h"

namespace {

// The tests run entrylist in a host tree and compare its whole output with text put together here:
// the legend, a blank line and one block per user. MixedHost, MixedUsers and MixedBlocks belong
// together as configuration, input and expected output, so a change to one needs the matching
// change in the others. In a block, o marks an entered board whose level is met, the half-width
// full stop an entered board that the level bars, and a dot a board without an entry.
const std::string kLegend = Console(
    "\nENTRY LIST =========================================\n"
    "o : エントリーされ、レベルが満たされおり、利用可能\n"
    "｡ : エントリーされているが、レベル制限で利用できない\n"
    ". : レベル 5 を超える未使用ボード\n"
    "====================================================\n");
// Column n stands for board n, so the 1 is above board 10. The text ends at column 70, and so do
// the rulers of a host with more boards.
const std::string kTens = "0        1         2         3         4         5         6         7";
const std::string kDashes = "----+----+----+----+----+----+----+----+----+----+----+----+----+----+";
// The Shift_JIS byte of the half-width full stop in the legend.
const std::string kBarred = "\xA1";

// For dbsoBoards, nullopt leaves the line out, while an empty string would still print a line end.
// The file board line is always there, so a host without file boards shows it blank.
std::string Block(const std::string& head, int level, int width, const std::string& boards,
                  const std::string& fileBoards, std::optional<std::string> dbsoBoards) {
  // A width of zero or less gives empty rulers. Since substr stops at the end of the text, a width
  // of 99 yields the 70 columns there are.
  std::size_t w = width > 0 ? static_cast<std::size_t>(width) : 0;
  std::string out = head + " Level : " + std::to_string(level) + "\r\n";
  out += kTens.substr(0, w) + "\r\n" + kDashes.substr(0, w) + "\r\n";
  out += boards + "\r\n" + fileBoards + "\r\n";
  if (dbsoBoards) out += *dbsoBoards + "\r\n";
  return out + "\r\n";
}

std::string Dots(std::size_t n) { return std::string(n, '.'); }

// 25 boards, 12 file boards and 3 DBSO boards; board 1 has LevelA 3 and LevelB
// 5, board 2 LevelA 3 and LevelB 2, file board 12 both 3, the rest 0.
HostFields MixedHost() {
  HostFields fields;
  fields.boards = NumberedBoards(25, "B", 0, 0);
  fields.boards[1].levelA = 3;
  fields.boards[1].levelB = 5;
  fields.boards[2].levelA = 3;
  fields.boards[2].levelB = 2;
  fields.fileBoards = NumberedBoards(12, "F", 0, 0, false);
  // This table has no board zero, so index 11 is file board 12, whereas boards[1] above is board
  // 1.
  fields.fileBoards[11].levelA = 3;
  fields.fileBoards[11].levelB = 3;
  fields.dbsoBoards = NumberedBoards(3, "D", 0, 0, false);
  return fields;
}

// The IDs cover padding, cutting to ten columns, an empty ID and control characters. The third
// user has bits set beyond the configured boards, which must produce no marks. The last ID is
// split into two literals because the B would otherwise be read as part of the hex escape.
std::vector<UserFields> MixedUsers() {
  std::vector<int> allBoards;
  for (int k = 0; k <= 103; ++k) allBoards.push_back(k);
  std::vector<int> allFileBoards;
  for (int k = 0; k <= 31; ++k) allFileBoards.push_back(k);
  return {
      {"ABC", 2, "", {0, 1, 2, 25}, {1, 12}, {3}},
      {"ABCDEFGHIJKL", 255, "", {}, {}, {}},
      {"", 0, "", allBoards, allFileBoards, {0, 1, 2, 3, 4}},
      {"A\x01" "B\x7F", 10, "", {3}, {}, {}},
  };
}

// ABC at level 2 is barred from board 1, with thresholds 3 and 5, but may use board 2, where 2
// meets the lower of 3 and 2. Then 22 dots for boards 3 to 24 and an o for board 25 complete the
// 25 columns; the entry for board 0 has no column. Control bytes in an ID come out as dots.
std::string MixedBlocks(bool withDbso) {
  auto dbso = [&](std::string marks) { return withDbso ? std::optional(marks) : std::nullopt; };
  return Block("ABC       ", 2, 25, kBarred + "o" + Dots(22) + "o", "o" + Dots(10) + kBarred,
               dbso("..o")) +
         Block("ABCDEFGHIJ", 255, 25, Dots(25), Dots(12), dbso("...")) +
         Block("          ", 0, 25, kBarred + kBarred + std::string(23, 'o'), std::string(11, 'o') + kBarred,
               dbso("ooo")) +
         Block("A.B.      ", 10, 25, "..o" + Dots(22), Dots(12), dbso("..."));
}

TEST(EntryList, ListsEveryUser) {
  ScratchDir host;
  WriteHost(host, MixedHost());
  Bytes file = UserFileBytes(MixedUsers());
  Append(file, Bytes(344, 0x41));  // a broken tail is no record
  WriteBytesToFile(host / "IDS.BBS", file);
  RunResult run = RunInHost("entrylist", host);
  EXPECT_EQ(run.exitCode, 0);
  EXPECT_EQ(run.output, kLegend + "\r\n" + MixedBlocks(true));
  EXPECT_EQ(run.errors, "");
  // A listing leaves the file as it was, broken tail included.
  EXPECT_EQ(ReadBytesFromFile(host / "IDS.BBS"), file);
}

struct ParameterCase {
  std::vector<std::string> args;
  enum { kLegendOnly, kWithDbso, kWithoutDbso } result;
};

// A switch counts only as the sole argument, with a leading hyphen and its letter in either case.
// Text after that letter is ignored, so -bH acts as -B. The other forms tried here, two switches
// included, give the full listing and no error.
TEST(EntryList, Parameters) {
  const ParameterCase cases[] = {
      {{"-H"}, ParameterCase::kLegendOnly},
      {{"-h"}, ParameterCase::kLegendOnly},
      {{"-hxyz"}, ParameterCase::kLegendOnly},
      {{"-B"}, ParameterCase::kWithoutDbso},
      {{"-bH"}, ParameterCase::kWithoutDbso},
      {{"/H"}, ParameterCase::kWithDbso},
      {{"/B"}, ParameterCase::kWithDbso},
      {{"-"}, ParameterCase::kWithDbso},
      {{"H"}, ParameterCase::kWithDbso},
      {{"-X"}, ParameterCase::kWithDbso},
      {{"-H", "-B"}, ParameterCase::kWithDbso},
      {{"-B", "-B"}, ParameterCase::kWithDbso},
  };
  ScratchDir host;
  WriteHost(host, MixedHost());
  WriteBytesToFile(host / "IDS.BBS", UserFileBytes(MixedUsers()));
  for (const ParameterCase& c : cases) {
    // Reading args[0] relies on every case having at least one argument.
    SCOPED_TRACE(c.args[0] + (c.args.size() > 1 ? " " + c.args[1] : ""));
    RunOptions options;
    options.args = c.args;
    RunResult run = RunInHost("entrylist", host, options);
    EXPECT_EQ(run.exitCode, 0);
    switch (c.result) {
      case ParameterCase::kLegendOnly:
        EXPECT_EQ(run.output, kLegend);
        break;
      case ParameterCase::kWithDbso:
        EXPECT_EQ(run.output, kLegend + "\r\n" + MixedBlocks(true));
        break;
      case ParameterCase::kWithoutDbso:
        EXPECT_EQ(run.output, kLegend + "\r\n" + MixedBlocks(false));
        break;
    }
  }
}

// No IDS.BBS is written, so exit code 0 shows that -H ends the program without it; the same host
// without the switch gives 1.
TEST(EntryList, HelpNeedsNoUserFile) {
  ScratchDir host;
  WriteHost(host, MixedHost());
  RunOptions options;
  options.args = {"-H"};
  RunResult run = RunInHost("entrylist", host, options);
  EXPECT_EQ(run.exitCode, 0);
  EXPECT_EQ(run.output, kLegend);
}

TEST(EntryList, UserFileMissingOrReadOnlyGivesNoOutput) {
  ScratchDir host;
  WriteHost(host, MixedHost());
  // Nothing on the console; standard error says why.
  RunResult missing = RunInHost("entrylist", host, {}, Diagnostic("entrylist", host / "IDS.BBS", kNoUserFileCause));
  EXPECT_EQ(missing.exitCode, 1);  // a failure that cron and scripts can see
  EXPECT_EQ(missing.output, "");
  WriteBytesToFile(host / "IDS.BBS", UserFileBytes(MixedUsers()));
  SetReadOnly(host / "IDS.BBS", true);
  RunResult readOnly = RunInHost("entrylist", host, {}, Diagnostic("entrylist", host / "IDS.BBS", kReadOnlyCause));
  EXPECT_EQ(readOnly.exitCode, 1);
  EXPECT_EQ(readOnly.output, "");
}

TEST(EntryList, EmptyUserFile) {
  ScratchDir host;
  WriteHost(host, MixedHost());
  // One byte less than a record, so there is nobody to list. The lower-case name also has to be
  // found.
  WriteBytesToFile(host / "ids.bbs", Bytes(kUserRecordSize - 1, 0x41));
  RunResult run = RunInHost("entrylist", host);
  EXPECT_EQ(run.exitCode, 0);
  EXPECT_EQ(run.output, kLegend + "\r\n");
}

// The ruler width is the largest count of the kinds shown: the DBSO boards
// count only when their line is shown, and with no boards the rulers are empty.
TEST(EntryList, RulerWidth) {
  struct WidthCase {
    int boards;  // -1: an empty boards.cfg
    int fileBoards;
    int dbsoBoards;
    std::vector<std::string> args;
    // With 2 boards and 5 DBSO boards this is 5, and 2 once -B hides the DBSO line. The case of -1
    // relies on Block treating a negative width as zero.
    int width;
    bool dbsoLine;
  };
  const WidthCase cases[] = {
      {2, 0, 5, {}, 5, true},     {2, 0, 5, {"-B"}, 2, false}, {2, 4, 0, {}, 4, false},
      {2, 4, 0, {"-b"}, 4, false}, {0, 0, 0, {}, 0, false},    {-1, 0, 0, {}, -1, false},
      {99, 30, 10, {}, 99, true},
  };
  for (const WidthCase& c : cases) {
    SCOPED_TRACE(std::to_string(c.boards) + " " + std::to_string(c.fileBoards) + " " +
                 std::to_string(c.dbsoBoards) + (c.args.empty() ? "" : " -B"));
    ScratchDir host;
    HostFields fields;
    // A count of 0 still writes board 0, which has no column.
    if (c.boards >= 0) fields.boards = NumberedBoards(c.boards, "B", 0, 0);
    fields.fileBoards = NumberedBoards(c.fileBoards, "F", 0, 0, false);
    fields.dbsoBoards = NumberedBoards(c.dbsoBoards, "D", 0, 0, false);
    WriteHost(host, fields);
    WriteBytesToFile(host / "IDS.BBS", UserFileBytes({{"ID", 1, "", {1}, {1}, {1}}}));
    RunOptions options;
    options.args = c.args;
    RunResult run = RunInHost("entrylist", host, options);
    EXPECT_EQ(run.exitCode, 0);
    // The user has entry 1 of each kind and the thresholds are 0, so the first column is o and the
    // rest are dots. A count of 0 or -1 gives an empty line.
    auto marks = [](int count) { return count > 0 ? "o" + Dots(static_cast<std::size_t>(count - 1)) : ""; };
    std::optional<std::string> dbso;
    if (c.dbsoLine) dbso = marks(c.dbsoBoards);
    EXPECT_EQ(run.output, kLegend + "\r\n" +
                              Block("ID        ", 1, c.width, marks(c.boards), marks(c.fileBoards), dbso));
  }
}

TEST(EntryList, ExtraNameBesideTheId) {
  ScratchDir host;
  WriteHost(host, {.showExtraName = 1, .boards = NumberedBoards(3, "B", 0, 0)});
  std::vector<UserFields> users = {
      {"ABC", 1, ToSjis("名前"), {}, {}, {}},
      {"LONGER", 2, "", {}, {}, {}},
      {"CTRL", 3, "x\ty", {}, {}, {}},
  };
  std::vector<UserRecord> records;
  // The records are built one by one, without UserFileBytes, so that the second can be altered
  // before the bytes are joined.
  for (std::size_t i = 0; i < users.size(); ++i) records.push_back(MakeUser(users[i], 7));
  // A length byte above 14 shows the field's 14 bytes and nothing beyond the record.
  records[1].bytes[kExtraName] = 0xFF;
  // The text starts one byte after the length byte and fills the field, so a to n must all appear.
  for (std::size_t i = 0; i < kExtraNameMax; ++i) records[1].bytes[kExtraName + 1 + i] = static_cast<std::uint8_t>('a' + i);
  WriteBytesToFile(host / "IDS.BBS", RecordBytes(records));
  RunResult run = RunInHost("entrylist", host);
  EXPECT_EQ(run.exitCode, 0);
  // The name is padded to 14 bytes, not characters: the two kanji take 4 bytes, so 10 blanks
  // follow. The tab is shown as a dot.
  EXPECT_EQ(run.output, kLegend + "\r\n" +
                            Block("ABC       " + ToSjis("名前") + "          ", 1, 3, "...", "", std::nullopt) +
                            Block("LONGER    abcdefghijklmn", 2, 3, "...", "", std::nullopt) +
                            Block("CTRL      x.y           ", 3, 3, "...", "", std::nullopt));
}

// More records than a signed 16-bit number counts are all listed.
TEST(EntryList, ListsMoreThan32767Records) {
  ScratchDir host;
  WriteHost(host, {.boards = NumberedBoards(2, "B", 0, 0)});
  constexpr int kUsers = 33000;
  std::vector<UserFields> users;
  std::string expected = kLegend + "\r\n";
  for (int i = 1; i <= kUsers; ++i) {
    std::string id = "U" + std::to_string(1000000 + i);
    // The levels run through 0 to 255 repeatedly; with thresholds of 0, board 2 is usable at each
    // of them.
    users.push_back({id, static_cast<std::uint8_t>(i % 256), "", {2}, {}, {}});
    expected += Block(id + "  ", i % 256, 2, ".o", "", std::nullopt);
  }
  WriteBytesToFile(host / "IDS.BBS", UserFileBytes(users));
  RunResult run = RunInHost("entrylist", host);
  EXPECT_EQ(run.exitCode, 0);
  // On a mismatch this form does not print the two long texts; the size check below then tells
  // whether output is missing.
  EXPECT_TRUE(run.output == expected);
  EXPECT_EQ(run.output.size(), expected.size());
}

}  // namespace
