// File systems that refuse renameat2's flags (as FUSE file systems and
// SMB/CIFS mounts do) or hard links too (as FAT does), made by the fault
// shim's switches: every changing step still runs to its end and leaves what
// it leaves elsewhere, its renames made as a link and an unlink or as a plain
// rename after a look at the target, its exchange as three renames; and a
// rename cut between its link and its unlink, which leaves the file under both
// names, is completed by the next run.
#include <gtest/gtest.h>

#include <signal.h>
#include <stdlib.h>

#include <cctype>

#include "tests/crash/crash_fixture.h"
#include "tools/host_writer.h"

namespace crash_test {
namespace {

struct FallbackStep {
  std::string name;
  HostKind kind;
  void (*setup)(const fs::path& root);
  Run step;
  Run next;  // a run that completes a plan left behind
};

void PrintTo(const FallbackStep& c, std::ostream* out) { *out << c.name; }

std::vector<FallbackStep> Steps() {
  return {
      {"tidy", HostKind::kFileBoards, WriteStandardBoards, {"filemaint", "1\n1\n2\n"}, {"filemaint", "1\n1\n"}},
      {"move", HostKind::kFileBoards, WriteStandardBoards, {"filemaint", "2\n1\n2\n2\n"}, {"filemaint", "1\n1\n"}},
      {"archive", HostKind::kFileBoards, WriteBoardsWithMismatch, {"filemaint", "3\n1\n4\n"},
       {"filemaint", "1\n1\n"}},
      {"lastid", HostKind::kUsers, WriteUserHost, {"lastid", "Y\n"}, {"lastid", "N\n"}},
  };
}

faults::Fault Switches(bool noLink) {
  faults::Fault fault;
  fault.noRenameFlags = true;
  fault.noLink = noLink;
  return fault;
}

class Fallback : public ::testing::TestWithParam<FallbackStep> {};

TEST_P(Fallback, EveryStepRunsToItsEndWithoutRenameFlagsOrLinks) {
  const FallbackStep& c = GetParam();
  const Outcome normal = RunSequence(c.kind, c.setup, {c.step});
  for (bool noLink : {false, true}) {
    SCOPED_TRACE(noLink ? "no rename flags, no hard links" : "no rename flags");
    ScratchDir dir;
    c.setup(dir.path());
    RunResult run = faults::RunWithFault(InvocationIn(dir.path(), c.kind, c.step), Switches(noLink));
    EXPECT_EQ(run.output, normal.outputs[0]) << ShownConsole(run.output);
    faults::HostFiles files = faults::ReadHostFiles(WorkDirectory(dir.path(), c.kind));
    EXPECT_EQ(files.State(), normal.files.State()) << faults::DescribeDifference(files.State(), normal.files.State());
    EXPECT_EQ(files.backups, normal.files.backups) << faults::DescribeDifference(files.backups, normal.files.backups);
    EXPECT_TRUE(files.leftovers.empty()) << faults::DescribeDifference(files.leftovers, {});
  }
}

// Killed after each link whose unlink has not come yet: the file stands under
// both names, and the next run takes that for the rename half done.
TEST_P(Fallback, ARenameCutBetweenItsLinkAndItsUnlinkIsCompleted) {
  const FallbackStep& c = GetParam();
  const Outcome normal = RunSequence(c.kind, c.setup, {c.step});
  faults::CountedRun counted;
  {
    ScratchDir dir;
    c.setup(dir.path());
    counted = faults::CountChangingCalls(InvocationIn(dir.path(), c.kind, c.step), Switches(false));
  }
  long cuts = 0;
  for (std::size_t i = 1; i < counted.calls.size(); ++i) {
    const faults::ChangingCall& link = counted.calls[i - 1];
    const faults::ChangingCall& unlink = counted.calls[i];
    if (link.kind != "link" || unlink.kind != "unlink" || unlink.path != link.path) continue;
    ++cuts;
    SCOPED_TRACE("killed before the unlink of " + unlink.path);
    ScratchDir dir;
    c.setup(dir.path());
    const fs::path work = WorkDirectory(dir.path(), c.kind);
    faults::Fault kill = Switches(false);
    kill.at = unlink.index;
    RunResult killed = faults::RunWithFault(InvocationIn(dir.path(), c.kind, c.step), kill);
    ASSERT_EQ(killed.signal, SIGKILL) << ShownConsole(killed.output);
    RunResult next = faults::RunWithFault(InvocationIn(dir.path(), c.kind, c.next), faults::Fault{});
    EXPECT_NE(next.output.find(Console("前回中断された処理を完了しました。")), std::string::npos)
        << ShownConsole(next.output);
    faults::HostFiles files = faults::ReadHostFiles(work);
    EXPECT_EQ(files.State(), normal.files.State()) << faults::DescribeDifference(files.State(), normal.files.State());
    EXPECT_TRUE(files.leftovers.empty()) << faults::DescribeDifference(files.leftovers, {});
    for (const auto& [path, bytes] : Snapshot(work)) {
      std::string name = path;
      for (char& ch : name) ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
      EXPECT_FALSE(name.ends_with(".$PL")) << "the plan's temporary name is left: " << path;
    }
  }
  EXPECT_GT(cuts, 0) << "the step made no rename as a link and an unlink";
}

INSTANTIATE_TEST_SUITE_P(Steps, Fallback, ::testing::ValuesIn(Steps()), CaseName<FallbackStep>);

// Board 1's directory on another device (a tmpfs, drive D:): before its
// first change the tidy tries a rename there with a temporary file of its
// own, and where none can be made refuses with nothing changed.
class BoardOnAnotherDevice : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string pattern = "/dev/shm/mirun-test-XXXXXX";
    if (::mkdtemp(pattern.data()) == nullptr) GTEST_SKIP() << "no /dev/shm to put a board on another device";
    shm_ = pattern;
    WriteStandardBoards(dir_.path());
    fs::copy(BoardDirectoryOf(dir_.path(), 1), shm_ / "F01", fs::copy_options::recursive);
    fs::remove_all(BoardDirectoryOf(dir_.path(), 1));
    std::vector<BoardFields> boards = FileBoards();
    boards[0].directory = "D:\\F01\\";
    WriteFileBoards(DirsOf(dir_.path(), HostKind::kFileBoards), boards);
  }
  void TearDown() override {
    if (!shm_.empty()) fs::remove_all(shm_);
  }
  faults::Invocation Tidy() const {
    faults::Invocation run = InvocationIn(dir_.path(), HostKind::kFileBoards, {"filemaint", "1\n1\n2\n0\n"});
    run.options.env["MIRUN_DRIVE_D"] = shm_.string();
    return run;
  }
  Tree Everything() const {
    Tree tree = Snapshot(dir_.path() / "work");
    for (const auto& [path, bytes] : Snapshot(shm_)) tree["D:" + path] = bytes;
    return tree;
  }

