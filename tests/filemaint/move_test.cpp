// Menu item 2 end to end: the move itself, its refusals, copies that do not
// complete (missing source, missing MESS directory, full disk), spellings and
// attributes.
#include <gtest/gtest.h>
#include <sys/xattr.h>
#include <unistd.h>

#include "tests/filemaint/fm_fixture.h"

namespace {

using namespace fm_test;

class Move : public MaintHost {
 public:
  // Board 1: three entries, entry 2 with both stored files. Board 3: four.
  void Arrange() {
    source = {Entry("ONE.LZH", 10, 1), Entry("TWO.LZH", 10, 2), Entry("THREE.LZH", 10, 3)};
    WriteList(1, source);
    PutData(1, 2);
    PutDescription(1, 2);
    destination = {Entry("D1", 1, 11), Entry("D2", 1, 12), Entry("D3", 1, 13), Entry("D4", 1, 14)};
    WriteList(3, destination);
  }
  RunResult MoveRun(std::string_view answers, const std::map<std::string, std::optional<std::string>>& env = {},
                    std::string_view errors = "") {
    return Run("2\n" + std::string(answers) + "0\n", {}, env, errors);
  }
  // The console from the source prompt to the destination prompt, for a run
  // whose answers are read without a listing.
  static std::string UpToDestination() {
    return std::string(kFromPrefix) + std::string(kBoardAsk) + "\n" + std::string(kMoveAsk) + "\n" +
           std::string(kToPrefix) + std::string(kBoardAsk);
  }

