// Menu item 1 end to end: tidy only, deletion, the renumbering of data and
// description files, the missing-file texts, the backup, an invalid selection,
// the spellings on disk, drive-mapped boards, and files in the way.
#include <gtest/gtest.h>
#include <linux/fs.h>

#include "tests/filemaint/fm_fixture.h"

namespace {

using namespace fm_test;

class DeleteTidy : public MaintHost {
 public:
  // What the console shows from the board prompt to the walk's first line,
  // for board 1 and an answer to the selection prompt.
  static std::string Asked() {
    return std::string(kBoardAsk) + "\n" + std::string(kSelectAsk) + "\n";
  }
  RunResult Tidy(std::string_view selection, int board = 1, std::string_view errors = "") const {
    return Run("1\n" + std::to_string(board) + "\n" + std::string(selection) + "\n0\n", {}, {}, errors);
  }
  std::string Data(long n, int board = 1) const { return ReadText(DataPath(board, n)); }
  std::string Description(long n, int board = 1) const { return ReadText(DescriptionPath(board, n)); }
};

TEST_F(DeleteTidy, TidyOnlyDropsDeletedEntriesAndRenumbers) {
  std::vector<FileEntry> old = {Entry("ONE.LZH", 10, 1), Marked(Entry("TWO.LZH", 10, 2)),
                                Entry("THREE.LZH", 10, 3)};
  WriteList(1, old);
  PutData(1, 1);
  PutDescription(1, 1);
  PutData(1, 3);
  PutDescription(1, 3);

  RunResult run = Tidy("");
  EXPECT_EQ(run.exitCode, 0);
  EXPECT_EQ(run.output, Session(Asked() + "F01\\ONE.LZH\nF01\\THREE.LZH\n"));
  EXPECT_EQ(ReadList(1), ListOf({old[0], old[2]}));
  EXPECT_EQ(ReadBytesFromFile(ListPath(1, ".bak")), ListOf(old));
  EXPECT_FALSE(fs::exists(ListPath(1, ".$$$")));
  EXPECT_EQ(Data(1), DataContent(1, 1));
  EXPECT_EQ(Data(2), DataContent(1, 3));
  EXPECT_EQ(Description(1), DescriptionContent(1, 1));
  EXPECT_EQ(Description(2), DescriptionContent(1, 3));
  EXPECT_EQ(DirectoryNames(work / "F01"), (std::vector<std::string>{"FILE0001.BIN", "FILE0002.BIN", "MESS"}));
  EXPECT_EQ(DirectoryNames(work / "F01" / "MESS"), (std::vector<std::string>{"MESS0001.TXT", "MESS0002.TXT"}));
}

TEST_F(DeleteTidy, TidyOnlyWithoutDeletedEntriesKeepsTheListAndReplacesTheBackup) {
  std::vector<FileEntry> old = {Entry("ONE.LZH", 10, 1), Entry("TWO.LZH", 10, 2)};
  WriteList(1, old);
  WriteTextToFile(ListPath(1, ".bak"), "an older backup");
  PutData(1, 1);
  PutData(1, 2);
  Tree stored = Snapshot(work / "F01");

  RunResult run = Tidy("   ");  // only blanks: valid, nothing selected
  EXPECT_EQ(run.output, Session(Asked() + "F01\\ONE.LZH\nF01\\TWO.LZH\n"));
  EXPECT_EQ(ReadList(1), ListOf(old));
  EXPECT_EQ(ReadBytesFromFile(ListPath(1, ".bak")), ListOf(old));
  EXPECT_EQ(Snapshot(work / "F01"), stored);
}

TEST_F(DeleteTidy, DeletesTheSelectedEntryWithItsStoredFiles) {
  std::vector<FileEntry> old = {Entry("ONE.LZH", 10, 1), Entry("TWO.LZH", 10, 2), Entry("THREE.LZH", 10, 3)};
  WriteList(1, old);
  for (long n = 1; n <= 3; ++n) {
    PutData(1, n);
    PutDescription(1, n);
  }
  RunResult run = Tidy("2");
  EXPECT_EQ(run.exitCode, 0);
  EXPECT_EQ(run.output, Session(Asked() + "F01\\ONE.LZH\nTWO.LZH … deleted.\nF01\\THREE.LZH\n"));
  EXPECT_EQ(ReadList(1), ListOf({old[0], old[2]}));
  EXPECT_EQ(ReadBytesFromFile(ListPath(1, ".bak")), ListOf(old));
  EXPECT_EQ(Data(2), DataContent(1, 3));
  EXPECT_EQ(Description(2), DescriptionContent(1, 3));
  EXPECT_EQ(DirectoryNames(work / "F01"), (std::vector<std::string>{"FILE0001.BIN", "FILE0002.BIN", "MESS"}));
  EXPECT_EQ(DirectoryNames(work / "F01" / "MESS"), (std::vector<std::string>{"MESS0001.TXT", "MESS0002.TXT"}));
}

TEST_F(DeleteTidy, MissingStoredFiles) {
  std::vector<FileEntry> old = {Entry("ONE.LZH", 10, 1), Entry("TWO.LZH", 10, 2), Entry("THREE.LZH", 10, 3),
                                Entry("FOUR.LZH", 10, 4), Marked(Entry("FIVE.LZH", 10, 5))};
  WriteList(1, old);
  PutData(1, 1);
  PutDescription(1, 2);  // selected, without its data file
  PutData(1, 3);
  PutDescription(1, 3);
  PutDescription(1, 4);  // kept and renumbered, without its data file
  // Entry 1 is selected too, and entry 5, already deleted, goes without a message.
  RunResult run = Tidy("1-2,5");
  EXPECT_EQ(run.output, Session(Asked() +
                                "ONE.LZH … deleted.\n"
                                "F01\\FILE0002.BIN ファイルの実体がありません。\n"
                                "F01\\THREE.LZH\n"
                                "F01\\FILE0004.BIN ファイルの実態がありません。\n"
                                "F01\\FOUR.LZH\n"));
  EXPECT_EQ(ReadList(1), ListOf({old[2], old[3]}));
  // The selected entry's description went with it, so entry 3's moves onto 2.
  EXPECT_EQ(Data(1), DataContent(1, 3));
  EXPECT_EQ(Description(1), DescriptionContent(1, 3));
  EXPECT_EQ(Description(2), DescriptionContent(1, 4));
  EXPECT_EQ(DirectoryNames(work / "F01"), (std::vector<std::string>{"FILE0001.BIN", "MESS"}));
  EXPECT_EQ(DirectoryNames(work / "F01" / "MESS"), (std::vector<std::string>{"MESS0001.TXT", "MESS0002.TXT"}));
}

TEST_F(DeleteTidy, DescriptionOfTheNewNumberPresentStays) {
  std::vector<FileEntry> old = {Marked(Entry("ONE.LZH", 10, 1)), Entry("TWO.LZH", 10, 2)};
  WriteList(1, old);
  PutDescription(1, 1);  // left behind by the deleted entry
  PutData(1, 2);
  PutDescription(1, 2);
  RunResult run = Tidy("");
  EXPECT_EQ(run.output, Session(Asked() + "F01\\TWO.LZH\n"));
  EXPECT_EQ(Data(1), DataContent(1, 2));
  EXPECT_EQ(Description(1), DescriptionContent(1, 1));
  EXPECT_EQ(Description(2), DescriptionContent(1, 2));
}

// Leaving at the selection prompt changes nothing at all: the new list is
// made only once the step begins, so no empty files01.$$$ is left behind
// (which the audit would report as a list being rewritten).
TEST_F(DeleteTidy, InvalidSelectionChangesNothing) {
  std::vector<FileEntry> old = {Entry("ONE.LZH", 10, 1), Marked(Entry("TWO.LZH", 10, 2)), Entry("THREE.LZH")};
  WriteList(1, old);
  PutData(1, 1);
  PutData(1, 3);
  const std::string asked = std::string(kBoardAsk) + "\n" + std::string(kSelectAsk);
  struct Case {
    const char* what;
    std::string input;
    std::string output;
  };
  const Case cases[] = {
      {"0", "1\n1\n0\n0\n", Session(asked)},
      {"beyond the list", "1\n1\n4\n0\n", Session(asked)},
      {"0 among the numbers", "1\n1\n1,0\n0\n", Session(asked)},
      {"no number", "1\n1\nx\n0\n", Session(asked)},
      {"the end of the input", "1\n1\n", Console(std::string(kBanner) + std::string(kMenuPass) + asked + "\n")},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Tree before = Snapshot(work);
    RunResult run = Run(c.input);
    EXPECT_EQ(run.exitCode, 0);
    EXPECT_EQ(run.output, c.output);
    EXPECT_EQ(Snapshot(work), before);
  }
}

TEST_F(DeleteTidy, ListsThatCannotBeTidied) {
  const std::string ask(kBoardAsk);
  // No list, an empty list and one shorter than a record.
  const std::string input = "1\n1\n0\n";
  EXPECT_EQ(Run(input).output, Session(ask + std::string(kNoSuchBoard)));
  WriteListBytes(1, {});
  EXPECT_EQ(Run(input).output, Session(ask + std::string(kNoFiles)));
  WriteListBytes(1, Bytes(80, 0x20));
  EXPECT_EQ(Run(input).output, Session(ask + std::string(kNoFiles)));
  // A read-only list cannot be opened for reading and writing.
  WriteList(1, {Entry("ONE.LZH")});
  SetReadOnly(ListPath(1), true);
  Tree before = Snapshot(work);
  EXPECT_EQ(Run(input, {}, {}, Diagnostic("files01.bbs", kReadOnlyCause)).output,
            Session(ask + std::string(kNoSuchBoard)));
  EXPECT_EQ(Snapshot(work), before);
}

TEST_F(DeleteTidy, PartialRecordAtTheEndIsDropped) {
  Bytes list = ListOf({Entry("ONE.LZH", 10, 1)});
  Bytes withTail = list;
  Append(withTail, Bytes(19, 0x55));
  WriteListBytes(1, withTail);
  PutData(1, 1);
  RunResult run = Tidy("");
  EXPECT_EQ(run.output, Session(Asked() + "F01\\ONE.LZH\n"));
  EXPECT_EQ(ReadList(1), list);
  EXPECT_EQ(ReadBytesFromFile(ListPath(1, ".bak")), withTail);
}

TEST_F(DeleteTidy, SelectionBeyondEntry999) {
  std::vector<FileEntry> old;
  for (int i = 1; i <= 1002; ++i) old.push_back(Entry("F" + std::to_string(i), 10, static_cast<unsigned>(i)));
  WriteList(1, old);
  PutData(1, 1000);
  PutData(1, 1002);
  RunResult run = Tidy("1-999,1001");
  std::string expected = Asked();
  for (int i = 1; i <= 999; ++i) {
    expected += "F01\\FILE" + std::string(i < 10 ? "000" : i < 100 ? "00" : "0") + std::to_string(i) +
                ".BIN ファイルの実体がありません。\n";
  }
  expected += "F01\\F1000\nF01\\FILE1001.BIN ファイルの実体がありません。\nF01\\F1002\n";
  EXPECT_EQ(run.output, Session(expected));
  EXPECT_EQ(ReadList(1), ListOf({old[999], old[1001]}));
  EXPECT_EQ(Data(1), DataContent(1, 1000));
  EXPECT_EQ(Data(2), DataContent(1, 1002));
}

// Entry numbers above 9999 keep all their digits in the stored files' names, so
// deleting entry 10001 never touches entry 1's FILE0001.BIN.
TEST_F(DeleteTidy, EntryNumbersAbove9999NameNoOtherEntrysFiles) {
  std::vector<FileEntry> old;
  for (int i = 1; i <= 10001; ++i) old.push_back(Entry("F" + std::to_string(i), 10, static_cast<unsigned>(i)));
  WriteList(1, old);
  PutData(1, 1);
  PutDescription(1, 1);
  RunResult run = Tidy("10001");
  std::string expected = Asked();
  for (int i = 1; i <= 10000; ++i) expected += "F01\\F" + std::to_string(i) + "\n";
  expected += "F01\\FILE10001.BIN ファイルの実体がありません。\n";
  EXPECT_EQ(run.output, Session(expected));
  old.pop_back();
  EXPECT_EQ(ReadList(1), ListOf(old));
  EXPECT_EQ(Data(1), DataContent(1, 1));
  EXPECT_EQ(Description(1), DescriptionContent(1, 1));
}

// Names on disk in another case are found; what is created or renamed takes
// the case of its source or of the list it belongs to.
TEST_F(DeleteTidy, SpellingsOnDisk) {
  std::vector<FileEntry> old = {Entry("ONE.LZH", 10, 1), Marked(Entry("TWO.LZH", 10, 2)),
                                Entry("THREE.LZH", 10, 3)};
  WriteBytesToFile(work / "FILES01.BBS", ListOf(old));
  fs::remove_all(work / "F01");
  fs::create_directories(work / "f01" / "mess");
  WriteTextToFile(work / "f01" / "file0001.bin", "one");
  WriteTextToFile(work / "f01" / "file0003.bin", "three");
  WriteTextToFile(work / "f01" / "mess" / "Mess0003.txt", "three's");

  RunResult run = Tidy("");
  EXPECT_EQ(run.output, Session(Asked() + "F01\\ONE.LZH\nF01\\THREE.LZH\n"));
  EXPECT_EQ(DirectoryNames(work), (std::vector<std::string>{"F02", "F03", "FILES01.BAK", "FILES01.BBS", "f01"}));
  EXPECT_EQ(ReadBytesFromFile(work / "FILES01.BBS"), ListOf({old[0], old[2]}));
  EXPECT_EQ(ReadBytesFromFile(work / "FILES01.BAK"), ListOf(old));
  EXPECT_EQ(DirectoryNames(work / "f01"), (std::vector<std::string>{"file0001.bin", "file0002.bin", "mess"}));
  EXPECT_EQ(ReadText(work / "f01" / "file0002.bin"), "three");
  // A mixed-case source gives the name as built.
  EXPECT_EQ(DirectoryNames(work / "f01" / "mess"), (std::vector<std::string>{"MESS0002.TXT"}));
}

TEST_F(DeleteTidy, LowerCaseListKeepsItsSpelling) {
  std::vector<FileEntry> old = {Marked(Entry("ONE.LZH", 10, 1)), Entry("TWO.LZH", 10, 2)};
  WriteList(1, old);
  PutData(1, 2);
  RunResult run = Tidy("");
  EXPECT_EQ(run.output, Session(Asked() + "F01\\TWO.LZH\n"));
  EXPECT_EQ(DirectoryNames(work), (std::vector<std::string>{"F01", "F02", "F03", "files01.bak", "files01.bbs"}));
}

TEST_F(DeleteTidy, DriveMappedBoardDirectory) {
  fs::create_directories(root / "drive" / "bbs" / "f02" / "MESS");
  WriteBoards({{"Games", 0, 0, "F01\\", "GAMES    "}, {"Mapped", 0, 0, "c:\\BBS\\F02\\", "MAPPED   "}});
  std::vector<FileEntry> old = {Entry("ONE.LZH", 10, 1), Entry("TWO.LZH", 10, 2)};
  WriteList(2, old);
  WriteTextToFile(root / "drive" / "bbs" / "f02" / "FILE0001.BIN", "one");
  WriteTextToFile(root / "drive" / "bbs" / "f02" / "FILE0002.BIN", "two");
  WriteTextToFile(root / "drive" / "bbs" / "f02" / "MESS" / "MESS0002.TXT", "two's");
  RunResult run = Run("1\nmapped\n1\n0\n", {}, {{"MIRUN_DRIVE_C", (root / "drive").string()}});
  EXPECT_EQ(run.output,
            Session(std::string(kBoardAsk) + "\n" + std::string(kSelectAsk) +
                    "\nONE.LZH … deleted.\nc:\\BBS\\F02\\TWO.LZH\n"));
  EXPECT_EQ(ReadList(2), ListOf({old[1]}));
  EXPECT_EQ(DirectoryNames(root / "drive" / "bbs" / "f02"), (std::vector<std::string>{"FILE0001.BIN", "MESS"}));
  EXPECT_EQ(ReadText(root / "drive" / "bbs" / "f02" / "FILE0001.BIN"), "two");
  EXPECT_EQ(ReadText(root / "drive" / "bbs" / "f02" / "MESS" / "MESS0001.TXT"), "two's");
}

// A read-only stored file is present for the renumbering and is renamed, as DOS
// renames read-only files.
TEST_F(DeleteTidy, ReadOnlyStoredFileIsRenumbered) {
  std::vector<FileEntry> old = {Marked(Entry("ONE.LZH", 10, 1)), Entry("TWO.LZH", 10, 2)};
  WriteList(1, old);
  PutData(1, 2);
  PutDescription(1, 2);
  SetReadOnly(DataPath(1, 2), true);
  SetReadOnly(DescriptionPath(1, 2), true);
  RunResult run = Tidy("");
  EXPECT_EQ(run.output, Session(Asked() + "F01\\TWO.LZH\n"));
  EXPECT_EQ(Data(1), DataContent(1, 2));
  EXPECT_EQ(Description(1), DescriptionContent(1, 2));
  EXPECT_FALSE(fs::exists(DataPath(1, 2)));
  EXPECT_EQ(fs::status(DataPath(1, 1)).permissions() & fs::perms::owner_write, fs::perms::none);
}

// Before anything changes, every removal and rename is held against the disk:
// one that would fail ends the run through the I/O error report that the walk
// would have given, with every stored file and list as it was.
TEST_F(DeleteTidy, FileInTheWayEndsBeforeAnythingChanges) {
  struct Case {
    const char* name;
    const char* selection;
    const char* report;
    void (*arrange)(DeleteTidy&);
    // Standard error: a file taken for missing, then the refused rename.
    std::vector<std::pair<const char*, std::string_view>> diagnostics;
  };
  constexpr std::string_view kInTheWay =
      "a file of the name it is to be renamed to is in the way (a rename never replaces one)";
  const Case cases[] = {
      // Entry 3 is removed first by the walk; entry 4's data file would then be
      // renamed onto FILE0002.BIN, which entry 2 (deleted) left behind.
      {"orphan", "3", "Runtime error 005 at rename F01\\FILE0004.BIN.",
       [](DeleteTidy& t) { t.PutData(1, 2); }, {{"F01/FILE0004.BIN", kInTheWay}}},
      // A selected entry whose data file is read-only is reported missing and
      // keeps that file, which blocks the next entry's rename.
      {"read-only selected", "1", "Runtime error 005 at rename F01\\FILE0003.BIN.",
       [](DeleteTidy& t) { SetReadOnly(t.DataPath(1, 1), true); },
       {{"F01/FILE0001.BIN", kReadOnlyCause}, {"F01/FILE0003.BIN", kInTheWay}}},
      // The old backup cannot be removed, so the list could not take its name.
      {"read-only backup", "3", "Runtime error 005 at rename files01.bbs.",
       [](DeleteTidy& t) {
         WriteTextToFile(t.ListPath(1, ".bak"), "old");
         SetReadOnly(t.ListPath(1, ".bak"), true);
       },
       {{"files01.bak", kReadOnlyCause}, {"files01.bbs", kInTheWay}}},
      {"backup directory", "", "Runtime error 005 at rename files01.bbs.",
       [](DeleteTidy& t) { fs::create_directories(t.ListPath(1, ".bak")); },
       {{"files01.bak", "Is a directory"}, {"files01.bbs", kInTheWay}}},
      // Entry 4 has no data file: moved onto number 2 it would take the file
      // that entry 2 (deleted) left behind for its own.
      {"orphan at the number of an entry without data", "3", "Runtime error 005 at rename F01\\FILE0002.BIN.",
       [](DeleteTidy& t) {
         t.PutData(1, 2);
         fs::remove(t.DataPath(1, 4));
       },
       {{"F01/FILE0002.BIN",
         "a data file of no live entry, where the entry of F01\\FILE0004.BIN (which has no data file) is to "
         "move: it would take it for its own (move or remove it first)"}}},
      // A rename's target must be free in any spelling.
      {"other spelling", "3", "Runtime error 005 at rename F01\\FILE0004.BIN.",
       [](DeleteTidy& t) { WriteTextToFile(t.work / "F01" / "file0002.bin", "x"); },
       {{"F01/FILE0004.BIN", kInTheWay}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    fs::remove_all(work);
    SetUp();
    // 1 kept, 2 deleted already, 3 selected, 4 kept and renumbered to 2.
    std::vector<FileEntry> old = {Entry("ONE.LZH", 10, 1), Marked(Entry("TWO.LZH", 10, 2)),
                                  Entry("THREE.LZH", 10, 3), Entry("FOUR.LZH", 10, 4)};
    WriteList(1, old);
    for (long n : {1, 3, 4}) PutData(1, n);
    PutDescription(1, 3);
    PutDescription(1, 4);
    c.arrange(*this);
    Tree before = Snapshot(work);
    std::string errors;
    for (const auto& [path, cause] : c.diagnostics) errors += Diagnostic(path, cause);
    RunResult run = Tidy(c.selection, 1, errors);
    EXPECT_EQ(run.exitCode, 5);
    EXPECT_EQ(run.output, Console(std::string(kBanner) + std::string(kMenuPass) + Asked() + c.report + "\n"));
    // Not even the new list is made: it is the plan's first change.
    EXPECT_EQ(Snapshot(work), before);
  }
}


// A stored file the walk must rename or remove that is immutable or
// append-only (which refuses both, root included) ends the run before
// anything changes, with the I/O error report naming it.
TEST_F(DeleteTidy, ImmutableOrAppendOnlyStoredFileEndsBeforeAnythingChanges) {
  struct Case {
    const char* name;
    const char* file;  // below the board directory
    const char* report;
  };
  const Case cases[] = {
      {"the data file a kept entry renumbers", "FILE0004.BIN", "Runtime error 005 at rename F01\\FILE0004.BIN."},
      {"the description a kept entry renumbers", "MESS/MESS0004.TXT",
       "Runtime error 005 at rename F01\\MESS\\MESS0004.TXT."},
      // The existence test of a file to remove opens it, which the attribute refuses.
      {"the data file of the selected entry", "FILE0003.BIN", "Runtime error 005 at open F01\\FILE0003.BIN."},
      {"the description of the selected entry", "MESS/MESS0003.TXT",
       "Runtime error 005 at open F01\\MESS\\MESS0003.TXT."},
  };
  for (const Case& c : cases) {
    for (int flag : {FS_IMMUTABLE_FL, FS_APPEND_FL}) {
      SCOPED_TRACE(std::string(c.name) + (flag == FS_IMMUTABLE_FL ? ", immutable" : ", append-only"));
      fs::remove_all(work);
      SetUp();
      // 1 kept, 2 deleted already, 3 selected, 4 kept and renumbered to 2.
      WriteList(1, {Entry("ONE.LZH", 10, 1), Marked(Entry("TWO.LZH", 10, 2)), Entry("THREE.LZH", 10, 3),
                    Entry("FOUR.LZH", 10, 4)});
      for (long n : {1, 3, 4}) PutData(1, n);
      PutDescription(1, 3);
      PutDescription(1, 4);
      HeldInodeFlags held(BoardPath(1) / c.file, flag);
      if (!held.Set()) GTEST_SKIP() << "inode flags cannot be set here (needs root and a file system that keeps them)";
      Tree before = Snapshot(work);
      RunResult run = Tidy("3", 1,
                           Diagnostic(BoardPath(1) / c.file,
                                      "immutable or append-only (chattr +i or +a): it may not be renamed, removed "
                                      "or opened for writing, by root either"));
      EXPECT_EQ(run.exitCode, 5);
      EXPECT_TRUE(run.output.ends_with(std::string(c.report) + "\r\n")) << run.output;
      EXPECT_EQ(Snapshot(work), before);
    }
  }
}

}  // namespace