  ScratchDir dir_;
  fs::path shm_;
};

TEST_F(BoardOnAnotherDevice, ATidyTriesARenameThereFirst) {
  faults::CountedRun counted = faults::CountChangingCalls(Tidy());
  EXPECT_EQ(counted.result.exitCode, 0) << ShownConsole(counted.result.output);
  ASSERT_FALSE(counted.calls.empty());
  EXPECT_EQ(counted.calls[0].kind, "create");
  EXPECT_NE(counted.calls[0].path.find("MIRUNPRB"), std::string::npos) << counted.calls[0].path;
  EXPECT_EQ(faults::LiveNames(ReadBytesFromFile(dir_.path() / "work" / "files01.bbs")),
            (std::vector<std::string>{"ALPHA.LZH", "DELTA.LZH", "FOXTROT.LZH"}));
  for (const auto& [path, bytes] : Snapshot(shm_)) EXPECT_EQ(path.find("MIRUNPRB"), std::string::npos) << path;
}

TEST_F(BoardOnAnotherDevice, ATidyWhereNoRenameCanBeMadeChangesNothing) {
  const Tree before = Everything();
  faults::Fault refused;
  refused.at = 1;
  refused.kinds = "rename";
  refused.onlyPath = "MIRUNPRB";
  refused.action = "errno:EPERM";
  RunResult run = faults::RunWithFault(Tidy(), refused);
  EXPECT_NE(run.output.find("Runtime error 005 at rename"), std::string::npos) << ShownConsole(run.output);
  EXPECT_EQ(Everything(), before) << faults::DescribeDifference(Everything(), before);
}

}  // namespace
}  // namespace crash_test