  // What Arrange wrote, kept so that expected lists can be built from it. Indexes are file numbers
  // minus one: source[1] is entry 2.
  std::vector<FileEntry> source;
  std::vector<FileEntry> destination;
};

TEST_F(Move, MovesTheEntryWithItsStoredFiles) {
  Arrange();
  RunResult run = MoveRun("1\n2\n3\n");
  EXPECT_EQ(run.exitCode, 0);
  EXPECT_EQ(run.output, Session(UpToDestination()));
  // The moved record stays in its place and only gets the deleted mark. Entry 3 therefore keeps
  // its number, on which the names of stored files depend.
  EXPECT_EQ(ReadList(1), ListOf({source[0], Marked(source[1]), source[2]}));
  std::vector<FileEntry> moved = destination;
  // The destination receives the record without the mark.
  moved.push_back(source[1]);
  EXPECT_EQ(ReadList(3), ListOf(moved));
  EXPECT_EQ(ReadText(DataPath(3, 5)), DataContent(1, 2));
  EXPECT_EQ(ReadText(DescriptionPath(3, 5)), DescriptionContent(1, 2));
  EXPECT_EQ(DirectoryNames(work / "F01"), (std::vector<std::string>{"MESS"}));
  EXPECT_TRUE(DirectoryNames(work / "F01" / "MESS").empty());
}

TEST_F(Move, ToABoardWithoutListAndWithoutDescription) {
  Arrange();
  // A missing description does not stop the move, unlike a missing data file, and no empty one is
  // created at the destination.
  fs::remove(DescriptionPath(1, 2));
  RunResult run = MoveRun("1\n2\n2\n");
  EXPECT_EQ(run.output, Session(UpToDestination()));
  EXPECT_EQ(ReadList(2), ListOf({source[1]}));
  EXPECT_EQ(ReadText(DataPath(2, 1)), DataContent(1, 2));
  EXPECT_TRUE(DirectoryNames(work / "F02" / "MESS").empty());
  EXPECT_EQ(ReadList(1), ListOf({source[0], Marked(source[1]), source[2]}));
}

TEST_F(Move, PrefixesAreWrittenOnceAndTheListingDoesNotMoveTheRecord) {
  Arrange();
  // In order: list the boards, 9 is above the maximum of 3, take board 1, list its files, take
  // entry 2, list the boards again, take board 3.
  RunResult run = MoveRun("?\n9\n1\n?\n2\n?\n3\n");
  const std::string ask(kBoardAsk);
  const std::string boards = "\n0001: GAMES    Games\n0002: TOOLSTools\n0003: DOCS     Docs\n\n";
  EXPECT_EQ(run.output,
            Session(std::string(kFromPrefix) + ask + boards + ask + "Number too large:    3 maximum.\n" + ask +
                    "\n" + std::string(kMoveAsk) +
                    "\n  1:ONE.LZH        2K USER \n  2:TWO.LZH        2K USER \n  3:THREE.LZH      2K USER \n\n" +
                    std::string(kMoveAsk) + "\n" + std::string(kToPrefix) + ask + boards + ask));
  // The listing has read through all three records by the time 2 is answered, yet the mark must
  // land on record 2.
  EXPECT_EQ(ReadList(1), ListOf({source[0], Marked(source[1]), source[2]}));
  EXPECT_EQ(ReadText(DataPath(3, 5)), DataContent(1, 2));
}

TEST_F(Move, RefusalsChangeNothing) {
  Arrange();
  WriteList(2, {Entry("X")});
  SetReadOnly(ListPath(2), true);
  WriteListBytes(3, Bytes(50, 0));  // no whole record
  std::vector<FileEntry> withDeleted = source;
  withDeleted[2] = Marked(withDeleted[2]);
  WriteList(1, withDeleted);
  const std::string ask(kBoardAsk);
  const std::string from = std::string(kFromPrefix) + ask;
  const std::string entry = from + "\n" + std::string(kMoveAsk);
  struct Case {
    const char* answers;
    std::string body;
    std::string errors = {};
  };
  const Case cases[] = {
      {"0\n", from},
      {"\n", from},
      {"2\n", from + "\n" + std::string(kNoSuchBoard), Diagnostic("files02.bbs", kReadOnlyCause)},  // read-only list
      {"3\n", from + "\n" + std::string(kNoFiles)},
      // File numbers that name no record return quietly; the whole value counts.
      {"1\n0\n", entry},
      {"1\n\n", entry},
      {"1\n-1\n", entry},
      {"1\n4\n", entry},
      {"1\n65537\n", entry},
      {"1\nx\n", entry},
      {"1\n3\n", entry + std::string(kAlreadyDeleted)},
      // The destination must be another board.
      {"1\n2\n0\n", UpToDestination() + std::string(kInvalidBoard)},
      {"1\n2\n\n", UpToDestination() + std::string(kInvalidBoard)},
      {"1\n2\n1\n", UpToDestination() + std::string(kInvalidBoard)},
      {"1\n2\ngames\n", UpToDestination() + std::string(kInvalidBoard)},
  };
  Tree before = Snapshot(work);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.answers);
    RunResult run = MoveRun(c.answers, {}, c.errors);
    EXPECT_EQ(run.exitCode, 0);
    EXPECT_EQ(run.output, Session(c.body));
    EXPECT_EQ(Snapshot(work), before);
  }
}

TEST_F(Move, DestinationDataFilePresent) {
  Arrange();
  WriteTextToFile(DataPath(3, 5), "already there");
  Tree before = Snapshot(work);
  RunResult run = MoveRun("1\n2\n3\n");
  EXPECT_EQ(run.output, Session(UpToDestination() + "F03\\FILE0005.BIN" + std::string(kExists)));
  EXPECT_EQ(Snapshot(work), before);
}

// A read-only file, or a directory, under the destination's new number is no
// place for the copy: the move stops before it changes anything, and the file
// is never taken for a finished copy.
TEST_F(Move, ReadOnlyFileOrDirectoryUnderTheNewNumber) {
  for (bool directory : {false, true}) {
    SCOPED_TRACE(directory ? "directory" : "read-only file");
    Arrange();
    fs::remove_all(DataPath(3, 5));
    if (directory) {
      fs::create_directories(DataPath(3, 5));
    } else {
      WriteTextToFile(DataPath(3, 5), "somebody else's");
      SetReadOnly(DataPath(3, 5), true);
    }
    Tree before = Snapshot(work);
    RunResult run =
        MoveRun("1\n2\n3\n", {}, Diagnostic("F03/FILE0005.BIN", directory ? "Is a directory" : kReadOnlyCause));
    EXPECT_EQ(run.exitCode, 0);
    EXPECT_EQ(run.output, Session(UpToDestination() + std::string(kCopyFailed)));
    EXPECT_EQ(Snapshot(work), before);
  }
}

