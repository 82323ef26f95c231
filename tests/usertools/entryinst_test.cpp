// entryinst run over host trees: console bytes and the user ID file afterwards.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <optional>
#include <stdexcept>

#include "tests/support/host_tree.h"

namespace {

namespace fs = std::filesystem;

// The tests lay out a host tree, run entryinst in it and judge the run by its exit code, its
// console bytes and the IDS.BBS it leaves. A board with a usable ENTRY.LST or EXCEPT.LST gets a
// merge pass, announced as File mode, that both sets and clears the board's bit; another board
// gets a level pass, which only sets it. Expected files are built from user lists like the input
// ones, so a change to an unrelated byte also fails the comparison. WriteHost has to come before
// the list files, because it creates the board directories they are put in.
std::string BoardLines(const std::string& title, bool fileMode) {
  return title + Console(std::string("\nEntry Board Install 中") + (fileMode ? " (File mode)..." : "...") +
                         "終了しました。\n\n");
}

// Bit k of the board-entry set of each record of a user ID file.
std::vector<bool> BoardBits(const Bytes& file, std::size_t k) {
  std::vector<bool> bits;
  // The bound asks for a whole record, so a shorter tail yields no bit and the result has one
  // entry per complete record.
  for (std::size_t at = 0; at + kUserRecordSize <= file.size(); at += kUserRecordSize) {
    std::span<const std::uint8_t> set(file.data() + at + kBoardEntries, kBoardEntriesSize);
    bits.push_back(TestEntryBit(set, k));
  }
  return bits;
}

// One run takes the boards, then the file boards, then the DBSO boards, with both kinds of list
// and the level pass. AAA shows how the passes differ: ENTRY.LST names it, so bit 1 is set;
// EXCEPT.LST names it, so bit 2 is cleared; its level 1 is under the thresholds 3 and 9, yet bit 3
// stays because a level pass does not clear.
TEST(EntryInst, InstallsEveryKindOfBoardInOrder) {
  ScratchDir host;
  HostFields fields;
  fields.boards = {{"Zero", 0, 0, ""},
                 {"Entry board", 0, 0, "B01\\"},
                 {"Except board", 0, 0, "B02\\"},
                 {"Level board", 3, 9, "B03\\"}};
  fields.fileBoards = {{"File entry board", 0, 0, "F01\\"}};
  fields.dbsoBoards = {{"Dbso level board", 2, 2, "D01\\"}};
  WriteHost(host, fields);
  WriteTextToFile(host / "B01/ENTRY.LST", "AAA\r\nCCC\r\n");
  WriteTextToFile(host / "B02/EXCEPT.LST", "AAA\r\nCCC\r\n");
  WriteTextToFile(host / "F01/ENTRY.LST", "BBB\r\n");

  // Bits that no pass handles (board 0, bits 100..103, file bits 0 and 31,
  // DBSO bits 2..15) must come through unchanged.
  std::vector<UserFields> before = {
      {"AAA", 1, "", {2, 3}, {31}, {1}},
      {"BBB", 3, "", {1}, {0, 1}, {}},
      {"SYSOP", 0, "", {}, {}, {15}},
      {"CCC", 5, "", {0, 100, 103}, {}, {2}},
      {"", 0, "", {}, {}, {}},
  };
  // BBB loses bit 1 and gains bits 2 and 3, the latter because its level 3 reaches the lower
  // threshold. SYSOP is in no list and still gets each list board, but level 0 earns it neither
  // level board. The empty ID gets bit 2 alone, as EXCEPT.LST does not name it.
  std::vector<UserFields> after = {
      {"AAA", 1, "", {1, 3}, {31}, {1}},
      {"BBB", 3, "", {2, 3}, {0, 1}, {1}},
      {"SYSOP", 0, "", {1, 2}, {1}, {15}},
      {"CCC", 5, "", {0, 1, 3, 100, 103}, {}, {1, 2}},
      {"", 0, "", {2}, {}, {}},
  };
  Bytes file = UserFileBytes(before);
  Bytes tail(100, 0xEE);  // bytes after the last whole record stay as they are
  Append(file, tail);
  WriteBytesToFile(host / "IDS.BBS", file);

  RunResult run = RunInHost("entryinst", host);
  EXPECT_EQ(run.exitCode, 0);
  EXPECT_EQ(run.output, BoardLines("Entry board", true) + BoardLines("Except board", true) +
                            BoardLines("Level board", false) + BoardLines("File entry board", true) +
                            BoardLines("Dbso level board", false));
  EXPECT_EQ(run.errors, "");
  Bytes expected = UserFileBytes(after);
  Append(expected, tail);
  EXPECT_EQ(ReadBytesFromFile(host / "IDS.BBS"), expected);
}

// The order of the IDs matters, because a list is walked alongside the user file and not searched
// again for each user.
struct MergeCase {
  const char* name;
  std::optional<std::string> entryList;   // ENTRY.LST content, if present
  std::optional<std::string> exceptList;  // EXCEPT.LST content, if present
  // Needs as many entries as expected, since the test reads expected by the index of the ID.
  std::vector<std::string> ids;
  std::vector<bool> expected;             // bit 1 of each user afterwards
  // Number of bytes a list line keeps: 3 turns BBBYY into BBB, which matches the stored ID BBB and
  // not BBBYY.
  std::int16_t idLength = 8;
  bool entryReadOnly = false;
  bool exceptReadOnly = false;
  bool initiallySet = false;              // every user starts with the board
  bool directoryMissing = false;          // the board's directory does not exist
};

const MergeCase kMergeCases[] = {
    {"inclusion list", "AAA\r\nCCC\r\n", {}, {"AAA", "BBB", "CCC", "SYSOP"}, {1, 0, 1, 1}},
    {"exclusion list", {}, "AAA\r\nCCC\r\n", {"SYSOP", "AAA", "BBB", "CCC"}, {1, 0, 1, 0}},
    {"empty inclusion list", "", {}, {"AAA", "", "SYSOP", "sysop"}, {0, 1, 1, 0}, 8, false, false, true},
    {"empty exclusion list", {}, "", {"AAA", "", "SYSOP"}, {1, 0, 1}},
    {"line out of order", "CCC\r\nAAA\r\n", {}, {"AAA", "BBB", "CCC"}, {0, 0, 1}},
    {"name not in the file stops the merge", "XXX\r\nBBB\r\n", {}, {"AAA", "BBB", "CCC"}, {0, 0, 0},
     8, false, false, true},
    {"SYSOP line is never consumed", "SYSOP\r\nBBB\r\n", {}, {"AAA", "SYSOP", "BBB"}, {0, 1, 0}},
    {"last line matches again", "AAA\r\n", {}, {"AAA", "BBB", "AAA"}, {1, 0, 1}},
    {"list in lower case, stored IDs in upper case", "aaa\r\nbbb\r\n", {}, {"AAA", "bbb", "BBB"},
     {1, 0, 1}},
    {"long line keeps its first eight bytes", "ABCDEFGHIJ\r\n", {}, {"ABCDEFGHIJ", "ABCDEFGH"}, {0, 1}},
    {"blank at the end of a line", "AAA \r\n", {}, {"AAA", "AAA "}, {0, 1}},
    {"blank line matches an empty ID", "\r\nBBB\r\n", {}, {"", "BBB"}, {1, 1}},
    {"IdLength cuts the names", "AAAXX\r\nBBBYY\r\n", {}, {"AAA", "BBB", "BBBYY"}, {1, 1, 0}, 3},
    {"IdLength 0 gives empty names", "AAA\r\n", {}, {"AAA", "", ""}, {0, 1, 1}, 0},
    {"Ctrl-Z ends the list", "AAA\r\n\x1A" "BBB\r\n", {}, {"AAA", "BBB"}, {1, 0}},
    {"lines ended by LF alone", "AAA\nBBB\n", {}, {"AAA", "BBB", "CCC"}, {1, 1, 0}},
    {"last line without a line end", "AAA\r\nBBB", {}, {"AAA", "BBB"}, {1, 1}},
    {"both lists: only ENTRY.LST counts", "AAA\r\n", "AAA\r\n", {"AAA", "BBB"}, {1, 0}},
    {"read-only ENTRY.LST is the board's list", "AAA\r\n", "AAA\r\n", {"AAA", "BBB"}, {1, 0}, 8, true},
    {"read-only EXCEPT.LST is the board's list", {}, "AAA\r\n", {"AAA", "BBB"}, {0, 1}, 8, false, true},
    {"missing board directory: level pass", {}, {}, {"AAA", "BBB"}, {1, 1}, 8, false, false, false, true},
};

class EntryInstMerge : public ::testing::TestWithParam<MergeCase> {};

TEST_P(EntryInstMerge, SetsTheBoardBitOfEachUser) {
  const MergeCase& c = GetParam();
  ScratchDir host;
  WriteHost(host, {.idLength = c.idLength, .boards = {{"Zero", 0, 0, ""}, {"Board one", 0, 0, "B01\\"}}});
  if (c.directoryMissing) fs::remove(host / "B01");
  if (c.entryList) WriteTextToFile(host / "B01/ENTRY.LST", *c.entryList);
  if (c.exceptList) WriteTextToFile(host / "B01/EXCEPT.LST", *c.exceptList);
  if (c.entryReadOnly) SetReadOnly(host / "B01/ENTRY.LST", true);
  if (c.exceptReadOnly) SetReadOnly(host / "B01/EXCEPT.LST", true);
  std::vector<UserFields> before;
  std::vector<UserFields> after;
  for (std::size_t i = 0; i < c.ids.size(); ++i) {
    std::vector<int> start = c.initiallySet ? std::vector<int>{1, 7} : std::vector<int>{7};
    before.push_back({c.ids[i], 2, "", start, {}, {}});
    after.push_back({c.ids[i], 2, "", c.expected[i] ? std::vector<int>{1, 7} : std::vector<int>{7}, {}, {}});
  }
  WriteBytesToFile(host / "IDS.BBS", UserFileBytes(before));

  RunResult run = RunInHost("entryinst", host);
  EXPECT_EQ(run.exitCode, 0);
  bool fileMode = c.entryList || c.exceptList;
  EXPECT_EQ(run.output, BoardLines("Board one", fileMode));
  Bytes result = ReadBytesFromFile(host / "IDS.BBS");
  EXPECT_EQ(BoardBits(result, 1), c.expected);
  EXPECT_EQ(result, UserFileBytes(after));
}

// Shown by the test runner in place of the raw bytes of a case.
void PrintTo(const MergeCase& c, std::ostream* os) { *os << c.name; }

INSTANTIATE_TEST_SUITE_P(Cases, EntryInstMerge, ::testing::ValuesIn(kMergeCases), CaseName<MergeCase>);

// The membership that two boards' lists give, whatever the lists' modes:
// board 1's ENTRY.LST lists AAA, board 2's EXCEPT.LST excludes BBB, both
// boards' thresholds are 3, and the users start without either board.
const std::vector<BoardFields> kListBoards = {
    {"Zero", 0, 0, ""}, {"Entry board", 3, 3, "B01\\"}, {"Except board", 3, 3, "B02\\"}};

struct ListModeTree {
  ScratchDir host;
  Bytes users;
};

void WriteListModeTree(ListModeTree& tree, fs::perms entryMode, fs::perms exceptMode) {
  WriteHost(tree.host, {.boards = kListBoards});
  WriteTextToFile(tree.host / "B01/ENTRY.LST", "AAA\r\n");
  WriteTextToFile(tree.host / "B02/EXCEPT.LST", "BBB\r\n");
  tree.users = UserFileBytes({{"AAA", 1, "", {}, {}, {}}, {"BBB", 3, "", {}, {}, {}}, {"CCC", 3, "", {}, {}, {}}});
  WriteBytesToFile(tree.host / "IDS.BBS", tree.users);
  fs::permissions(tree.host / "B01/ENTRY.LST", entryMode);
  fs::permissions(tree.host / "B02/EXCEPT.LST", exceptMode);
}

struct ListModeCase {
  const char* name;
  fs::perms mode;  // of both lists
  bool needsRoot = false;
};

const ListModeCase kListModeCases[] = {
    {"writable", fs::perms(0644)},
    {"mode 444", fs::perms(0444)},
    {"mode 400", fs::perms(0400)},
    {"mode 000 read by root", fs::perms(0), true},
};

class EntryInstListMode : public ::testing::TestWithParam<ListModeCase> {};

TEST_P(EntryInstListMode, ListIsTheBoardsMembershipWhateverItsMode) {
  const ListModeCase& c = GetParam();
  if (c.needsRoot && ::geteuid() != 0) GTEST_SKIP() << "needs root, who reads a file of mode 000";
  ListModeTree tree;
  WriteListModeTree(tree, c.mode, c.mode);
  RunResult run = RunInHost("entryinst", tree.host);
  EXPECT_EQ(run.exitCode, 0);
  EXPECT_EQ(run.output, BoardLines("Entry board", true) + BoardLines("Except board", true));
  EXPECT_EQ(ReadBytesFromFile(tree.host / "IDS.BBS"),
            UserFileBytes({{"AAA", 1, "", {1, 2}, {}, {}}, {"BBB", 3, "", {}, {}, {}}, {"CCC", 3, "", {2}, {}, {}}}));
  // The lists are only read: their modes stay.
  EXPECT_EQ(fs::status(tree.host / "B01/ENTRY.LST").permissions(), c.mode);
  EXPECT_EQ(fs::status(tree.host / "B02/EXCEPT.LST").permissions(), c.mode);
}

void PrintTo(const ListModeCase& c, std::ostream* os) { *os << c.name; }

INSTANTIATE_TEST_SUITE_P(Cases, EntryInstListMode, ::testing::ValuesIn(kListModeCases), CaseName<ListModeCase>);

constexpr uid_t kUnprivilegedUser = 65534;

struct UnreadableListCase {
  const char* name;
  fs::perms entryMode;
  fs::perms exceptMode;
  bool exceptBesideEntry;  // board 1 also has an EXCEPT.LST, readable
  std::string output;      // after the lines of the boards before
  std::vector<UserFields> after;
  bool boardOneClosed = false;  // board 1's directory may not be searched
  // Standard error: the list below the tree, and why it cannot be read.
  const char* list = "B01/ENTRY.LST";
  const char* cause = "Permission denied (this user may not read it)";
};

const UnreadableListCase kUnreadableListCases[] = {
    {"board 1's ENTRY.LST: nothing changes", fs::perms(0), fs::perms(0), false,
     "Entry board" + Console("\nEntry Board Install 中") + "Runtime error 005 at open B01\\ENTRY.LST.\r\n",
     {{"AAA", 1, "", {}, {}, {}}, {"BBB", 3, "", {}, {}, {}}, {"CCC", 3, "", {}, {}, {}}}},
    {"board 1's ENTRY.LST beside a readable EXCEPT.LST", fs::perms(0), fs::perms(0644), true,
     "Entry board" + Console("\nEntry Board Install 中") + "Runtime error 005 at open B01\\ENTRY.LST.\r\n",
     {{"AAA", 1, "", {}, {}, {}}, {"BBB", 3, "", {}, {}, {}}, {"CCC", 3, "", {}, {}, {}}}},
    {"board 2's EXCEPT.LST: board 1 stays installed", fs::perms(0644), fs::perms(0), false,
     BoardLines("Entry board", true) + "Except board" + Console("\nEntry Board Install 中") +
         "Runtime error 005 at open B02\\EXCEPT.LST.\r\n",
     {{"AAA", 1, "", {1}, {}, {}}, {"BBB", 3, "", {}, {}, {}}, {"CCC", 3, "", {}, {}, {}}}, false,
     "B02/EXCEPT.LST"},
    {"board 1's directory closed: its list cannot be looked for", fs::perms(0644), fs::perms(0644), false,
     "Entry board" + Console("\nEntry Board Install 中") + "Runtime error 005 at open B01\\ENTRY.LST.\r\n",
     {{"AAA", 1, "", {}, {}, {}}, {"BBB", 3, "", {}, {}, {}}, {"CCC", 3, "", {}, {}, {}}}, true, "B01/ENTRY.LST",
     "Permission denied (a directory on the way may not be searched by this user)"},
};

class EntryInstUnreadableList : public ::testing::TestWithParam<UnreadableListCase> {};

// A list that exists but that the program's user cannot read at all ends the
// run with the I/O error report before its board's pass: the level pass is
// never made in its place, and the boards before it keep their pass.
TEST_P(EntryInstUnreadableList, EndsTheRunBeforeTheBoardsPass) {
  const UnreadableListCase& c = GetParam();
  if (::geteuid() != 0) GTEST_SKIP() << "needs root, to run entryinst as another user who cannot read the list";
  ListModeTree tree;
  WriteListModeTree(tree, c.entryMode, c.exceptMode);
  if (c.exceptBesideEntry) WriteTextToFile(tree.host / "B01/EXCEPT.LST", "BBB\r\n");
  GiveTreeTo(tree.host.path(), kUnprivilegedUser);
  if (c.boardOneClosed) fs::permissions(tree.host / "B01", fs::perms::none);
  RunOptions options;
  options.runAsUser = kUnprivilegedUser;
  RunResult run = RunInHost("entryinst", tree.host, options, Diagnostic("entryinst", tree.host / c.list, c.cause));
  EXPECT_EQ(run.exitCode, 5);
  EXPECT_EQ(run.output, c.output);
  EXPECT_EQ(ReadBytesFromFile(tree.host / "IDS.BBS"), UserFileBytes(c.after));
}

void PrintTo(const UnreadableListCase& c, std::ostream* os) { *os << c.name; }

INSTANTIATE_TEST_SUITE_P(Cases, EntryInstUnreadableList, ::testing::ValuesIn(kUnreadableListCases),
                         CaseName<UnreadableListCase>);

// What stands at a list's name and is no file: a directory is no list, so the
// other list or the level pass is used; a FIFO is a list that cannot be read,
// refused at once (its open never waits for a writer).
TEST(EntryInst, ListNameThatIsNoFile) {
  struct Case {
    const char* name;
    const char* odd;                       // the list name that is no file
    std::optional<std::string> exceptList;  // EXCEPT.LST beside it
    bool fifo;
    int exitCode;
    std::string output;
    std::vector<bool> expected;  // bit 1 of AAA and BBB
  };
  constexpr std::string_view kFifo = "a FIFO, not a regular file";
  const Case cases[] = {
      {"ENTRY.LST a directory: EXCEPT.LST is used", "ENTRY.LST", "AAA\r\n", false, 0,
       BoardLines("Board one", true), {false, true}},
      {"EXCEPT.LST a directory: level pass", "EXCEPT.LST", {}, false, 0, BoardLines("Board one", false),
       {true, true}},
      {"ENTRY.LST a FIFO", "ENTRY.LST", "AAA\r\n", true, 5,
       "Board one" + Console("\nEntry Board Install 中") + "Runtime error 005 at open B01\\ENTRY.LST.\r\n",
       {false, false}},
      {"EXCEPT.LST a FIFO", "EXCEPT.LST", {}, true, 5,
       "Board one" + Console("\nEntry Board Install 中") + "Runtime error 005 at open B01\\EXCEPT.LST.\r\n",
       {false, false}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ScratchDir host;
    WriteHost(host, {.boards = {{"Zero", 0, 0, ""}, {"Board one", 0, 0, "B01\\"}}});
    fs::path odd = host / "B01" / c.odd;
    if (c.fifo) {
      ASSERT_EQ(::mkfifo(odd.c_str(), 0644), 0);
    } else {
      fs::create_directory(odd);
    }
    if (c.exceptList) WriteTextToFile(host / "B01/EXCEPT.LST", *c.exceptList);
    WriteBytesToFile(host / "IDS.BBS", UserFileBytes({{"AAA", 2, "", {}, {}, {}}, {"BBB", 2, "", {}, {}, {}}}));
    RunResult run = RunInHost("entryinst", host, {}, c.fifo ? Diagnostic("entryinst", odd, kFifo) : "");
    EXPECT_EQ(run.exitCode, c.exitCode);
    EXPECT_EQ(run.output, c.output);
    EXPECT_EQ(BoardBits(ReadBytesFromFile(host / "IDS.BBS"), 1), c.expected);
  }
}

// A level that reaches either threshold is enough, so 3 and 9 act like 9 and 3: L3 gets boards 1
// and 2, L2 neither. Level 5 gets every board, even at 256 or 300, which no level byte can reach.
// L255 gets file board 3 at 250 but not board 6 at 256. Level 0 meets the threshold -5, so the
// comparison has to be signed. HAS, at level 0, keeps all it had.
TEST(EntryInst, LevelPassThresholds) {
  ScratchDir host;
  HostFields fields;
  fields.boards = {{"Zero", 0, 0, ""},
                 {"A3 B9", 3, 9, "B01\\"},
                 {"A9 B3", 9, 3, "B02\\"},
                 {"A0", 0, 200, "B03\\"},
                 {"A negative", -5, 300, "B04\\"},
                 {"A10 B10", 10, 10, "B05\\"},
                 {"Over 255", 256, 256, "B06\\"}};
  fields.fileBoards = {{"F1", 300, 300, "F01\\"}, {"F2", 300, 300, "F02\\"}, {"F3", 250, 250, "F03\\"}};
  WriteHost(host, fields);
  std::vector<UserFields> before = {
      {"L0", 0, "", {}, {}, {}},     {"L2", 2, "", {}, {}, {}},
      {"L3", 3, "", {}, {}, {}},     {"L5", 5, "", {}, {}, {}},
      {"L10", 10, "", {}, {}, {}},   {"L255", 255, "", {}, {}, {}},
      {"HAS", 0, "", {1, 2, 3, 4, 5, 6}, {1, 2, 3}, {}},
  };
  std::vector<UserFields> after = {
      {"L0", 0, "", {3, 4}, {}, {}},
      {"L2", 2, "", {3, 4}, {}, {}},
      {"L3", 3, "", {1, 2, 3, 4}, {}, {}},
      {"L5", 5, "", {1, 2, 3, 4, 5, 6}, {1, 2, 3}, {}},
      {"L10", 10, "", {1, 2, 3, 4, 5}, {}, {}},
      {"L255", 255, "", {1, 2, 3, 4, 5}, {3}, {}},
      {"HAS", 0, "", {1, 2, 3, 4, 5, 6}, {1, 2, 3}, {}},
  };
  WriteBytesToFile(host / "IDS.BBS", UserFileBytes(before));
  RunResult run = RunInHost("entryinst", host);
  EXPECT_EQ(run.exitCode, 0);
  std::string expected;
  // The titles follow the order of the passes, boards by number and then file boards. None has a
  // list file, so no line shows File mode.
  for (const char* title : {"A3 B9", "A9 B3", "A0", "A negative", "A10 B10", "Over 255", "F1", "F2", "F3"}) {
    expected += BoardLines(title, false);
  }
  EXPECT_EQ(run.output, expected);
  EXPECT_EQ(ReadBytesFromFile(host / "IDS.BBS"), UserFileBytes(after));
}

TEST(EntryInst, UserFileMissingOrReadOnly) {
  for (bool present : {false, true}) {
    SCOPED_TRACE(present ? "read-only" : "missing");
    ScratchDir host;
    WriteHost(host, {.boards = NumberedBoards(2, "B")});
    Bytes file = UserFileBytes({{"AAA", 9, "", {}, {}, {}}});
    if (present) {
      WriteBytesToFile(host / "IDS.BBS", file);
      SetReadOnly(host / "IDS.BBS", true);
    }
    std::vector<std::string> names = DirectoryNames(host.path());
    RunResult run = RunInHost("entryinst", host, {},
                              Diagnostic("entryinst", host / "IDS.BBS", present ? kReadOnlyCause : kNoUserFileCause));
    EXPECT_EQ(run.exitCode, 1);  // a failure that cron and scripts can see
    EXPECT_EQ(run.output, Console("IDS.BBS がありません。\n"));
    EXPECT_EQ(DirectoryNames(host.path()), names);
    if (present) {
      EXPECT_EQ(ReadBytesFromFile(host / "IDS.BBS"), file);
    }
  }
}

// With no bytes, or one byte less than a record, the passes have no user to handle but still print
// their lines, and the ENTRY.LST in B02 still selects File mode.
TEST(EntryInst, FileWithoutWholeRecordsStillShowsEveryBoard) {
  for (std::size_t size : {std::size_t{0}, kUserRecordSize - 1}) {
    ScratchDir host;
    WriteHost(host, {.boards = NumberedBoards(2, "B"), .fileBoards = NumberedBoards(1, "F", 1, 1, false)});
    WriteTextToFile(host / "B02/ENTRY.LST", "AAA\r\n");
    Bytes file(size, 0x5A);
    WriteBytesToFile(host / "IDS.BBS", file);
    RunResult run = RunInHost("entryinst", host);
    EXPECT_EQ(run.exitCode, 0);
    EXPECT_EQ(run.output, BoardLines("B title 01", false) + BoardLines("B title 02", true) +
                              BoardLines("F title 01", false));
    EXPECT_EQ(ReadBytesFromFile(host / "IDS.BBS"), file);
  }
}

// Board 0 gets neither a pass nor a console line, so the output starts with the DBSO board. Its
// thresholds of 0 give AAA, at level 0, bit 1 of the DBSO set.
TEST(EntryInst, OnlyBoardZeroMeansNoBoardPasses) {
  ScratchDir host;
  WriteHost(host, {.boards = {{"Zero", 0, 0, ""}}, .dbsoBoards = {{"D1", 0, 0, "D01\\"}}});
  WriteBytesToFile(host / "IDS.BBS", UserFileBytes({{"AAA", 0, "", {}, {}, {}}}));
  RunResult run = RunInHost("entryinst", host);
  EXPECT_EQ(run.output, BoardLines("D1", false));
  EXPECT_EQ(ReadBytesFromFile(host / "IDS.BBS"), UserFileBytes({{"AAA", 0, "", {}, {}, {1}}}));
}

// A list file that can be opened but not read (its reads fail with an I/O
// error): the boards before it stay installed on disk, the failing board and
// the rest are unchanged, and the report follows the console lines.
TEST(EntryInst, ListReadErrorLeavesTheEarlierBoardsWritten) {
  if (!fs::exists("/proc/self/mem")) GTEST_SKIP() << "no /proc/self/mem to fail reads";
  ScratchDir host;
  WriteHost(host, {.boards = NumberedBoards(3, "B", 0, 0)});
  fs::create_symlink("/proc/self/mem", host / "B02/ENTRY.LST");
  std::vector<UserFields> before = {{"AAA", 1, "", {}, {}, {}}, {"BBB", 1, "", {}, {}, {}}};
  WriteBytesToFile(host / "IDS.BBS", UserFileBytes(before));
  RunResult run = RunInHost("entryinst", host, {}, Diagnostic("entryinst", host / "B02/ENTRY.LST", "Input/output error"));
  EXPECT_EQ(run.exitCode, 30);
  EXPECT_EQ(run.output, BoardLines("B title 01", false) + "B title 02" +
                            Console("\nEntry Board Install 中 (File mode)...") +
                            "Runtime error 030 at read B02\\ENTRY.LST.\r\n");
  std::vector<UserFields> after = {{"AAA", 1, "", {1}, {}, {}}, {"BBB", 1, "", {1}, {}, {}}};
  EXPECT_EQ(ReadBytesFromFile(host / "IDS.BBS"), UserFileBytes(after));
}

// More records than a signed 16-bit number counts: every record is handled,
// by the level pass and by the merge, which finds the very last user.
TEST(EntryInst, HandlesMoreThan32767Records) {
  ScratchDir host;
  WriteHost(host, {.boards = NumberedBoards(2, "B", 1, 1)});
  // As a signed 16-bit value 33000 would be -32536.
  constexpr int kUsers = 33000;
  std::vector<UserFields> before;
  std::vector<UserFields> after;
  for (int i = 1; i <= kUsers; ++i) {
    // Adding 1000000 gives IDs of exactly eight characters, U1000001 to U1033000, which the
    // default idLength of 8 does not cut.
    std::string id = "U" + std::to_string(1000000 + i);
    before.push_back({id, 1, "", {2}, {}, {}});
    // Everyone starts with bit 2 and without bit 1. The level pass sets bit 1 for all, and the
    // merge clears bit 2 for all but the last user, so a pass that stopped early would leave its
    // mark in the records it did not reach.
    after.push_back({id, 1, "", i == kUsers ? std::vector<int>{1, 2} : std::vector<int>{1}, {}, {}});
  }
  WriteTextToFile(host / "B02/ENTRY.LST", after.back().id + "\r\n");
  WriteBytesToFile(host / "IDS.BBS", UserFileBytes(before));
  RunResult run = RunInHost("entryinst", host);
  EXPECT_EQ(run.exitCode, 0);
  EXPECT_EQ(run.output, BoardLines("B title 01", false) + BoardLines("B title 02", true));
  EXPECT_TRUE(ReadBytesFromFile(host / "IDS.BBS") == UserFileBytes(after));
}

// A length byte above the ID's maximum: the ID is its 38 bytes, nothing outside
// the record is touched, and every byte but the board's bit comes through.
TEST(EntryInst, OverlongIdLengthIsCut) {
  ScratchDir host;
  WriteHost(host, {.boards = NumberedBoards(1, "B", 0, 0)});
  std::string id(38, 'A');
  UserRecord record = MakeUser({id, 0, "", {}, {}, {}}, 3);
  // The length byte now claims 255 characters in a field of 38. The expected record is copied
  // after this change, so the 0xFF has to survive the run as well.
  record.bytes[kUserId] = 0xFF;
  UserRecord expected = record;
  SetEntryBit(BoardEntries(expected), 1);
  Bytes file(record.bytes.begin(), record.bytes.end());
  WriteBytesToFile(host / "IDS.BBS", file);
  // The ID is not BBB, so the exclusion list grants the board, and the overlong ID has to go
  // through the comparison of names.
  WriteTextToFile(host / "B01/EXCEPT.LST", "BBB\r\n");
  RunResult run = RunInHost("entryinst", host);
  EXPECT_EQ(run.exitCode, 0);
  EXPECT_EQ(ReadBytesFromFile(host / "IDS.BBS"), Bytes(expected.bytes.begin(), expected.bytes.end()));
}

}  // namespace
