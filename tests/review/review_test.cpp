// filemaint's menu item 3 run end to end: the walk over a board's list, the
// search for data files without an entry, and the resulting list and files.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <linux/fs.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "tests/review/review_fixture.h"

namespace review_test {
namespace {

const std::int32_t kTextSize = static_cast<std::int32_t>(kTextData.size());

// Makes a directory refuse new entries, also for root (through the immutable
// flag); false where the system offers no way.
bool RefuseNewEntries(const fs::path& dir, bool refuse) {
  if (::geteuid() != 0) {
    fs::permissions(dir, fs::perms::owner_write, refuse ? fs::perm_options::remove : fs::perm_options::add);
    return true;
  }
  return SetInodeFlags(dir, FS_IMMUTABLE_FL, refuse);
}

struct RefusingDirectory {
  explicit RefusingDirectory(fs::path d) : dir(std::move(d)), refusing(RefuseNewEntries(dir, true)) {}
  ~RefusingDirectory() {
    if (refusing) RefuseNewEntries(dir, false);
  }
  fs::path dir;
  bool refusing;
};

// Each kind of entry and each answer the walk takes, in one list.
TEST_F(ReviewHost, WalkAsksForQuestionableEntriesOnly) {
  std::vector<FileEntry> records = {
      Entry("GOOD.LZH", kTextSize, 1),         // 1 in order
      Entry("!OLD.LZH", 5, 2),                 // 2 deleted
      Entry("GONE.LZH", 100, 3),               // 3 no data file: x, then leave
      Entry("SIZE.TXT", 999, 4),               // 4 size differs: empty, analyse, leave
      Entry("DEL.LZH", 1, 5),                  // 5 delete
      Entry("KEEP.LZH", 1, 6),                 // 6 answer 5: nothing
      Entry("ZERO.LZH", 1, 7),                 // 7 answer 256 (Choice 0): nothing
      Entry("LOST.LZH", 5, 8),                 // 8 no data file: delete
      Entry("THIRTEEN1.LZH", kTextSize, 9),    // 9 13 characters
      Entry("FOURTEEN12.LZH", kTextSize, 10),  // 10 14 characters
      Entry("AB\x01" "C\x7F.TXT", kTextSize, 11),
      Entry(ToSjis("ゲーム.LZH"), kTextSize, 12),
  };
  Bytes list = RecordBytes(records);
  Append(list, Bytes(19, 0xEE));  // a piece shorter than a record is never read
  WriteListBytes(1, list);
  for (long n : {1, 2, 4, 6, 7, 9, 10, 11, 12}) PutData(1, n, kTextData);
  PutData(1, 5, TinyArchive());
  for (long n : {3, 5, 8}) PutDescription(1, n);

  RunResult run = Review("x\n2\n\n3\n2\n1\n5\n256\n1\n");

  std::string review = "\n";
  review += EntryLine(1, "GOOD.LZH") + "\n";
  review += EntryLine(3, "GONE.LZH") + std::string(kNoDataFile) + std::string(kAskMissing) +
            std::string(kAskMissing);
  review += EntryLine(4, "SIZE.TXT") + std::string(kMismatch) + std::string(kAskFour) +
            std::string(kAskFour) + TextAnalysis() + std::string(kAskFour) + "\n";
  review += EntryLine(5, "DEL.LZH") + std::string(kMismatch) + std::string(kAskFour);
  review += EntryLine(6, "KEEP.LZH") + std::string(kMismatch) + std::string(kAskFour);
  review += EntryLine(7, "ZERO.LZH") + std::string(kMismatch) + std::string(kAskFour);
  review += EntryLine(8, "LOST.LZH") + std::string(kNoDataFile) + std::string(kAskMissing);
  review += EntryLine(9, "THIRTEEN1.LZH") + "\n";
  review += EntryLine(10, "FOURTEEN12.LZH") + "\n";
  review += EntryLine(11, "AB.C..TXT") + "\n";
  review += EntryLine(12, "ゲーム.LZH") + "\n";
  review += "Wait...\n";
  EXPECT_EQ(run.output, ReviewSession(review));
  EXPECT_EQ(run.exitCode, 0);

  // Only FileName's bytes of the deleted entries change; the tail stays.
  EXPECT_EQ(ReadList(1), MarkedDeleted(list, {5, 8}));
  EXPECT_EQ(DirectoryNames(board),
            (std::vector<std::string>{"FILE0001.BIN", "FILE0002.BIN", "FILE0004.BIN", "FILE0006.BIN",
                                      "FILE0007.BIN", "FILE0009.BIN", "FILE0010.BIN", "FILE0011.BIN",
                                      "FILE0012.BIN", "MESS"}));
  // The description of entry 8 goes with its mark, so that a later tidy cannot
  // hand it to the entry moved onto number 8.
  EXPECT_EQ(DirectoryNames(board / "MESS"), (std::vector<std::string>{"MESS0003.TXT"}));
}

// A read-only data file fails the existence test: the entry is offered as one
// without its data, and deleting the entry never removes that file.
TEST_F(ReviewHost, ReadOnlyDataFileIsTakenForMissingAndKept) {
  Bytes list = RecordBytes(std::vector<FileEntry>{Entry("RO.LZH", kTextSize, 1)});
  WriteListBytes(1, list);
  PutData(1, 1, kTextData);
  PutDescription(1, 1);
  SetReadOnly(DataPath(1, 1), true);

  // Standard error says why the file is taken for missing.
  RunResult run = Review("1\n", {}, {}, Diagnostic("F01/FILE0001.BIN", kReadOnlyCause));

  std::string review =
      "\n" + EntryLine(1, "RO.LZH") + std::string(kNoDataFile) + std::string(kAskMissing) + "Wait...\n";
  EXPECT_EQ(run.output, ReviewSession(review));
  EXPECT_EQ(run.exitCode, 0);
  EXPECT_EQ(ReadList(1), MarkedDeleted(list, {1}));
  EXPECT_EQ(ReadBytesFromFile(DataPath(1, 1)), Bytes(kTextData.begin(), kTextData.end()));
  EXPECT_TRUE(DirectoryNames(board / "MESS").empty());
}

TEST_F(ReviewHost, SearchOffersDataFilesBeyondTheList) {
  Bytes list = RecordBytes(std::vector<FileEntry>{
      Entry("ONE.LZH", kTextSize, 1), Entry("!TWO.LZH", 1, 2), Entry("!THREE.LZH", 1, 3)});
  WriteListBytes(1, list);
  for (long n : {1, 2, 3, 5, 20, 999}) PutData(1, n, kTextData);
  PutData(1, 10, TinyArchive());
  for (long n : {2, 5, 10, 999}) PutDescription(1, n);

  // 5: analyse, not a number, delete; 10: archive; 20: leave; 999: 9 does nothing.
  RunResult run = Review("3\ny\n1\n4\n2\n9\n");

  std::string review = "\n" + EntryLine(1, "ONE.LZH") + "\nWait...\n";
  review += DataName(5) + std::string(kNoEntry) + std::string(kAskFour) + TextAnalysis() +
            std::string(kAskFour) + std::string(kAskFour);
  review += DataName(10) + std::string(kNoEntry) + std::string(kAskFour) +
            "ディレクトリ F01\\bak を作成しました\n\n";
  review += DataName(20) + std::string(kNoEntry) + std::string(kAskFour);
  review += DataName(999) + std::string(kNoEntry) + std::string(kAskFour);
  EXPECT_EQ(run.output, ReviewSession(review));
  EXPECT_EQ(run.exitCode, 0);

  EXPECT_EQ(ReadList(1), list);
  EXPECT_EQ(DirectoryNames(board),
            (std::vector<std::string>{"FILE0001.BIN", "FILE0002.BIN", "FILE0003.BIN", "FILE0020.BIN",
                                      "FILE0999.BIN", "MESS", "bak"}));
  EXPECT_EQ(DirectoryNames(board / "MESS"), (std::vector<std::string>{"MESS0002.TXT", "MESS0999.TXT"}));
  EXPECT_EQ(DirectoryNames(board / "bak"), (std::vector<std::string>{"FILE0010.$$$", "MESS0010.$$$"}));
  EXPECT_EQ(ReadBytesFromFile(board / "bak" / "FILE0010.$$$"), TinyArchive());
}

TEST_F(ReviewHost, ReviewAllStopsAtEntriesInOrder) {
  Bytes list = RecordBytes(std::vector<FileEntry>{Entry("ARC.LZH", 40, 1), Entry("BAD.TXT", 2, 2)});
  WriteListBytes(1, list);
  PutData(1, 1, TinyArchive());
  PutData(1, 2, kTextData);

  // In order, only 2 and 3 are taken: 1, 4, 0, an empty line and x ask again.
  RunResult run = Review("1\n4\n0\n\nx\n3\n2\n2\n", {"/A"});

  std::string review = "\n" + EntryLine(1, "ARC.LZH") + "\n";
  for (int i = 0; i < 6; ++i) review += kAskInOrder;
  review += ArchiveAnalysis() + "\n" + std::string(kAskInOrder) + "\n";
  review += EntryLine(2, "BAD.TXT") + std::string(kMismatch) + std::string(kAskFour) + "\n";
  review += "Wait...\n";
  EXPECT_EQ(run.output, ReviewSession(review));
  EXPECT_EQ(ReadList(1), list);
  EXPECT_EQ(DirectoryNames(board), (std::vector<std::string>{"FILE0001.BIN", "FILE0002.BIN", "MESS"}));
}

TEST_F(ReviewHost, ListLengthDecidesWhereTheSearchBegins) {
  struct Case {
    long records;
    std::vector<long> offered;
  };
  for (const Case& c : std::vector<Case>{{0, {1, 998, 999}}, {997, {998, 999}}, {998, {999}},
                                         {999, {}}, {1000, {}}}) {
    SCOPED_TRACE(c.records);
    Bytes list = DeletedEntries(c.records);
    WriteListBytes(1, list);
    for (long n : {1, 998, 999}) PutData(1, n, kTextData);

    std::string answers;
    std::string review = "\nWait...\n";
    for (long n : c.offered) {
      answers += "2\n";
      review += DataName(n) + std::string(kNoEntry) + std::string(kAskFour);
    }
    RunResult run = Review(answers);
    EXPECT_EQ(run.output, ReviewSession(review));
    EXPECT_EQ(run.exitCode, 0);
  }
}

// Record numbers beyond a signed 16-bit count are walked and marked in place.
TEST_F(ReviewHost, LongListIsWalkedWhole) {
  constexpr long kRecords = 40000;
  Bytes list = DeletedEntries(kRecords - 1);
  Append(list, RecordBytes(std::vector{Entry("WIDE.LZH", 1, 9)}));
  WriteListBytes(1, list);

  RunResult run = Review("1\n");

  // A number above 9999 keeps all its digits in the stored files' names, so
  // it never names another entry's files.
  std::string review = "\n40000 WIDE.LZH     F01\\FILE40000.BIN" + std::string(kNoDataFile) +
                       std::string(kAskMissing) + "Wait...\n";
  EXPECT_EQ(run.output, ReviewSession(review));
  EXPECT_EQ(ReadList(1), MarkedDeleted(list, {kRecords}));
}

// The archive names of an entry above 9999 keep all its digits too: cut to the
// eight characters of a base name they would be entry 1000's archive names.
TEST_F(ReviewHost, ArchiveOfAnEntryAboveNineThousandKeepsItsNumber) {
  constexpr long kRecords = 10001;
  Bytes list = DeletedEntries(kRecords - 1);
  Append(list, RecordBytes(std::vector{Entry("WIDE.LZH", 1, 9)}));
  WriteListBytes(1, list);
  PutData(1, kRecords, kTextData);
  PutDescription(1, kRecords);
  fs::create_directories(board / "bak");
  const std::string older = "entry 1000's description";
  WriteTextToFile(board / "bak" / "MESS1000.$$$", older);

  RunResult run = Review("4\n");

  std::string review = "\n10001 WIDE.LZH     F01\\FILE10001.BIN" + std::string(kMismatch) +
                       std::string(kAskFour) + "\nWait...\n";
  EXPECT_EQ(run.output, ReviewSession(review));
  EXPECT_EQ(ReadList(1), MarkedDeleted(list, {kRecords}));
  EXPECT_EQ(DirectoryNames(board / "bak"),
            (std::vector<std::string>{"FILE10001.$$$", "MESS1000.$$$", "MESS10001.$$$"}));
  EXPECT_EQ(ReadBytesFromFile(board / "bak" / "MESS1000.$$$"), Bytes(older.begin(), older.end()));
}

TEST_F(ReviewHost, ArchiveMovesBothFilesAndMarksTheEntry) {
  Bytes list = RecordBytes(std::vector<FileEntry>{
      Entry("WITH.LZH", 1, 1), Entry("WITHOUT.LZH", 1, 2), Entry("AFTER.LZH", kTextSize, 3)});
  WriteListBytes(1, list);
  PutData(1, 1, TinyArchive());
  PutData(1, 2, kTextData);
  PutData(1, 3, kTextData);
  PutDescription(1, 1);

  RunResult run = Review("4\n4\n");

  // The directory is created once, before the first move.
  std::string review = "\n";
  review += EntryLine(1, "WITH.LZH") + std::string(kMismatch) + std::string(kAskFour) +
            "ディレクトリ F01\\bak を作成しました\n\n";
  review += EntryLine(2, "WITHOUT.LZH") + std::string(kMismatch) + std::string(kAskFour) + "\n";
  review += EntryLine(3, "AFTER.LZH") + "\nWait...\n";
  EXPECT_EQ(run.output, ReviewSession(review));
  EXPECT_EQ(ReadList(1), MarkedDeleted(list, {1, 2}));
  EXPECT_EQ(DirectoryNames(board), (std::vector<std::string>{"FILE0003.BIN", "MESS", "bak"}));
  EXPECT_TRUE(DirectoryNames(board / "MESS").empty());
  EXPECT_EQ(DirectoryNames(board / "bak"),
            (std::vector<std::string>{"FILE0001.$$$", "FILE0002.$$$", "MESS0001.$$$"}));
  EXPECT_EQ(ReadBytesFromFile(board / "bak" / "FILE0001.$$$"), TinyArchive());
}

// An archive name already taken leaves that file in place, still tries the other,
// and keeps the entry live; the failure stands before the next entry line.
TEST_F(ReviewHost, ArchiveNameTakenKeepsTheEntry) {
  struct Case {
    bool dataTaken;
    bool descriptionTaken;
    std::string failures;
    std::vector<std::string> left;      // in the board directory
    std::vector<std::string> archived;  // in bak
  };
  const std::string failedData = "\nFILE0007.BIN" + std::string(kArchiveFailed);
  const std::string failedDescription = "MESS0007.TXT" + std::string(kArchiveFailed);
  const std::vector<Case> cases = {
      {true, false, failedData, {"FILE0007.BIN", "FILE0008.BIN", "MESS", "bak"},
       {"FILE0007.$$$", "MESS0007.$$$"}},
      // The archive fails as a whole: the data file is not left in bak while
      // its entry stays live.
      {false, true, failedDescription, {"FILE0007.BIN", "FILE0008.BIN", "MESS", "bak"},
       {"MESS0007.$$$"}},
      {true, true, failedData + failedDescription, {"FILE0007.BIN", "FILE0008.BIN", "MESS", "bak"},
       {"FILE0007.$$$", "MESS0007.$$$"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.failures);
    fs::remove_all(board);
    fs::create_directories(board / "MESS");
    fs::create_directories(board / "bak");
    std::vector<FileEntry> records;
    for (int i = 1; i <= 6; ++i) records.push_back(Entry("!", 0));
    records.push_back(Entry("SEVEN.LZH", 1, 7));
    records.push_back(Entry("EIGHT.LZH", kTextSize, 8));
    Bytes list = RecordBytes(records);
    WriteListBytes(1, list);
    PutData(1, 7, kTextData);
    PutData(1, 8, kTextData);
    PutDescription(1, 7);
    if (c.dataTaken) WriteTextToFile(board / "bak" / "FILE0007.$$$", "older");
    if (c.descriptionTaken) WriteTextToFile(board / "bak" / "MESS0007.$$$", "older");

    RunResult run = Review("4\n");

    std::string review = "\n" + EntryLine(7, "SEVEN.LZH") + std::string(kMismatch) +
                         std::string(kAskFour) + c.failures + "\n" + EntryLine(8, "EIGHT.LZH") +
                         "\nWait...\n";
    EXPECT_EQ(run.output, ReviewSession(review));
    EXPECT_EQ(ReadList(1), list);
    EXPECT_EQ(DirectoryNames(board), c.left);
    EXPECT_EQ(DirectoryNames(board / "bak"), c.archived);
    EXPECT_EQ(DirectoryNames(board / "MESS"),
              c.descriptionTaken ? std::vector<std::string>{"MESS0007.TXT"} : std::vector<std::string>{});
    if (c.dataTaken) {
      EXPECT_EQ(ReadBytesFromFile(board / "bak" / "FILE0007.$$$"), Bytes({'o', 'l', 'd', 'e', 'r'}));
    }
    EXPECT_EQ(ReadBytesFromFile(board / "FILE0007.BIN"), Bytes(kTextData.begin(), kTextData.end()));
  }
}

// A plain file named bak stands where the archive directory would be: nothing
// is created or moved, both failures are shown and the entry stays live.
TEST_F(ReviewHost, ArchiveOntoAFileNamedBakKeepsEverything) {
  Bytes list = RecordBytes(std::vector<FileEntry>{Entry("A.LZH", 1, 1)});
  WriteListBytes(1, list);
  PutData(1, 1, kTextData);
  PutDescription(1, 1);
  WriteTextToFile(board / "bak", "not a directory");

  RunResult run = Review("4\n");

  std::string review = "\n" + EntryLine(1, "A.LZH") + std::string(kMismatch) + std::string(kAskFour) +
                       "\nFILE0001.BIN" + std::string(kArchiveFailed) + "MESS0001.TXT" +
                       std::string(kArchiveFailed) + "\nWait...\n";
  EXPECT_EQ(run.output, ReviewSession(review));
  EXPECT_EQ(run.exitCode, 0);
  EXPECT_EQ(ReadList(1), list);
  EXPECT_EQ(DirectoryNames(board), (std::vector<std::string>{"FILE0001.BIN", "MESS", "bak"}));
  EXPECT_EQ(DirectoryNames(board / "MESS"), (std::vector<std::string>{"MESS0001.TXT"}));
  EXPECT_EQ(ReadBytesFromFile(board / "FILE0001.BIN"), Bytes(kTextData.begin(), kTextData.end()));
}

// The archive directory lies below the board directory in every form the host's
// configuration can give it; the message shows the path as built.
TEST_F(ReviewHost, ArchiveDirectoryOfEachBoardDirectoryForm) {
  struct Case {
    std::string directory;  // as in fboards.cfg
    fs::path disk;          // where it lies
    std::map<std::string, std::optional<std::string>> env;
  };
  std::string absolute = (root / "abs").string() + "/";
  std::string absoluteDos = absolute;
  for (char& ch : absoluteDos) ch = ch == '/' ? '\\' : ch;
  std::vector<Case> cases = {
      {"F01\\", board, {}},
      // Found without regard to case on disk; bak is spelled as built.
      {"C:\\BBS\\F01\\", root / "drive" / "bbs" / "f01", {{"MIRUN_DRIVE_C", (root / "drive").string()}}},
  };
  if (absoluteDos.size() <= 40) cases.push_back({absoluteDos, root / "abs", {}});
  // The Linux form, with "/" between the components.
  std::string linuxForm = (root / "linux").string() + "/";
  if (linuxForm.size() <= 40) cases.push_back({linuxForm, root / "linux", {}});
  for (const Case& c : cases) {
    SCOPED_TRACE(c.directory);
    WriteBoards({{"Files", 0, 0, c.directory, "FILES    "}});
    fs::create_directories(c.disk / "MESS");
    WriteListBytes(1, RecordBytes(std::vector<FileEntry>{Entry("A.LZH", 1, 1)}));
    WriteTextToFile(c.disk / "FILE0001.BIN", kTextData);
    WriteTextToFile(c.disk / "MESS" / "MESS0001.TXT", "about A");

    RunResult run = Review("4\n", {}, c.env);

    std::string directoryUtf8 = ToUtf8(c.directory);
    std::string review = "\n" + EntryLine(1, "A.LZH", {}, directoryUtf8) + std::string(kMismatch) +
                         std::string(kAskFour) + "ディレクトリ " + directoryUtf8 +
                         "bak を作成しました\n\nWait...\n";
    EXPECT_EQ(run.output, ReviewSession(review));
    EXPECT_EQ(DirectoryNames(c.disk / "bak"), (std::vector<std::string>{"FILE0001.$$$", "MESS0001.$$$"}));
    EXPECT_TRUE(DirectoryNames(c.disk / "MESS").empty());
    // Nothing lands in the current directory unless the board lies there.
    EXPECT_EQ(DirectoryNames(work), (std::vector<std::string>{"F01", "files01.bbs"}));
  }
}

// A directory that cannot be created ends the tool with status 1 before any file
// is moved.
TEST_F(ReviewHost, ArchiveDirectoryThatCannotBeCreatedEndsTheTool) {
  Bytes list = RecordBytes(std::vector<FileEntry>{Entry("A.LZH", 1, 1)});
  WriteListBytes(1, list);
  PutData(1, 1, kTextData);
  PutDescription(1, 1);
  RefusingDirectory locked(board);
  if (!locked.refusing) GTEST_SKIP() << "no way to make a directory refuse new entries";

  // Immutable for root, without its write bit for another user.
  RunResult run = Review("4\n", {}, {},
                         Diagnostic("F01/bak", ::geteuid() == 0
                                                   ? "Operation not permitted (its directory refuses new entries)"
                                                   : "Permission denied (its directory is not writable for this user)"));

  std::string text = std::string(kBanner) + std::string(kMenuPass) + std::string(kBoardAsk) +
                     "\n" + EntryLine(1, "A.LZH") + std::string(kMismatch) + std::string(kAskFour) +
                     "ディレクトリ F01\\bak が作成できません\n";
  EXPECT_EQ(run.output, Console(text));
  EXPECT_EQ(run.exitCode, 1);
  EXPECT_EQ(ReadList(1), list);
  EXPECT_EQ(DirectoryNames(board), (std::vector<std::string>{"FILE0001.BIN", "MESS"}));
  EXPECT_EQ(DirectoryNames(board / "MESS"), (std::vector<std::string>{"MESS0001.TXT"}));
}

TEST_F(ReviewHost, RefusalsLeaveEverythingAsItWas) {
  WriteBoards({{"Files", 0, 0, "F01\\", "FILES    "}, {"Empty", 0, 0, "F02\\", "EMPTY    "},
               {"Locked", 0, 0, "F03\\", "LOCKED   "}});
  Bytes list = RecordBytes(std::vector<FileEntry>{Entry("A.LZH", 1, 1)});
  WriteListBytes(1, list);
  WriteListBytes(3, list);
  SetReadOnly(work / "files03.bbs", true);
  PutData(1, 1, kTextData);
  struct Case {
    std::string board;
    std::string review;
    std::string errors = {};
  };
  for (const Case& c : std::vector<Case>{{"0", "中止しました。\n"},
                                         {"", "中止しました。\n"},
                                         {"2", "そのボードは存在しません。\n"},
                                         {"3", "そのボードは存在しません。\n", Diagnostic("files03.bbs", kReadOnlyCause)}}) {
    SCOPED_TRACE(c.board);
    RunResult run = Run("3\n" + c.board + "\n0\n", {}, {}, c.errors);
    EXPECT_EQ(run.output, ReviewSession(c.review));
    EXPECT_EQ(run.exitCode, 0);
    EXPECT_EQ(ReadList(1), list);
    EXPECT_EQ(DirectoryNames(board), (std::vector<std::string>{"FILE0001.BIN", "MESS"}));
  }
}

// The end of the input at a review prompt ends the tool as menu answer 0 does,
// without the step the prompt would have started.
TEST_F(ReviewHost, EndOfInputAtAQuestionChangesNothing) {
  Bytes list = RecordBytes(std::vector<FileEntry>{Entry("A.LZH", 1, 1)});
  WriteListBytes(1, list);
  PutData(1, 1, kTextData);
  RunResult run = Run("3\n1\n");
  std::string text = std::string(kBanner) + std::string(kMenuPass) + std::string(kBoardAsk) +
                     "\n" + EntryLine(1, "A.LZH") + std::string(kMismatch) + std::string(kAskFour) + "\n";
  EXPECT_EQ(run.output, Console(text));
  EXPECT_EQ(run.exitCode, 0);
  EXPECT_EQ(ReadList(1), list);
  EXPECT_EQ(DirectoryNames(board), (std::vector<std::string>{"FILE0001.BIN", "MESS"}));
}

}  // namespace
}  // namespace review_test
