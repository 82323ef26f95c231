// filemaint --check run end to end: every kind of finding on a host tree with
// a clean board beside them, the exact console with and without --quiet, the
// exit statuses, the tree unchanged byte for byte with its time stamps, and
// boards that another program holds.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <linux/fs.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <ostream>
#include <string>
#include <vector>

#include "tests/check/check_fixture.h"

namespace check_test {
namespace {

namespace fs = std::filesystem;

const std::int32_t kDataSize = 8;  // DataContent(b, n) for n < 10: "data b/n"

// Board 1: each kind of entry and what lies beyond its list. Board 2: what
// steps cut short leave beside a read-only list with a torn tail. Board 3:
// its directory is missing. Board 4: clean. Board 5: no list, and the plan of
// a move from it to board 2.
void BuildEveryKind(const CheckHost& host) {
  FileEntry deleted = Entry("!", 5, 50);
  host.WriteList(1, {
                        Entry("GOOD.LZH", kDataSize, 1),   // 1 in order, with its description
                        Entry("GONE.LZH", kDataSize, 2),   // 2 no data file
                        Entry("RO.LZH", kDataSize, 3),     // 3 read-only data file
                        Entry("SIZE.LZH", 100, 4),         // 4 another size
                        deleted,                           // 5 deleted, its data file left
                        Entry("!OLD.LZH", kDataSize, 6),   // 6 deleted, its description left
                        deleted,                           // 7 deleted, both left
                        deleted,                           // 8 deleted, nothing left
                        Entry("DIR.LZH", kDataSize, 9),    // 9 a directory of the data file's name
                        Entry("CASE.LZH", 9, 10),          // 10 in order, spelled in lower case
                    });
  for (long n : {1, 3, 4, 5, 7}) host.PutData(1, n);
  for (long n : {1, 6, 7}) host.PutDescription(1, n);
  SetReadOnly(host.DataPath(1, 3), true);
  fs::create_directory(host.DataPath(1, 9));
  WriteTextToFile(host.BoardPath(1) / "file0010.bin", DataContent(1, 10));
  // Beyond the list: 12 and 13 (read-only, so the review never offers it) and
  // the descriptions of 13 and 14; 1000 lies past the numbers searched.
  host.PutData(1, 12);
  host.PutData(1, 13);
  SetReadOnly(host.DataPath(1, 13), true);
  host.PutDescription(1, 13);
  host.PutDescription(1, 14);
  host.PutData(1, 1000);
  WriteTextToFile(host.BoardPath(1) / "README.TXT", "not a stored file");

  Bytes list = ListOf({Entry("A.LZH", 50, 21), Entry("B.LZH", kDataSize, 22)});
  Append(list, Bytes(19, 0xEE));
  host.WriteListBytes(2, list);
  host.PutData(2, 1);
  host.PutData(2, 2);
  SetReadOnly(host.ListPath(2), true);
  WriteBytesToFile(host.ListPath(2, ".$$$"), ListOf({Entry("A.LZH", 50, 21)}));
  Bytes torn = PlanBytes("tidy", {2});
  torn.resize(torn.size() / 2);
  WriteBytesToFile(host.ListPath(2, ".pln"), torn);
  WriteBytesToFile(host.ListPath(5, ".pln"), PlanBytes("move", {5, 2}));
  WriteTextToFile(host.BoardPath(2) / "FILE0003.$CP", "half a copy");
  WriteTextToFile(host.BoardPath(2) / "MESS" / "MESS0003.$CP", "half a copy");

  host.WriteList(3, {Entry("X.LZH", kDataSize, 31)});
  fs::remove_all(host.BoardPath(3));

  host.WriteList(4, {Entry("DOC.TXT", kDataSize, 41), deleted, Entry("FAQ.TXT", kDataSize, 43)});
  host.PutData(4, 1);
  host.PutDescription(4, 1);
  host.PutData(4, 3);
}

std::string EveryKindFindings(int board) {
  switch (board) {
    case 1:
      return Line(1, 2, "F01\\FILE0002.BIN", kMissing) + Line(1, 3, "F01\\FILE0003.BIN", kCannotOpen) +
             Line(1, 4, "F01\\FILE0004.BIN", SizeDiffers(100, kDataSize)) +
             Line(1, 5, "F01\\FILE0005.BIN", kDeletedData) +
             Line(1, 6, "F01\\MESS\\MESS0006.TXT", kDeletedDescription) +
             Line(1, 7, "F01\\FILE0007.BIN", kDeletedData) +
             Line(1, 7, "F01\\MESS\\MESS0007.TXT", kDeletedDescription) +
             Line(1, 9, "F01\\FILE0009.BIN", kCannotOpen) + Line(1, 0, "F01\\FILE0012.BIN", kBeyond) +
             Line(1, 0, "F01\\FILE0013.BIN", kBeyondCannotOpen) +
             Line(1, 0, "F01\\MESS\\MESS0013.TXT", kDescriptionBeyond) +
             Line(1, 0, "F01\\MESS\\MESS0014.TXT", kDescriptionBeyond);
    case 2:
      return Line(2, 0, "files02.bbs", kListCannotOpen) + Line(2, 0, "files02.bbs", TornList(19)) +
             Line(2, 0, "files02.$$$", kCompanion) + Line(2, 0, "files02.pln", kTornPlan) +
             Line(2, 0, "files05.pln", kPlan) + Line(2, 0, "F02\\FILE0003.$CP", kCopy) +
             Line(2, 0, "F02\\MESS\\MESS0003.$CP", kCopy) +
             Line(2, 1, "F02\\FILE0001.BIN", SizeDiffers(50, kDataSize));
    case 3:
      return Line(3, 0, "F03\\", kNoDirectory) + Line(3, 1, "F03\\FILE0001.BIN", kMissing);
    case 5:
      return Line(5, 0, "files05.pln", kPlan);
    default:
      return {};
  }
}

TEST_F(CheckHost, NamesEveryKindOfFindingAndChangesNothing) {
  BuildEveryKind(*this);
  HeldTree held(root.path());

  RunResult run = Check({}, {}, ProblemsFound(23));
  std::string expected = EveryKindFindings(1) + BoardSummary(1, 10, 12) + EveryKindFindings(2) +
                         BoardSummary(2, 2, 8) + EveryKindFindings(3) + BoardSummary(3, 1, 2) +
                         BoardSummary(4, 3, 0) + EveryKindFindings(5) + BoardSummary(5, 0, 1) +
                         RunSummary(5, 23, 0);
  EXPECT_EQ(run.output, Console(expected));
  EXPECT_EQ(run.exitCode, 1);
  EXPECT_EQ(run.inputRead, 0);

  RunResult quiet = Check({"--quiet"}, {}, ProblemsFound(23));
  EXPECT_EQ(quiet.output, Console(EveryKindFindings(1) + EveryKindFindings(2) + EveryKindFindings(3) +
                                  EveryKindFindings(5)));
  EXPECT_EQ(quiet.exitCode, 1);
  EXPECT_EQ(quiet.inputRead, 0);

  held.ExpectUnchanged();
}

// The review, on the same board, stops at exactly the live entries and the
// data file beyond the list that the audit names; the read-only FILE0013.BIN,
// which its existence test cannot open, is not offered.
TEST_F(CheckHost, TheReviewStopsWhereTheAuditFindsALiveEntryOrAFileBeyond) {
  BuildEveryKind(*this);
  // Standard error says why each file that is there is taken for missing.
  RunResult run = Run("3\n1\n2\n2\n2\n2\n2\n0\n", {}, {},
                      Diagnostic("F01/FILE0003.BIN", kReadOnlyCause) + Diagnostic("F01/FILE0009.BIN", "Is a directory") +
                          Diagnostic("F01/FILE0013.BIN", kReadOnlyCause));
  auto entry = [](long n, std::string_view name) {
    return Number4(n) + " " + std::string(name) + std::string(13 - name.size(), ' ') + "F01\\" +
           StoredDataName(n);
  };
  const std::string askMissing = "\n*** 1:削除  2:放置 >";
  const std::string askFour = "\n*** 1:削除  2:放置  3:分析  4:保管>";
  std::string review = std::string(kBoardAsk) + "\n" + entry(1, "GOOD.LZH") + "\n" + entry(2, "GONE.LZH") +
                       std::string(kNoDataFile) + askMissing + entry(3, "RO.LZH") + std::string(kNoDataFile) +
                       askMissing + entry(4, "SIZE.LZH") + " ファイルサイズ不整合。\n" + askFour + "\n" +
                       entry(9, "DIR.LZH") + std::string(kNoDataFile) + askMissing + entry(10, "CASE.LZH") +
                       "\nWait...\nF01\\FILE0012.BIN 不正なファイル名です。\n" + askFour;
  EXPECT_EQ(run.output, Session(review));
  EXPECT_EQ(run.exitCode, 0);
}

struct StatusCase {
  std::string name;
  std::vector<std::string> args;  // after --check
  std::string output;             // UTF-8
  int status;
  std::string errors = {};        // standard error
};

void PrintTo(const StatusCase& c, std::ostream* os) { *os << c.name; }

class CheckStatus : public CheckHost, public ::testing::WithParamInterface<StatusCase> {};

TEST_P(CheckStatus, WritesAndEndsAsDocumented) {
  BuildEveryKind(*this);
  RunResult run = Check(GetParam().args, {}, GetParam().errors);
  EXPECT_EQ(run.output, Console(GetParam().output));
  EXPECT_EQ(run.exitCode, GetParam().status);
  EXPECT_EQ(run.inputRead, 0);
}

const std::string kOutOfRange = " はありません (ファイルボードは 1 から 5 まで)\n";
const std::string kNotANumber = "filemaint --check: ボード番号ではありません: ";
std::string NoSuchBoard(const std::string& number) {
  return "filemaint: " + number + ": no file board of that number (they are 1 to 5)\n";
}
std::string NotABoardNumber(const std::string& argument) {
  return "filemaint: " + argument + ": not a board number (usage: filemaint --check [--quiet] [board ...])\n";
}

INSTANTIATE_TEST_SUITE_P(
    Arguments, CheckStatus,
    ::testing::Values(
        StatusCase{"a clean board", {"4"}, BoardSummary(4, 3, 0) + RunSummary(1, 0, 0), 0},
        StatusCase{"a clean board, quiet", {"--quiet", "4"}, "", 0},
        StatusCase{"a board with a finding", {"5"}, EveryKindFindings(5) + BoardSummary(5, 0, 1) +
                                                        RunSummary(1, 1, 0), 1, ProblemsFound(1)},
        StatusCase{"boards in order, each once",
                   {"5", "04", "--quiet", "4"},
                   EveryKindFindings(5),
                   1, ProblemsFound(1)},
        StatusCase{"board 0", {"4", "0"}, "filemaint --check: ボード番号 0" + kOutOfRange, 2, NoSuchBoard("0")},
        StatusCase{"a board beyond the table", {"6"}, "filemaint --check: ボード番号 6" + kOutOfRange, 2,
                   NoSuchBoard("6")},
        StatusCase{"leading zeros kept in the message", {"007"}, "filemaint --check: ボード番号 007" + kOutOfRange,
                   2, NoSuchBoard("007")},
        StatusCase{"a word", {"x"}, kNotANumber + "x\n", 2, NotABoardNumber("x")},
        StatusCase{"a negative number", {"4", "-1"}, kNotANumber + "-1\n", 2, NotABoardNumber("-1")},
        StatusCase{"a switch after --check", {"/A"}, kNotANumber + "/A\n", 2, NotABoardNumber("/A")},
        StatusCase{"another encoding's bytes", {"\xE7\x95\xAA"}, kNotANumber + "???\n", 2,
                   NotABoardNumber("???")}),
    CaseName<StatusCase>);

// What the host's files are, past their bytes: the audit reads a read-only
// configuration (a read-only fboards.cfg once gave a clean audit of no
// boards), refuses a FIFO in the list's place at once, and finds a list
// spelled in another case.
struct FileKindCase {
  std::string name;
  void (*arrange)(const CheckHost& host);
  std::string output;  // UTF-8
  int status;
  std::string errors = {};
};

void PrintTo(const FileKindCase& c, std::ostream* os) { *os << c.name; }

class CheckFileKinds : public CheckHost, public ::testing::WithParamInterface<FileKindCase> {};

TEST_P(CheckFileKinds, AuditsTheBoardAsItIs) {
  BuildEveryKind(*this);
  GetParam().arrange(*this);
  RunResult run = Check({"4"}, {}, GetParam().errors);
  EXPECT_EQ(run.output, Console(GetParam().output));
  EXPECT_EQ(run.exitCode, GetParam().status);
}

INSTANTIATE_TEST_SUITE_P(
    Files, CheckFileKinds,
    ::testing::Values(
        FileKindCase{"a read-only configuration",
                     [](const CheckHost& host) {
                       for (const char* name : {"define.cfg", "channel.cfg", "boards.cfg", "fboards.cfg"}) {
                         SetReadOnly(host.host / name, true);
                       }
                     },
                     BoardSummary(4, 3, 0) + RunSummary(1, 0, 0), 0},
        FileKindCase{"a FIFO in the list's place",
                     [](const CheckHost& host) {
                       fs::remove(host.ListPath(4));
                       ASSERT_EQ(::mkfifo(host.ListPath(4).c_str(), 0644), 0);
                     },
                     Line(4, 0, "files04.bbs", kListUnreadable) + BoardSummary(4, 0, 1) + RunSummary(1, 1, 0), 1,
                     ProblemsFound(1)},
        FileKindCase{"a list spelled in upper case",
                     [](const CheckHost& host) {
                       fs::rename(host.ListPath(4), host.ListPath(4).parent_path() / "FILES04.BBS");
                     },
                     BoardSummary(4, 3, 0) + RunSummary(1, 0, 0), 0}),
    CaseName<FileKindCase>);

// An immutable or append-only data file cannot be opened for reading and
// writing, not even by root: the audit says so, as the review's open finds.
TEST_F(CheckHost, AnImmutableOrAppendOnlyDataFileCannotBeOpened) {
  BuildEveryKind(*this);
  for (int flag : {FS_IMMUTABLE_FL, FS_APPEND_FL}) {
    SCOPED_TRACE(flag == FS_IMMUTABLE_FL ? "immutable" : "append-only");
    RunResult run;
    {
      HeldInodeFlags held(DataPath(4, 1), flag);
      if (!held.Set()) GTEST_SKIP() << "inode flags cannot be set here";
      run = Check({"4"}, {}, ProblemsFound(1));
    }
    EXPECT_EQ(run.output, Console(Line(4, 1, "F04\\FILE0001.BIN", kCannotOpen) + BoardSummary(4, 3, 1) +
                                  RunSummary(1, 1, 0)));
    EXPECT_EQ(run.exitCode, 1);
  }
}

// The first argument decides: --check after anything else, or --quiet before
// it, is refused with a usage line before anything is loaded (it once ran the
// menu, which under cron ended at the end of the input with status 0).
TEST_F(CheckHost, CheckCountsOnlyAsTheFirstArgument) {
  BuildEveryKind(*this);
  const std::string usage =
      " (usage: filemaint [/A] [/B], or filemaint --check [--quiet] [board ...]; see filemaint --help)\n";
  const std::pair<std::vector<std::string>, std::string> cases[] = {
      {{"/A", "--check"}, "filemaint: --check: valid only as the first argument" + usage},
      {{"--quiet", "--check"}, "filemaint: --quiet: unknown argument" + usage},
  };
  for (const auto& [args, errors] : cases) {
    RunResult run = Run("0\n", args, {}, errors);
    EXPECT_EQ(run.output, "") << args[0];
    EXPECT_EQ(run.exitCode, 2);
    EXPECT_EQ(run.inputRead, 0);
  }
}

// Where none of the boards' lists (nor a backup, a list being rewritten or a
// plan of one) is, the audit would name every stored file of every board as
// one beyond its list: it does not run. Standard output stays empty, standard
// error says where to run it, status 2. Any one of those names lets it run.
TEST_F(CheckHost, RefusedWhereNoFileListIs) {
  const std::string noList = "no file list (files01.bbs to files05.bbs) in the current directory (run filemaint "
                             "--check in the directory that holds them, where filemaint itself runs)";
  for (int board = 1; board <= 5; ++board) PutData(board, 1);
  RunResult run = Check({}, {}, ::Diagnostic("filemaint", work, noList));
  EXPECT_EQ(run.output, "");
  EXPECT_EQ(run.exitCode, 2);

  // Board numbers named change nothing: the lists are not here.
  RunResult named = Check({"--quiet", "2"}, {}, ::Diagnostic("filemaint", work, noList));
  EXPECT_EQ(named.output, "");
  EXPECT_EQ(named.exitCode, 2);

  for (const char* extension : {".bak", ".$$$", ".pln"}) {
    SCOPED_TRACE(extension);
    WriteTextToFile(ListPath(4, extension), "");
    RunResult runs = Check({"--quiet", "3"}, {}, ProblemsFound(1));
    EXPECT_EQ(runs.output, Console(Line(3, 0, "F03\\FILE0001.BIN", kBeyond)));
    EXPECT_EQ(runs.exitCode, 1);
    fs::remove(ListPath(4, extension));
  }
}

TEST_F(CheckHost, MissingConfigurationCannotRun) {
  BuildEveryKind(*this);
  fs::remove(host / "define.cfg");
  RunResult run = Check({}, {},
                        ::Diagnostic("filemaint", host / "define.cfg",
                                     "No such file or directory (BBSMES names the directory of the configuration "
                                     "files; unset, the current one)"));
  EXPECT_EQ(run.output, Console((host / "define.cfg").string() + " がありません\n"));
  EXPECT_EQ(run.exitCode, 2);
}

TEST_F(CheckHost, WithoutFileBoardsNothingIsAuditedAndNoNumberIsABoard) {
  fs::remove(host / "fboards.cfg");
  RunResult all = Check();
  EXPECT_EQ(all.output, Console(RunSummary(0, 0, 0)));
  EXPECT_EQ(all.exitCode, 0);
  RunResult one = Check({"1"}, {}, "filemaint: 1: no file board of that number (there are none)\n");
  EXPECT_EQ(one.output, Console("filemaint --check: ボード番号 1 はありません (ファイルボードがありません)\n"));
  EXPECT_EQ(one.exitCode, 2);
}

TEST_F(CheckHost, TheConsoleFollowsItsMode) {
  BuildEveryKind(*this);
  RunResult run = Check({"5"}, {{"MIRUN_CONSOLE", "UTF-8"}}, ProblemsFound(1));
  EXPECT_EQ(run.output, EveryKindFindings(5) + BoardSummary(5, 0, 1) + RunSummary(1, 1, 0));
  EXPECT_EQ(run.exitCode, 1);
}

// A plan file too large to be one: the I/O error report and its own status,
// as every program that reads it gives.
TEST_F(CheckHost, AnIoErrorEndsWithTheReportsStatus) {
  BuildEveryKind(*this);
  fs::path plan = ListPath(1, ".pln");
  WriteTextToFile(plan, "");
  fs::resize_file(plan, 256 * 1024 * 1024 + 1);  // sparse: nothing is written
  RunResult run = Check({"1", "4"}, {},
                        Diagnostic("files01.pln", "a record cannot be read whole (the file ends inside it)"));
  EXPECT_EQ(run.output, Console("Runtime error 100 at read files01.pln.\n"));
  EXPECT_EQ(run.exitCode, 100);
}

// Another program's lock, taken in this process and held through the run.
class HeldLock {
 public:
  HeldLock(const fs::path& dir, int mode) : fd_(::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC)) {
    EXPECT_GE(fd_, 0) << dir;
    EXPECT_EQ(::flock(fd_, mode | LOCK_NB), 0) << dir;
  }
  ~HeldLock() { ::close(fd_); }
  HeldLock(const HeldLock&) = delete;
  HeldLock& operator=(const HeldLock&) = delete;