TEST_F(Move, DestinationListCreatedEvenWhenTheMoveStops) {
  Arrange();
  WriteTextToFile(DataPath(2, 1), "already there");
  RunResult run = MoveRun("1\n2\n2\n");
  EXPECT_EQ(run.output, Session(UpToDestination() + "F02\\FILE0001.BIN" + std::string(kExists)));
  // The list of board 2 is created before the data file's name is checked, and it stays behind
  // with no record in it.
  EXPECT_EQ(ReadList(2), Bytes{});
  EXPECT_EQ(ReadList(1), ListOf(source));
}

// A copy that does not complete leaves no destination file, and the move then
// removes nothing, appends nothing and marks nothing.
TEST_F(Move, SourceDataFileMissingOrReadOnly) {
  Arrange();
  fs::remove(DataPath(1, 2));
  Tree before = Snapshot(work);
  for (int attempt = 0; attempt < 2; ++attempt) {
    RunResult run = MoveRun("1\n2\n3\n");
    EXPECT_EQ(run.output, Session(UpToDestination() + std::string(kCopyFailed)));
    EXPECT_EQ(Snapshot(work), before);
  }
  PutData(1, 2);
  SetReadOnly(DataPath(1, 2), true);
  before = Snapshot(work);
  RunResult run = MoveRun("1\n2\n3\n", {}, Diagnostic("F01/FILE0002.BIN", kReadOnlyCause));
  EXPECT_EQ(run.output, Session(UpToDestination() + std::string(kCopyFailed)));
  EXPECT_EQ(Snapshot(work), before);
}

TEST_F(Move, MissingMessDirectoryInTheDestination) {
  Arrange();
  // The data file could still be copied here, only its description has nowhere to go. The
  // unchanged tree thus also rules out a data copy left in F03.
  fs::remove_all(work / "F03" / "MESS");
  Tree before = Snapshot(work);
  RunResult run = MoveRun("1\n2\n3\n");
  EXPECT_EQ(run.exitCode, 0);
  EXPECT_EQ(run.output, Session(UpToDestination() + std::string(kCopyFailed)));
  EXPECT_EQ(Snapshot(work), before);
}

TEST_F(Move, MissingDestinationDirectory) {
  Arrange();
  // The list of board 3 lies beside F03, not in it, so it still opens and the move gets as far as
  // the copy. The directory is not created on the way.
  fs::remove_all(work / "F03");
  Tree before = Snapshot(work);
  RunResult run = MoveRun("1\n2\n3\n");
  EXPECT_EQ(run.output, Session(UpToDestination() + std::string(kCopyFailed)));
  EXPECT_EQ(Snapshot(work), before);
}

TEST_F(Move, ReadOnlyDestinationListEndsThroughTheErrorReport) {
  Arrange();
  SetReadOnly(ListPath(3), true);
  Tree before = Snapshot(work);
  // Taken for missing, then not to be created over: one line says why.
  RunResult run = MoveRun("1\n2\n3\n", {}, Diagnostic("files03.bbs", kReadOnlyCause));
  EXPECT_EQ(run.exitCode, 5);
  EXPECT_EQ(run.output, Console(std::string(kBanner) + std::string(kMenuPass) + UpToDestination() +
                                "Runtime error 005 at create files03.bbs.\n"));
  EXPECT_EQ(Snapshot(work), before);
}

