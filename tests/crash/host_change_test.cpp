// The host does not stand still: it appends records to a list and writes the
// stored files of an upload, and registers users in IDS.BBS, between a step
// cut short and the next run, and while a step runs. Here the test writes into
// the files as the host does, after a kill or while the shim holds the
// program just before one of its changing calls. Nothing the host wrote is
// lost, overwritten or taken for the step's own file: a step carries the
// change over, or gives up with nothing changed, and a plan left behind that
// the files no longer match is refused with the file that differs named.
#include <gtest/gtest.h>

#include <signal.h>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <thread>

#include "records/file_entry.h"
#include "records/user_record.h"
#include "tests/crash/crash_fixture.h"
#include "tests/support/filemaint_host.h"
#include "tools/host_writer.h"

namespace crash_test {
namespace {

const Run kTidy{"filemaint", "1\n1\n2\n"};        // board 1, entry 2 deleted
const Run kMove{"filemaint", "2\n1\n2\n2\n"};     // board 1's entry 2 to board 2
const Run kReviewDelete{"filemaint", "3\n1\n1\n"};  // the size-mismatched entry 2 deleted
const Run kLastid{"lastid", "Y\n"};

Run ReachBoard(int b) { return {"filemaint", "1\n" + std::to_string(b) + "\n"}; }

faults::Fault At(const std::string& kinds, const std::string& onlyPath, const std::string& action) {
  faults::Fault fault;
  fault.at = 1;
  fault.kinds = kinds;
  fault.onlyPath = onlyPath;
  fault.action = action;
  return fault;
}

faults::Fault ToCut(faults::Fault fault, long at) {
  fault.at = at;
  return fault;
}

// The host takes an upload on board b: record `number` appended to its list
// and the data file written.
void HostUploads(const fs::path& work, int board, long number, const std::string& name) {
  FileEntryFields fields;
  fields.fileName = name;
  fields.size = static_cast<std::int32_t>(DataContent(name).size());
  Bytes list = ReadBytesFromFile(work / ListName(board));
  ASSERT_EQ(list.size(), static_cast<std::size_t>(number - 1) * kFileEntrySize);
  Append(list, RecordBytes(std::vector<FileEntry>{MakeFileEntry(fields, 77)}));
  WriteBytesToFile(work / ListName(board), list);
  WriteTextToFile(work / ("F" + TwoDigits(board)) / StoredDataName(number), DataContent(name));
}

// The host registers a user: one record appended to IDS.BBS.
Bytes HostRegisters(const fs::path& work) {
  Bytes ids = ReadBytesFromFile(work / "IDS.BBS");
  Append(ids, RecordBytes(std::vector<UserRecord>{MakeUser({"DDD", 1, "", {}, {}, {}}, 5)}));
  WriteBytesToFile(work / "IDS.BBS", ids);
  return ids;
}

std::string Refused(const std::string& plan, const std::string& differing) {
  return Console("前回中断された処理を完了できません。 (" + plan + ")\n（計画と内容が異なるファイル: " + differing + "）\n");
}

// ---- between the cut and the next run ----

struct LeftBehindCase {
  std::string name;
  HostKind kind;
  void (*setup)(const fs::path& root);
  Run step;
  faults::Fault cut;
  void (*host)(const fs::path& work);
  Run next;
  std::string plan;
  std::string differing;  // the file the refusal names
};

void PrintTo(const LeftBehindCase& c, std::ostream* out) { *out << c.name; }

class HostChangedAfterTheCut : public ::testing::TestWithParam<LeftBehindCase> {};

// The next run refuses the plan with the two lines and changes nothing: the
// host's records and files stay, the plan stays for the sysop.
TEST_P(HostChangedAfterTheCut, TheNextRunRefusesAndChangesNothing) {
  const LeftBehindCase& c = GetParam();
  ScratchDir dir;
  c.setup(dir.path());
  const fs::path work = WorkDirectory(dir.path(), c.kind);
  RunResult killed = faults::RunWithFault(InvocationIn(dir.path(), c.kind, c.step), c.cut);
  ASSERT_EQ(killed.signal, SIGKILL) << ShownConsole(killed.output);
  c.host(work);
  const Tree before = Snapshot(work);
  RunResult next = faults::RunWithFault(InvocationIn(dir.path(), c.kind, c.next), faults::Fault{});
  EXPECT_NE(next.output.find(Refused(c.plan, c.differing)), std::string::npos) << ShownConsole(next.output);
  EXPECT_EQ(Snapshot(work), before) << faults::DescribeDifference(Snapshot(work), before);
}

INSTANTIATE_TEST_SUITE_P(
    Steps, HostChangedAfterTheCut,
    ::testing::Values(
        // The tidy killed just before the list exchange; the host appends record
        // 7 and writes F01\FILE0007.BIN.
        LeftBehindCase{"tidy killed before the exchange, then an upload", HostKind::kFileBoards,
                       WriteStandardBoards, kTidy, At("rename", "files01.$$$", "kill"),
                       [](const fs::path& work) { HostUploads(work, 1, 7, "UPLOAD.LZH"); }, ReachBoard(1),
                       "files01.pln", "files01.bbs"},
        // The move killed just before its copy's rename into place; the host
        // uploads to board 2 under the move's number.
        LeftBehindCase{"move killed before the copy is in place, then an upload to its board",
                       HostKind::kFileBoards, WriteStandardBoards, kMove, At("rename", ".$CP", "kill"),
                       [](const fs::path& work) { HostUploads(work, 2, 3, "UPLOAD.LZH"); }, ReachBoard(1),
                       "files01.pln", "F02\\FILE0003.BIN"},
        // lastid killed just before the exchange; a user registers. The plan
        // names the user file as its directory spells it.
        LeftBehindCase{"lastid killed before the exchange, then a user registered", HostKind::kUsers,
                       WriteUserHost, kLastid, At("rename", "IDS.BBS", "kill"),
                       [](const fs::path& work) { (void)HostRegisters(work); }, {"lastid", "N\n"}, "ids.pln",
                       "IDS.BBS"}),
    CaseName<LeftBehindCase>);

// ---- during the step ----

// A tidy that finds records appended while it ran carries them over: they
// follow the kept entries in the new list and their stored files take the
// numbers they get there.
TEST(HostChangedWhileTheTidyRuns, AnUploadIsCarriedOver) {
  ScratchDir dir;
  WriteStandardBoards(dir.path());
  const fs::path work = WorkDirectory(dir.path(), HostKind::kFileBoards);
  faults::StoppedProgram program =
      faults::StartAndStop(InvocationIn(dir.path(), HostKind::kFileBoards, kTidy), At("unlink", "files01.bak", "stop"));
  faults::ContinueAtEnd guard{program};
  ASSERT_TRUE(program.stopped) << ShownConsole(program.result.output);
  HostUploads(work, 1, 7, "UPLOAD.LZH");
  WriteTextToFile(work / "F01" / "MESS" / StoredDescriptionName(7), DescriptionContent("UPLOAD.LZH"));
  RunResult run = faults::ContinueAndWait(program);
  EXPECT_EQ(run.exitCode, 0) << ShownConsole(run.output);
  EXPECT_EQ(faults::LiveNames(ReadBytesFromFile(work / "files01.bbs")),
            (std::vector<std::string>{"ALPHA.LZH", "DELTA.LZH", "FOXTROT.LZH", "UPLOAD.LZH"}))
      << ShownConsole(run.output) << run.errors;
  EXPECT_EQ(ReadText(work / "F01" / "FILE0004.BIN"), DataContent("UPLOAD.LZH"));
  EXPECT_EQ(ReadText(work / "F01" / "MESS" / "MESS0004.TXT"), DescriptionContent("UPLOAD.LZH"));
  EXPECT_FALSE(fs::exists(work / "F01" / "FILE0007.BIN"));
  EXPECT_FALSE(fs::exists(work / "F01" / "MESS" / "MESS0007.TXT"));
  EXPECT_NE(run.output.find(Console("F01\\UPLOAD.LZH\n")), std::string::npos) << ShownConsole(run.output);
  const Tree tree = Snapshot(work);
  for (const faults::BoardPlace& board : BoardPlaces()) {
    if (board.number > 2) continue;
    for (const std::string& fault : faults::CheckLiveEntriesOwnFiles(tree, board)) ADD_FAILURE() << fault;
  }
  EXPECT_FALSE(fs::exists(work / "files01.pln"));
}

// A step that finds a file changed meanwhile gives up: nothing is left of it
// (its plan and its temporaries go) and the host's change stays as it is.
struct GivingUpCase {
  std::string name;
  void (*setup)(const fs::path& root);
  Run step;
  faults::Fault stop;
  void (*host)(const fs::path& work);
  std::vector<std::string> stepsOwn;  // there when the step is stopped, gone once it gives up
  std::string line;                   // the step's line, UTF-8
};

void PrintTo(const GivingUpCase& c, std::ostream* out) { *out << c.name; }

class HostChangedDuringTheStep : public ::testing::TestWithParam<GivingUpCase> {};

TEST_P(HostChangedDuringTheStep, TheStepGivesUpAndKeepsTheChange) {
  const GivingUpCase& c = GetParam();
  ScratchDir dir;
  c.setup(dir.path());
  const fs::path work = WorkDirectory(dir.path(), HostKind::kFileBoards);
  faults::StoppedProgram program = faults::StartAndStop(InvocationIn(dir.path(), HostKind::kFileBoards, c.step), c.stop);
  faults::ContinueAtEnd guard{program};
  ASSERT_TRUE(program.stopped) << ShownConsole(program.result.output);
  c.host(work);
  Tree expected = Snapshot(work);
  for (const std::string& name : c.stepsOwn) EXPECT_EQ(expected.erase(name), 1u) << name;
  RunResult run = faults::ContinueAndWait(program);
  EXPECT_EQ(run.exitCode, 0);
  EXPECT_NE(run.output.find(Console(c.line)), std::string::npos) << ShownConsole(run.output) << run.errors;
  Tree after = Snapshot(work);
  EXPECT_EQ(after, expected) << faults::DescribeDifference(after, expected);
}

INSTANTIATE_TEST_SUITE_P(
    Steps, HostChangedDuringTheStep,
    ::testing::Values(
        // An upload to the destination board takes the move's number after
        // the data file's copy is in place and before the description's: the
        // host writes over FILE0003.BIN and writes MESS0003.TXT. The move
        // gives up and leaves the host's files and record as they are.
        GivingUpCase{"move, an upload under its number", WriteStandardBoards, kMove, ToCut(At("rename", ".$CP", "stop"), 2),
                     [](const fs::path& work) {
                       HostUploads(work, 2, 3, "UPLOAD.LZH");
                       WriteTextToFile(work / "F02" / "MESS" / StoredDescriptionName(3),
                                       DescriptionContent("UPLOAD.LZH"));
                     },
                     {"files01.pln", "F02/MESS/MESS0003.$CP"}, std::string(fm_test::kCopyFailed)},
        // The destination list grew while the move copied (an upload under
        // another number): the record is not appended; the copies made go.
        GivingUpCase{"move, a record appended to the destination list", WriteStandardBoards, kMove,
                     At("create", ".$CP", "stop"),
                     [](const fs::path& work) {
                       Bytes list = ReadBytesFromFile(work / "files02.bbs");
                       FileEntryFields fields;
                       fields.fileName = "OTHER.LZH";
                       Append(list, RecordBytes(std::vector<FileEntry>{MakeFileEntry(fields, 78)}));
                       WriteBytesToFile(work / "files02.bbs", list);
                     },
                     {"files01.pln"}, std::string(fm_test::kCopyFailed)},
        // The record the review is about to mark was rewritten: the answer
        // is not carried out.
        GivingUpCase{"review, the record it marks rewritten", WriteBoardsWithMismatch, kReviewDelete,
                     At("create", ".$pl", "stop"),
                     [](const fs::path& work) {
                       Bytes list = ReadBytesFromFile(work / "files01.bbs");
                       list[kFileEntrySize + 20] ^= 0x01;
                       WriteBytesToFile(work / "files01.bbs", list);
                     },
                     {}, "他のプログラムが変更したため中止しました。 (files01.bbs)\n"}),
    CaseName<GivingUpCase>);

// Records the host rewrites in place while the tidy runs are carried over as
// well: an entry the tidy keeps takes the host's record to its new place, an
// entry the sysop deletes goes (the host's record stays in the backup, which
// is the list as the host left it). Stopped before the old backup's removal
// and before the exchange (the last look, after the removal).
struct RewrittenCase {
  std::string name;
  faults::Fault stop;
  bool uploadToo;  // the host also appends record 7
};

void PrintTo(const RewrittenCase& c, std::ostream* out) { *out << c.name; }

class HostRewritesWhileTheTidyRuns : public ::testing::TestWithParam<RewrittenCase> {};

TEST_P(HostRewritesWhileTheTidyRuns, TheKeptEntriesTakeTheHostsRecords) {
  const RewrittenCase& c = GetParam();
  ScratchDir dir;
  WriteStandardBoards(dir.path());
  const fs::path work = WorkDirectory(dir.path(), HostKind::kFileBoards);
  faults::StoppedProgram program = faults::StartAndStop(InvocationIn(dir.path(), HostKind::kFileBoards, kTidy), c.stop);
  faults::ContinueAtEnd guard{program};
  ASSERT_TRUE(program.stopped) << ShownConsole(program.result.output);
  Bytes list = ReadBytesFromFile(work / "files01.bbs");
  list[5 * kFileEntrySize + 20] ^= 0x01;  // record 6 (FOXTROT.LZH, kept as 3) rewritten
  list[1 * kFileEntrySize + 20] ^= 0x01;  // record 2 (BRAVO.LZH, deleted by the sysop) rewritten
  WriteBytesToFile(work / "files01.bbs", list);
  if (c.uploadToo) {
    HostUploads(work, 1, 7, "UPLOAD.LZH");
    list = ReadBytesFromFile(work / "files01.bbs");
  }
  RunResult run = faults::ContinueAndWait(program);
  EXPECT_EQ(run.exitCode, 0) << ShownConsole(run.output) << run.errors;
  EXPECT_EQ(run.output.find(Console("他のプログラムが変更したため中止しました。")), std::string::npos)
      << ShownConsole(run.output);
  const std::vector<FileEntry> records = RecordsOf<FileEntry>(ReadBytesFromFile(work / "files01.bbs"));
  ASSERT_EQ(records.size(), c.uploadToo ? 4u : 3u);
  auto record = [&](std::size_t n) {
    return Bytes(list.begin() + static_cast<std::ptrdiff_t>((n - 1) * kFileEntrySize),
                 list.begin() + static_cast<std::ptrdiff_t>(n * kFileEntrySize));
  };
  EXPECT_EQ(Bytes(records[0].bytes.begin(), records[0].bytes.end()), record(1));
  EXPECT_EQ(Bytes(records[2].bytes.begin(), records[2].bytes.end()), record(6));
  if (c.uploadToo) {
    EXPECT_EQ(Bytes(records[3].bytes.begin(), records[3].bytes.end()), record(7));
    EXPECT_EQ(ReadText(work / "F01" / "FILE0004.BIN"), DataContent("UPLOAD.LZH"));
  }
  EXPECT_EQ(ReadBytesFromFile(work / "files01.bak"), list);
  EXPECT_FALSE(fs::exists(work / "files01.pln"));
  const Tree tree = Snapshot(work);
  for (const faults::BoardPlace& board : BoardPlaces()) {
    if (board.number > 2) continue;
    for (const std::string& fault : faults::CheckLiveEntriesOwnFiles(tree, board)) ADD_FAILURE() << fault;
  }
}

INSTANTIATE_TEST_SUITE_P(
    Steps, HostRewritesWhileTheTidyRuns,
    ::testing::Values(RewrittenCase{"seen before the old backup goes", At("rename", "FILE0006.BIN", "stop"), false},
                      RewrittenCase{"seen before the old backup goes, with an upload",
                                    At("rename", "FILE0006.BIN", "stop"), true},
                      RewrittenCase{"seen at the exchange", At("unlink", "files01.bak", "stop"), false}),
    CaseName<RewrittenCase>);

// A change the step cannot carry over stops it, and the tree is then exactly
// as the host left it, but for the stored files of the entry the sysop
// deleted: no plan, no temporary, the older backup as it was; the next run
// finds nothing to complete.
//  - a tidy whose list changed before its first change (held while its plan
//    is put in place) gives up;
//  - a tidy whose list the host cut short once it had begun (held at the new
//    list's sync, at a stored file's rename, or at the MESS directory's sync
//    before the old backup's removal) makes its renames back;
//  - lastid with a user registered while it copies, once it has copied, or
//    once its plan is recorded, removes its new file.
struct StoppingChange {
  std::string name;
  HostKind kind;
  void (*setup)(const fs::path& root);
  crash_test::Run step;
  faults::Fault stop;
  Bytes (*host)(const fs::path& work);   // the primary file as the host leaves it
  std::string primary;
  std::vector<std::string> goneWithTheStep;
  int exitCode;
  std::string line;  // UTF-8
  crash_test::Run next;
};

void PrintTo(const StoppingChange& c, std::ostream* out) { *out << c.name; }

Bytes HostRewritesRecord3(const fs::path& work) {
  Bytes list = ReadBytesFromFile(work / "files01.bbs");
  list[2 * kFileEntrySize + 20] ^= 0x01;
  WriteBytesToFile(work / "files01.bbs", list);
  return list;
}

Bytes HostCutsTheLastRecord(const fs::path& work) {
  Bytes list = ReadBytesFromFile(work / "files01.bbs");
  list.resize(list.size() - kFileEntrySize / 2);
  WriteBytesToFile(work / "files01.bbs", list);
  return list;
}

std::vector<StoppingChange> StoppingChanges() {
  const std::string tidyLine = "他のプログラムが変更したため中止しました。 (files01.bbs)\n";
  const std::vector<std::string> bravo = {"F01/FILE0002.BIN", "F01/MESS/MESS0002.TXT"};  // entry 2, deleted
  std::vector<StoppingChange> cases = {
      {"tidy, a record rewritten before its first change", HostKind::kFileBoards, WriteStandardBoards, kTidy,
       At("rename", "files01.pln", "stop"), HostRewritesRecord3, "files01.bbs", {}, 0, tidyLine, ReachBoard(1)}};
  for (const faults::Fault& stop :
       {At("sync", "files01.$$$", "stop"), At("rename", "FILE0006.BIN", "stop"), At("sync", "F01/MESS", "stop")}) {
    cases.push_back({"tidy, the list cut short at " + stop.kinds + " " + stop.onlyPath, HostKind::kFileBoards,
                     WriteStandardBoards, kTidy, stop, HostCutsTheLastRecord, "files01.bbs", bravo, 0, tidyLine,
                     ReachBoard(1)});
  }
  for (const faults::Fault& stop :
       {At("write", "IDSNEW.$$$", "stop"), At("sync", "IDSNEW.$$$", "stop"), At("rename", "", "stop")}) {
    cases.push_back({"lastid, a user registered at " + stop.kinds + " " + stop.onlyPath, HostKind::kUsers,
                     WriteUserHost, kLastid, stop, HostRegisters, "IDS.BBS", {}, 1,
                     "他のプログラムが変更したため中止しました。 (ids.bbs)\n", {"lastid", "N\n"}});
  }
  return cases;
}

class HostChangeThatStopsTheStep : public ::testing::TestWithParam<StoppingChange> {};

TEST_P(HostChangeThatStopsTheStep, LeavesTheTreeAsTheHostLeftIt) {
  const StoppingChange& c = GetParam();
  ScratchDir dir;
  c.setup(dir.path());
  const fs::path work = WorkDirectory(dir.path(), c.kind);
  Tree expected = Snapshot(work);
  for (const std::string& gone : c.goneWithTheStep) expected.erase(gone);
  faults::StoppedProgram program = faults::StartAndStop(InvocationIn(dir.path(), c.kind, c.step), c.stop);
  faults::ContinueAtEnd guard{program};
  ASSERT_TRUE(program.stopped) << ShownConsole(program.result.output);
  expected[c.primary] = c.host(work);
  RunResult run = faults::ContinueAndWait(program);
  EXPECT_EQ(run.exitCode, c.exitCode);
  EXPECT_NE(run.output.find(Console(c.line)), std::string::npos) << ShownConsole(run.output) << run.errors;
  EXPECT_EQ(Snapshot(work), expected) << faults::DescribeDifference(Snapshot(work), expected);
  RunResult next = faults::RunWithFault(InvocationIn(dir.path(), c.kind, c.next), faults::Fault{});
  EXPECT_EQ(next.output.find(Console("前回中断された処理")), std::string::npos) << ShownConsole(next.output);
  EXPECT_EQ(Snapshot(work), expected);
}

INSTANTIATE_TEST_SUITE_P(Steps, HostChangeThatStopsTheStep, ::testing::ValuesIn(StoppingChanges()),
                         CaseName<StoppingChange>);

// A record the host is still appending when the tidy looks (a piece of it at
// the list's end) is waited for, then carried over.
TEST(HostChangedWhileTheTidyRuns, ARecordBeingAppendedIsWaitedFor) {
  ScratchDir dir;
  WriteStandardBoards(dir.path());
  const fs::path work = WorkDirectory(dir.path(), HostKind::kFileBoards);
  faults::StoppedProgram program = faults::StartAndStop(InvocationIn(dir.path(), HostKind::kFileBoards, kTidy),
                                                        At("rename", "FILE0006.BIN", "stop"));
  faults::ContinueAtEnd guard{program};
  ASSERT_TRUE(program.stopped) << ShownConsole(program.result.output);
  const Bytes before = ReadBytesFromFile(work / "files01.bbs");
  HostUploads(work, 1, 7, "UPLOAD.LZH");
  const Bytes whole = ReadBytesFromFile(work / "files01.bbs");
  WriteBytesToFile(work / "files01.bbs", Bytes(whole.begin(), whole.begin() + static_cast<std::ptrdiff_t>(
                                                                               before.size() + kFileEntrySize / 2)));
  // The rest of the record, appended as the host would, after a while.
  std::thread host([&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    std::ofstream list(work / "files01.bbs", std::ios::binary | std::ios::app);
    const std::size_t from = before.size() + kFileEntrySize / 2;
    list.write(reinterpret_cast<const char*>(whole.data() + from), static_cast<std::streamsize>(whole.size() - from));
  });
  RunResult run = faults::ContinueAndWait(program);
  host.join();
  EXPECT_EQ(run.exitCode, 0) << ShownConsole(run.output);
  EXPECT_EQ(faults::LiveNames(ReadBytesFromFile(work / "files01.bbs")),
            (std::vector<std::string>{"ALPHA.LZH", "DELTA.LZH", "FOXTROT.LZH", "UPLOAD.LZH"}))
      << ShownConsole(run.output) << run.errors;
  EXPECT_EQ(ReadText(work / "F01" / "FILE0004.BIN"), DataContent("UPLOAD.LZH"));
}

// The first tidy of a board (no backup yet): an upload taken while the tidy
// syncs its MESS directory, right before the exchange, is carried over.
TEST(HostChangedWhileTheTidyRuns, AnUploadDuringTheLastSyncIsCarriedOver) {
  ScratchDir dir;
  WriteStandardBoards(dir.path());
  const fs::path work = WorkDirectory(dir.path(), HostKind::kFileBoards);
  fs::remove(work / "files01.bak");
  faults::StoppedProgram program = faults::StartAndStop(InvocationIn(dir.path(), HostKind::kFileBoards, kTidy),
                                                        At("sync", "F01/MESS", "stop"));
  faults::ContinueAtEnd guard{program};
  ASSERT_TRUE(program.stopped) << ShownConsole(program.result.output);
  HostUploads(work, 1, 7, "UPLOAD.LZH");
  RunResult run = faults::ContinueAndWait(program);
  EXPECT_EQ(run.exitCode, 0) << ShownConsole(run.output);
  EXPECT_EQ(faults::LiveNames(ReadBytesFromFile(work / "files01.bbs")),
            (std::vector<std::string>{"ALPHA.LZH", "DELTA.LZH", "FOXTROT.LZH", "UPLOAD.LZH"}))
      << ShownConsole(run.output) << run.errors;
  EXPECT_EQ(ReadText(work / "F01" / "FILE0004.BIN"), DataContent("UPLOAD.LZH"));
  EXPECT_FALSE(fs::exists(work / "files01.pln"));
}

// Where the file system has neither hard links nor rename flags, the exchange
// keeps the old file under its second name by a copy. What the host writes
// into the old file while it is copied is in the copy, kept as the backup:
// never lost with the replaced file.
TEST(HostChangedDuringTheExchangesCopy, TheChangeIsInTheBackup) {
  struct Case {
    const char* name;
    HostKind kind;
    void (*setup)(const fs::path& root);
    crash_test::Run step;
    const char* copy;    // the copy's temporary name
    const char* backup;  // where the old file ends
    Bytes (*host)(const fs::path& work);  // the primary file as the host leaves it
    const char* primary;
  };
  const Case cases[] = {
      {"tidy", HostKind::kFileBoards, WriteStandardBoards, kTidy, "files01.$cp", "files01.bak",
       [](const fs::path& work) {
         HostUploads(work, 1, 7, "UPLOAD.LZH");
         return ReadBytesFromFile(work / "files01.bbs");
       },
       "files01.bbs"},
      {"lastid", HostKind::kUsers, WriteUserHost, kLastid, "IDS.$CP", "IDS.BAK", HostRegisters, "IDS.BBS"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ScratchDir dir;
    c.setup(dir.path());
    const fs::path work = WorkDirectory(dir.path(), c.kind);
    faults::Fault stop = At("sync", c.copy, "stop");
    stop.noRenameFlags = true;
    stop.noLink = true;
    faults::StoppedProgram program = faults::StartAndStop(InvocationIn(dir.path(), c.kind, c.step), stop);
    faults::ContinueAtEnd guard{program};
    ASSERT_TRUE(program.stopped) << ShownConsole(program.result.output);
    const Bytes changed = c.host(work);
    RunResult run = faults::ContinueAndWait(program);
    EXPECT_EQ(run.exitCode, 0) << ShownConsole(run.output) << run.errors;
    EXPECT_EQ(ReadBytesFromFile(work / c.backup), changed);
    EXPECT_NE(ReadBytesFromFile(work / c.primary), changed);
  }
}

// A plan left by an earlier version (format 1) knows no contents: it is
// refused and kept, never guessed at.
TEST(PlanOfTheOldFormat, IsRefusedAndKept) {
  ScratchDir dir;
  WriteStandardBoards(dir.path());
  const fs::path work = WorkDirectory(dir.path(), HostKind::kFileBoards);
  WriteTextToFile(work / "files01.pln",
                  FirstFormatPlan("MIRUN STEP PLAN 1\nstep 4:tidy\nboards 1 1\nact 0 16:F01\\FILE0002.BIN 0: 0: f7 a 0 0:\n", 1));
  const Tree before = Snapshot(work);
  RunResult next = faults::RunWithFault(InvocationIn(dir.path(), HostKind::kFileBoards, ReachBoard(1)), faults::Fault{});
  EXPECT_NE(next.output.find(Console("前回中断された処理を完了できません。 (files01.pln)\n")), std::string::npos)
      << ShownConsole(next.output);
  EXPECT_EQ(Snapshot(work), before);
}

}  // namespace
}  // namespace crash_test