 private:
  int fd_;
};

struct LockCase {
  std::string name;
  std::string directory;  // below work/, "" for work/ itself
  int mode;
  std::vector<std::string> args;
  std::string output;
  int status;
  std::string errors = {};
};

void PrintTo(const LockCase& c, std::ostream* os) { *os << c.name; }

class CheckWhileLocked : public CheckHost, public ::testing::WithParamInterface<LockCase> {};

TEST_P(CheckWhileLocked, RefusesOnlyWhereAChangeIsUnderWay) {
  BuildEveryKind(*this);
  HeldTree held(root.path());
  {
    HeldLock lock(work / GetParam().directory, GetParam().mode);
    RunResult run = Check(GetParam().args, {}, GetParam().errors);
    EXPECT_EQ(run.output, Console(GetParam().output));
    EXPECT_EQ(run.exitCode, GetParam().status);
  }
  held.ExpectUnchanged();
}

INSTANTIATE_TEST_SUITE_P(
    Locks, CheckWhileLocked,
    ::testing::Values(
        // Held for a change: that board is not audited, the others are, and
        // the run cannot say that all is well.
        LockCase{"a changing step on board 4",
                 "F04",
                 LOCK_EX,
                 {"4", "5"},
                 Line(4, 0, "files04.bbs", kBusy) + EveryKindFindings(5) + BoardSummary(5, 0, 1) +
                     RunSummary(1, 1, 1),
                 2,
                 "filemaint: --check: 1 board not audited: another program holds it; 1 problem found (run the "
                 "audit again when that program has ended)\n"},
        LockCase{"a changing step on board 4, quiet", "F04", LOCK_EX, {"--quiet", "4"},
                 Line(4, 0, "files04.bbs", kBusy), 2,
                 "filemaint: --check: 1 board not audited: another program holds it (run the audit again when "
                 "that program has ended)\n"},
        // Board 3's directory is missing: the current directory stands for it.
        LockCase{"a changing step in the current directory",
                 "",
                 LOCK_EX,
                 {"3", "4"},
                 Line(3, 0, "files03.bbs", kBusy) + BoardSummary(4, 3, 0) + RunSummary(1, 0, 1),
                 2,
                 "filemaint: --check: 1 board not audited: another program holds it (run the audit again when "
                 "that program has ended)\n"},
        // Another reader's shared lock does not keep the audit out.
        LockCase{"a reader on board 4", "F04", LOCK_SH, {"4"}, BoardSummary(4, 3, 0) + RunSummary(1, 0, 0),
                 0}),
    CaseName<LockCase>);

}  // namespace
}  // namespace check_test