TEST_F(Move, FullDiskDuringACopy) {
  if (::geteuid() != 0) GTEST_SKIP() << "mounting a small disk needs root";
  Arrange();
  fs::remove_all(work / "F03");
  fs::create_directories(work / "F03");
  if (!MountSmallDisk(work / "F03", "64k")) GTEST_SKIP() << "tmpfs cannot be mounted here";
  // Declared only after the mount succeeded. Its destructor runs on every way out of the test
  // body, before the fixture is torn down, so the disk is detached by then.
  struct Unmounter {
    fs::path dir;
    ~Unmounter() { Unmount(dir); }
  } unmounter{work / "F03"};
  // Has to follow the mount, which hides whatever F03 held before.
  fs::create_directories(work / "F03" / "MESS");

  // The data file does not fit.
  WriteBytesToFile(DataPath(1, 2), Bytes(200 * 1024, 0x5A));
  Tree before = Snapshot(work);
  RunResult run = MoveRun("1\n2\n3\n");
  EXPECT_EQ(run.output, Session(UpToDestination() + std::string(kCopyFailed)));
  EXPECT_EQ(Snapshot(work), before);

  // The data file fits, its description does not: the data file's copy goes.
  WriteBytesToFile(DataPath(1, 2), Bytes(8 * 1024, 0x5A));
  // 8 KB fits on the 64 KB disk and 200 KB does not, so this time the copy fails at the second
  // file.
  WriteBytesToFile(DescriptionPath(1, 2), Bytes(200 * 1024, 0x4D));
  before = Snapshot(work);
  run = MoveRun("1\n2\n3\n");
  EXPECT_EQ(run.output, Session(UpToDestination() + std::string(kCopyFailed)));
  EXPECT_EQ(Snapshot(work), before);
}

TEST_F(Move, CopiesTakeTheSpellingOfTheirSource) {
  Arrange();
  fs::remove(DataPath(1, 2));
  fs::remove(DescriptionPath(1, 2));
  WriteTextToFile(work / "F01" / "file0002.bin", "lower data");
  WriteTextToFile(work / "F01" / "MESS" / "mess0002.txt", "lower description");
  // Directory and list of the destination differ in case from the usual names; the move has to
  // find them as they are.
  fs::rename(work / "F03" / "MESS", work / "F03" / "mess");
  fs::rename(ListPath(3), work / "FILES03.BBS");
  RunResult run = MoveRun("1\n2\n3\n");
  EXPECT_EQ(run.output, Session(UpToDestination()));
  std::vector<FileEntry> moved = destination;
  moved.push_back(source[1]);
  EXPECT_EQ(ReadBytesFromFile(work / "FILES03.BBS"), ListOf(moved));
  // A second list under the usual spelling would mean that the existing one had not been found.
  EXPECT_FALSE(fs::exists(ListPath(3)));
  // Only the number changes, file0002.bin to file0005.bin: the letters follow the source file,
  // while the directory keeps its own spelling.
  EXPECT_EQ(DirectoryNames(work / "F03"), (std::vector<std::string>{"file0005.bin", "mess"}));
  EXPECT_EQ(DirectoryNames(work / "F03" / "mess"), (std::vector<std::string>{"mess0005.txt"}));
  EXPECT_EQ(ReadText(work / "F03" / "file0005.bin"), "lower data");
  EXPECT_EQ(DirectoryNames(work / "F01"), (std::vector<std::string>{"MESS"}));
}

TEST_F(Move, CopyKeepsTheDosAttributes) {
  Arrange();
  const char hidden[] = "0x22";  // with its NUL byte
  if (::setxattr(DataPath(1, 2).c_str(), "user.DOSATTRIB", hidden, sizeof hidden, 0) != 0) {
    GTEST_SKIP() << "no extended attributes here";
  }
  RunResult run = MoveRun("1\n2\n3\n");
  EXPECT_EQ(run.output, Session(UpToDestination()));
  char value[16] = {};
  ssize_t size = ::getxattr(DataPath(3, 5).c_str(), "user.DOSATTRIB", value, sizeof value);
  // The size is 5, four characters and the NUL. A missing attribute gives -1, and the assertion
  // stops the test before that is turned into a string length.
  ASSERT_EQ(size, static_cast<ssize_t>(sizeof hidden));
  EXPECT_EQ(std::string(value, static_cast<std::size_t>(size)), std::string(hidden, sizeof hidden));
}

}  // namespace
