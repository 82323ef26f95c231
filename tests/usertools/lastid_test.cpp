// lastid run over host trees: the dialogue, the copy and the exchange of names.
#include <gtest/gtest.h>

#include "tests/support/host_tree.h"

namespace {

namespace fs = std::filesystem;

// The tests feed an answer to lastid and check the dialogue, the exit code and what is left in the
// host directory. After a yes, the program copies the records to ids.bak, leaving out a last
// record of level 0, and then exchanges the two names by way of ids.$$$, so that the copy becomes
// ids.bbs and the old file the backup. Because the copy comes first, a failure during it leaves
// the user file intact. Expected outputs join the message constants in the order they are printed,
// and a failed run ends with a runtime error line in place of the closing message.
const std::string kDialogue =
    Console("\n*** ＭＩＲＵＮ最終ＩＤ抹消ツール ***\n\n最終登録ＩＤ (Level=0) を抹消します。いいですか？ (Y/N)>");
const std::string kRemoved = Console("\n抹消しました。\n");
const std::string kKept = Console("レベルが 0 でないので抹消しません。\n");
const std::string kFinished = Console("\n終了しました。\n");
const std::string kCancelled = Console("\n中止しました。\n");

// A host for lastid, which only needs the configuration to load.
void WriteLastIdHost(const ScratchDir& host) {
  // The prefix and the single board create the directories B00 and B01 that HostNamesWith lists,
  // so the two have to change together.
  WriteHost(host, {.boards = NumberedBoards(1, "B")});
}

// `errors`: the diagnostic the run must write (none by default).
RunResult RunLastId(const ScratchDir& host, const std::string& input, const std::string& errors = "") {
  RunOptions options;
  options.input = input;
  return RunInHost("lastid", host, options, errors);
}

// Takes the names a test expects besides the configuration. The sort puts upper case before lower
// case, the order in which the listing is compared. A leftover file such as ids.$$$ makes the
// comparison fail.
std::vector<std::string> HostNamesWith(std::vector<std::string> names) {
  for (const char* name : {"B00", "B01", "boards.cfg", "channel.cfg", "define.cfg"}) names.push_back(name);
  std::sort(names.begin(), names.end());
  return names;
}

// AAA also has level 0 but is not last, so its survival shows that the position counts and not the
// level alone.
Bytes ThreeUsers(std::uint8_t lastLevel) {
  return UserFileBytes({{"AAA", 0, "", {1}, {}, {}}, {"BBB", 3, "", {}, {}, {}}, {"CCC", lastLevel, "", {}, {}, {}}});
}

// The count has to stay within the whole records of the file, because the end position is computed
// from it directly.
Bytes FirstRecords(const Bytes& file, std::size_t count) {
  return Bytes(file.begin(), file.begin() + static_cast<std::ptrdiff_t>(count * kUserRecordSize));
}

// The first character decides: Y or y means yes whatever follows, so yN removes the record, while
// a leading blank makes the answer a no. A missing line end changes nothing, and end of input
// counts as a no.
TEST(LastId, AnswerRules) {
  struct AnswerCase {
    const char* input;
    bool closedInput;
    bool removes;
  };
  const AnswerCase cases[] = {
      {"Y\n", false, true},   {"y\r\n", false, true}, {"Yes please\n", false, true},
      {"yN", false, true},    {"N\n", false, false},  {" Y\n", false, false},
      {"\n", false, false},   {"x\n", false, false},  {"", true, false},
  };
  for (const AnswerCase& c : cases) {
    SCOPED_TRACE(c.closedInput ? "end of input" : c.input);
    ScratchDir host;
    WriteLastIdHost(host);
    Bytes file = ThreeUsers(0);
    WriteBytesToFile(host / "IDS.BBS", file);
    RunOptions options;
    options.input = c.input;
    options.closedInput = c.closedInput;
    RunResult run = RunInHost("lastid", host, options);
    EXPECT_EQ(run.exitCode, 0);
    if (c.removes) {
      EXPECT_EQ(run.output, kDialogue + kRemoved + kFinished);
      EXPECT_EQ(ReadBytesFromFile(host / "IDS.BBS"), FirstRecords(file, 2));
      EXPECT_EQ(ReadBytesFromFile(host / "IDS.BAK"), file);
    } else {
      EXPECT_EQ(run.output, kDialogue + kCancelled);
      // A refusal leaves no backup and no ids.$$$ behind, which the full list of names shows.
      EXPECT_EQ(DirectoryNames(host.path()), HostNamesWith({"IDS.BBS"}));
      EXPECT_EQ(ReadBytesFromFile(host / "IDS.BBS"), file);
    }
  }
}

// The new file keeps the host's spelling: IDS.BBS stays upper case with IDS.BAK
// beside it, a lower-case ids.bbs gets ids.bak. The new file is made under a
// name of lastid's own, idsnew.$$$: what a run cut before its exchange left
// there (a piece of its copy, in either spelling) is replaced, and nothing of
// it is left after the exchange.
TEST(LastId, RemovesALastRecordOfLevelZero) {
  for (std::string name : {"IDS.BBS", "ids.bbs"}) {
    SCOPED_TRACE(name);
    std::string backup = name == "IDS.BBS" ? "IDS.BAK" : "ids.bak";
    ScratchDir host;
    WriteLastIdHost(host);
    Bytes file = ThreeUsers(0);
    Append(file, Bytes(100, 0x33));  // bytes after the last whole record
    WriteBytesToFile(host / name, file);
    WriteBytesToFile(host / (name == "IDS.BBS" ? "idsnew.$$$" : "IDSNEW.$$$"), FirstRecords(file, 1));
    RunResult run = RunLastId(host, "y\n");
    EXPECT_EQ(run.exitCode, 0);
    EXPECT_EQ(run.output, kDialogue + kRemoved + kFinished);
    EXPECT_EQ(DirectoryNames(host.path()), HostNamesWith({backup, name}));
    EXPECT_EQ(ReadBytesFromFile(host / name), FirstRecords(file, 2));
    EXPECT_EQ(ReadBytesFromFile(host / backup), file);
  }
}

// Level 1 keeps the record, yet the file is still rewritten: the 10 odd bytes are dropped, and the
// old file takes the place of the older backup.
TEST(LastId, KeepsALastRecordOfAnotherLevelAndStillExchanges) {
  ScratchDir host;
  WriteLastIdHost(host);
  Bytes file = ThreeUsers(1);
  Append(file, Bytes(10, 0x33));
  WriteBytesToFile(host / "IDS.BBS", file);
  WriteTextToFile(host / "IDS.BAK", "an older backup");
  RunResult run = RunLastId(host, "Y\n");
  EXPECT_EQ(run.exitCode, 0);
  EXPECT_EQ(run.output, kDialogue + kKept + kFinished);
  EXPECT_EQ(DirectoryNames(host.path()), HostNamesWith({"IDS.BAK", "IDS.BBS"}));
  EXPECT_EQ(ReadBytesFromFile(host / "IDS.BBS"), FirstRecords(file, 3));
  EXPECT_EQ(ReadBytesFromFile(host / "IDS.BAK"), file);
}

// A sole record of level 0 leaves an empty file. Without a whole record there is no last user to
// judge, so no message stands between the question and the ending, but the exchange still runs and
// the input ends up in the backup.
TEST(LastId, OneRecordAndNoRecord) {
  struct SmallCase {
    Bytes file;
    std::string message;
  };
  const SmallCase cases[] = {
      {UserFileBytes({{"ONLY", 0, "", {}, {}, {}}}), kRemoved},
      {Bytes{}, ""},
      {Bytes(kUserRecordSize - 1, 0x20), ""},
  };
  for (const SmallCase& c : cases) {
    SCOPED_TRACE(c.file.size());
    ScratchDir host;
    WriteLastIdHost(host);
    WriteBytesToFile(host / "IDS.BBS", c.file);
    RunResult run = RunLastId(host, "y\n");
    EXPECT_EQ(run.exitCode, 0);
    EXPECT_EQ(run.output, kDialogue + c.message + kFinished);
    EXPECT_EQ(ReadBytesFromFile(host / "IDS.BBS"), Bytes{});
    EXPECT_EQ(ReadBytesFromFile(host / "IDS.BAK"), c.file);
  }
}

// The first run removes CCC, which makes BBB the last record for the second run. That run replaces
// the backup with the two records it started from, so CCC is then in neither file.
TEST(LastId, TwiceInARow) {
  ScratchDir host;
  WriteLastIdHost(host);
  Bytes file = UserFileBytes({{"AAA", 1, "", {}, {}, {}}, {"BBB", 0, "", {}, {}, {}}, {"CCC", 0, "", {}, {}, {}}});
  WriteBytesToFile(host / "IDS.BBS", file);
  EXPECT_EQ(RunLastId(host, "y\n").output, kDialogue + kRemoved + kFinished);
  RunResult second = RunLastId(host, "y\n");
  EXPECT_EQ(second.exitCode, 0);
  EXPECT_EQ(second.output, kDialogue + kRemoved + kFinished);
  EXPECT_EQ(ReadBytesFromFile(host / "IDS.BBS"), FirstRecords(file, 1));
  EXPECT_EQ(ReadBytesFromFile(host / "IDS.BAK"), FirstRecords(file, 2));
  EXPECT_EQ(DirectoryNames(host.path()), HostNamesWith({"IDS.BAK", "IDS.BBS"}));
}

// ids.$$$ in the way: the exchange could not pass through it, so the run is
// refused before anything changes; the older IDS.BAK stays as it was.
TEST(LastId, SwapNamePresent) {
  ScratchDir host;
  WriteLastIdHost(host);
  Bytes file = ThreeUsers(0);
  WriteBytesToFile(host / "IDS.BBS", file);
  WriteTextToFile(host / "IDS.BAK", "an older backup");
  WriteTextToFile(host / "IDS.$$$", "in the way");
  Tree before = Snapshot(host.path());
  RunResult run = RunLastId(
      host, "y\n",
      Diagnostic("lastid", host / "IDS.BBS", "a file of the name it is to be renamed to is in the way (a rename never replaces one)"));
  EXPECT_EQ(run.exitCode, 5);
  EXPECT_EQ(run.output, kDialogue + "Runtime error 005 at rename ids.bbs.\r\n");
  EXPECT_EQ(Snapshot(host.path()), before);
}

// A symbolic link at the new file's name is never written through: the run
// ends before anything changes and the file it leads to stays as it was.
TEST(LastId, ALinkAtItsNewFilesNameIsNeverWrittenThrough) {
  ScratchDir host;
  WriteLastIdHost(host);
  ScratchDir outside;
  Bytes file = ThreeUsers(0);
  WriteBytesToFile(host / "IDS.BBS", file);
  WriteTextToFile(host / "IDS.BAK", "an older backup");
  WriteTextToFile(outside / "victim", "not a user file");
  fs::create_symlink(outside / "victim", host / "IDSNEW.$$$");
  Tree before = Snapshot(host.path());
  RunResult run = RunLastId(host, "y\n",
                            Diagnostic("lastid", host / "IDSNEW.$$$",
                                       "a symbolic link in the place of a stored file, a description or a "
                                       "temporary file, not followed"));
  EXPECT_EQ(run.exitCode, 5);
  EXPECT_EQ(run.output, kDialogue + "Runtime error 005 at create IDSNEW.$$$.\r\n");
  EXPECT_EQ(Snapshot(host.path()), before);
  EXPECT_EQ(ReadText(outside / "victim"), "not a user file");
}

TEST(LastId, UserFileMissingOrReadOnly) {
  ScratchDir host;
  WriteLastIdHost(host);
  RunResult missing = RunLastId(host, "y\n", Diagnostic("lastid", host / "ids.bbs", "No such file or directory"));
  EXPECT_EQ(missing.exitCode, 2);
  EXPECT_EQ(missing.output, kDialogue + "Runtime error 002 at open ids.bbs.\r\n");
  EXPECT_EQ(DirectoryNames(host.path()), HostNamesWith({}));

  Bytes file = ThreeUsers(0);
  WriteBytesToFile(host / "IDS.BBS", file);
  SetReadOnly(host / "IDS.BBS", true);
  RunResult readOnly = RunLastId(host, "y\n", Diagnostic("lastid", host / "IDS.BBS", kReadOnlyCause));
  EXPECT_EQ(readOnly.exitCode, 5);
  EXPECT_EQ(readOnly.output, kDialogue + "Runtime error 005 at open ids.bbs.\r\n");
  EXPECT_EQ(DirectoryNames(host.path()), HostNamesWith({"IDS.BBS"}));
  EXPECT_EQ(ReadBytesFromFile(host / "IDS.BBS"), file);
}

// A read-only older backup cannot be replaced: nothing changes.
TEST(LastId, ReadOnlyBackupStopsBeforeTheCopy) {
  ScratchDir host;
  WriteLastIdHost(host);
  Bytes file = ThreeUsers(0);
  WriteBytesToFile(host / "IDS.BBS", file);
  WriteTextToFile(host / "IDS.BAK", "old");
  SetReadOnly(host / "IDS.BAK", true);
  RunResult run = RunLastId(host, "y\n", Diagnostic("lastid", host / "IDS.BAK", kReadOnlyCause));
  EXPECT_EQ(run.exitCode, 5);
  EXPECT_EQ(run.output, kDialogue + "Runtime error 005 at create ids.bak.\r\n");
  EXPECT_EQ(ReadBytesFromFile(host / "IDS.BBS"), file);
  EXPECT_EQ(ReadBytesFromFile(host / "IDS.BAK"), Bytes({'o', 'l', 'd'}));
}

// A full disk during the copy (the program run with a file size limit of 0,
// so that every write to a file stores nothing, as on a full disk: the new
// file is never made through a link, so a link to /dev/full cannot stand in
// for one): the report of the short write, ids.bbs and the older IDS.BAK
// unchanged, and the new file lastid made removed. The records before the
// last are written before the last one's message, so neither message follows
// a failed copy of them; a kept last record is announced, then written.
TEST(LastId, FullDiskDuringTheCopy) {
  struct FullCase {
    Bytes file;
    std::string message;
  };
  const FullCase cases[] = {
      {ThreeUsers(0), ""},
      {ThreeUsers(1), ""},
      {UserFileBytes({{"ONLY", 1, "", {}, {}, {}}}), kKept},
  };
  for (const FullCase& c : cases) {
    SCOPED_TRACE(c.file.size() / kUserRecordSize);
    ScratchDir host;
    WriteLastIdHost(host);
    WriteBytesToFile(host / "IDS.BBS", c.file);
    WriteTextToFile(host / "IDS.BAK", "an older backup");
    Tree before = Snapshot(host.path());
    RunOptions options;
    options.input = "y\n";
    options.noFileGrowth = true;
    RunResult run = RunInHost("lastid", host, options, Diagnostic("lastid", host / "IDSNEW.$$$", "File too large"));
    EXPECT_EQ(run.exitCode, 101);
    EXPECT_EQ(run.output, kDialogue + c.message + "Runtime error 101 at write IDSNEW.$$$.\r\n");
    EXPECT_EQ(Snapshot(host.path()), before);
  }
}

// More records than a signed 16-bit number counts: all are copied, and the last
// one is the one removed.
TEST(LastId, HandlesMoreThan32767Records) {
  ScratchDir host;
  WriteLastIdHost(host);
  std::vector<UserFields> users;
  for (int i = 1; i <= 33000; ++i) {
    // As a signed 16-bit value 33000 would be -32536. Level 0 is given to the last record alone,
    // so a program that took another record for the last would report it as kept.
    users.push_back({"U" + std::to_string(i), static_cast<std::uint8_t>(i == 33000 ? 0 : 1), "", {}, {}, {}});
  }
  Bytes file = UserFileBytes(users);
  WriteBytesToFile(host / "IDS.BBS", file);
  RunResult run = RunLastId(host, "y\n");
  EXPECT_EQ(run.exitCode, 0);
  EXPECT_EQ(run.output, kDialogue + kRemoved + kFinished);
  EXPECT_TRUE(ReadBytesFromFile(host / "IDS.BBS") == FirstRecords(file, 32999));
  EXPECT_TRUE(ReadBytesFromFile(host / "IDS.BAK") == file);
}

}  // namespace
