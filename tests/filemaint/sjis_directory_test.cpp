// Board directories named in Shift-JIS whose second bytes include 5Ch, the
// backslash (ソ is 83 5C, 表 is 95 5C): the byte belongs to its character, as
// on DOS, for the tidy's renames, the move's copies, the review's lookups and
// the archive's bak directory.
#include <gtest/gtest.h>

#include "tests/filemaint/fm_fixture.h"

namespace {

using namespace fm_test;

// Two boards whose directory names hold 5Ch at different places. Each test writes list records and
// stored files below the Linux directories, runs the tool on the DOS paths, then checks what lies
// on disk.
class SjisDirectory : public MaintHost {
 public:
  void SetUp() override {
    MaintHost::SetUp();
    WriteBoards({{"Soft", 0, 0, ToSjis("C:\\BBS\\ソフト\\"), "SOFT     "},
                 {"Table", 0, 0, ToSjis("C:\\BBS\\表\\"), "TABLE    "}});
    fs::create_directories(soft / "MESS");
    fs::create_directories(table / "MESS");
  }
  RunResult RunMapped(std::string_view input) const {
    return Run(input, {}, {{"MIRUN_DRIVE_C", (root / "drive").string()}});
  }
  static std::string Text(const fs::path& path) {
    Bytes bytes = ReadBytesFromFile(path);
    return std::string(bytes.begin(), bytes.end());
  }

  // Built when the fixture is constructed, before SetUp runs, so `root` must already have its
  // value by then.
  fs::path soft = root / "drive" / "BBS" / ToSjis("ソフト");
  // 表 ends in 5Ch, so the board's path holds 95 5C 5C: only the last byte is the separator. In ソフト
  // the 5Ch lies inside the name.
  fs::path table = root / "drive" / "BBS" / ToSjis("表");
};

TEST_F(SjisDirectory, TidyRenumbersTheStoredFiles) {
  // The marked first record is dropped, so TWO.LZH moves from record 2 to 1 and its files from
  // 0002 to 0001.
  std::vector<FileEntry> old = {Marked(Entry("ONE.LZH", 10, 1)), Entry("TWO.LZH", 10, 2)};
  WriteList(1, old);
  WriteTextToFile(soft / "FILE0002.BIN", "two");
  WriteTextToFile(soft / "MESS" / "MESS0002.TXT", "two's");

  RunResult run = RunMapped("1\n1\n\n0\n");

  EXPECT_EQ(run.output, Session(std::string(kBoardAsk) + "\n" + std::string(kSelectAsk) +
                                "\nC:\\BBS\\ソフト\\TWO.LZH\n"));
  EXPECT_EQ(ReadList(1), ListOf({old[1]}));
  EXPECT_EQ(Text(soft / "FILE0001.BIN"), "two");
  EXPECT_EQ(Text(soft / "MESS" / "MESS0001.TXT"), "two's");
  // Splitting 83 5C would leave a further name here.
  EXPECT_EQ(DirectoryNames(root / "drive" / "BBS"), (std::vector<std::string>{ToSjis("ソフト"), ToSjis("表")}));
}

TEST_F(SjisDirectory, MoveCopiesBetweenTheBoards) {
  std::vector<FileEntry> source = {Entry("ONE.LZH", 3, 1)};
  WriteList(1, source);
  WriteTextToFile(soft / "FILE0001.BIN", "one");
  WriteTextToFile(soft / "MESS" / "MESS0001.TXT", "one's");

  RunResult run = RunMapped("2\n1\n1\n2\n0\n");

  EXPECT_EQ(run.exitCode, 0);
  EXPECT_EQ(ReadList(2), ListOf(source));
  // The moved record stays in the source list, only marked; its stored files are gone.
  EXPECT_EQ(ReadList(1), ListOf({Marked(source[0])}));
  EXPECT_EQ(Text(table / "FILE0001.BIN"), "one");
  EXPECT_EQ(Text(table / "MESS" / "MESS0001.TXT"), "one's");
  EXPECT_EQ(DirectoryNames(soft), (std::vector<std::string>{"MESS"}));
  EXPECT_TRUE(DirectoryNames(soft / "MESS").empty());
}

TEST_F(SjisDirectory, ReviewFindsTheFilesAndArchivesBelowTheBoard) {
  // The recorded size 99 differs from the 3 bytes stored, which makes the review stop and ask; the
  // answer 4 archives.
  WriteList(1, {Entry("ONE.LZH", 99, 1)});
  WriteTextToFile(soft / "FILE0001.BIN", "one");
  WriteTextToFile(soft / "MESS" / "MESS0001.TXT", "one's");

  RunResult run = RunMapped("3\n1\n4\n0\n");

  std::string review = std::string(kBoardAsk) + "\n0001 ONE.LZH      C:\\BBS\\ソフト\\FILE0001.BIN"
                       " ファイルサイズ不整合。\n\n*** 1:削除  2:放置  3:分析  4:保管>"
                       "ディレクトリ C:\\BBS\\ソフト\\bak を作成しました\n\nWait...\n";
  EXPECT_EQ(run.output, Session(review));
  // Both the file and its message text go to the one bak directory, told apart by their base
  // names.
  EXPECT_EQ(DirectoryNames(soft / "bak"), (std::vector<std::string>{"FILE0001.$$$", "MESS0001.$$$"}));
  EXPECT_EQ(Text(soft / "bak" / "FILE0001.$$$"), "one");
  // Nothing was made beside the board under a lone lead byte.
  EXPECT_EQ(DirectoryNames(root / "drive" / "BBS"), (std::vector<std::string>{ToSjis("ソフト"), ToSjis("表")}));
}

}  // namespace
