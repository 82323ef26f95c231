// What the programs write on standard error when a run ends with a non-zero
// status or a file is taken for missing although it is there: one line of the
// program's name, the Linux path and the cause. Here the ends that the other
// tests do not reach: a user file held by another program, a step of an
// earlier run left behind, a file of another user, a FIFO, a console with an
// I/O error, and a line in the console's UTF-8 mode.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <csignal>

#include "tests/crash/crash_fixture.h"
#include "tests/support/host_tree.h"

namespace crash_test {
namespace {

const std::string kUserFileBusy = "IDS.BBS は他のプログラムが使用中です。\n";

RunResult RunUserTool(const ScratchDir& dir, const crash_test::Run& run) {
  return faults::RunWithFault(InvocationIn(dir.path(), HostKind::kUsers, run), faults::Fault{});
}

// Another program holds the user file: each tool refuses with status 1, and
// standard error says so.
TEST(Diagnostics, AUserFileThatAnotherProgramHolds) {
  ScratchDir dir;
  WriteUserHost(dir.path());
  int fd = ::open(dir.path().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  ASSERT_GE(fd, 0);
  ASSERT_EQ(::flock(fd, LOCK_EX | LOCK_NB), 0);
  const Tree before = Snapshot(dir.path());
  for (const crash_test::Run& run : {crash_test::Run{"entryinst", ""}, crash_test::Run{"entrylist", ""}, crash_test::Run{"lastid", "Y\n"}}) {
    SCOPED_TRACE(run.program);
    RunResult result = RunUserTool(dir, run);
    EXPECT_EQ(result.exitCode, 1);
    EXPECT_EQ(result.output, Console(kUserFileBusy));
    EXPECT_EQ(result.errors,
              Diagnostic(run.program, dir / "IDS.BBS",
                         "in use by another program (run this one again when that one has ended)"));
  }
  ::close(fd);
  EXPECT_EQ(Snapshot(dir.path()), before);
}

// A user host where lastid was killed at its second rename, after it put its
// plan in place (IDS.PLN, spelled after IDS.BBS; the first rename is the
// plan's own, from its temporary name).
void CutLastIdBeforeItsExchange(const ScratchDir& dir) {
  WriteUserHost(dir.path());
  faults::Fault kill;
  kill.at = 2;
  kill.kinds = "rename";
  RunResult cut = faults::RunWithFault(InvocationIn(dir.path(), HostKind::kUsers, {"lastid", "Y\n"}), kill);
  ASSERT_EQ(cut.signal, SIGKILL) << ShownConsole(cut.output);
  ASSERT_TRUE(fs::exists(dir / "IDS.PLN"));
}

// The next run completes that plan and ends with status 1, saying so on both
// outputs.
TEST(Diagnostics, AStepOfAnEarlierRunCompleted) {
  ScratchDir dir;
  ASSERT_NO_FATAL_FAILURE(CutLastIdBeforeItsExchange(dir));

  RunResult next = RunUserTool(dir, {"lastid", "Y\n"});
  EXPECT_EQ(next.exitCode, 1);
  EXPECT_EQ(ShownConsole(next.output), "前回中断された処理を完了しました。 (ids.pln)\r\n");
  EXPECT_EQ(next.errors,
            Diagnostic("lastid", dir / "IDS.PLN",
                       "an earlier run cut short was completed, and nothing else was done (run this one again)"));
}

// The same plan over files that match no point of its step: nothing changes,
// status 1.
TEST(Diagnostics, AStepOfAnEarlierRunThatCannotBeCompleted) {
  ScratchDir dir;
  ASSERT_NO_FATAL_FAILURE(CutLastIdBeforeItsExchange(dir));
  // The new file, which the exchange was to put in place, is gone.
  fs::remove(dir / "IDSNEW.$$$");
  const Tree before = Snapshot(dir.path());

  RunResult next = RunUserTool(dir, {"entryinst", ""});
  EXPECT_EQ(next.exitCode, 1);
  EXPECT_EQ(ShownConsole(next.output),
            "前回中断された処理を完了できません。 (ids.pln)\r\n（計画と内容が異なるファイル: IDSNEW.$$$）\r\n");
  EXPECT_EQ(next.errors,
            Diagnostic("entryinst", dir / "IDS.PLN",
                       "an earlier run cut short cannot be completed: the files match no point of its step "
                       "(nothing was changed)"));
  EXPECT_EQ(Snapshot(dir.path()), before);
}

// Files of the host that the user who runs a program may not write, as root
// sees them when it runs a program as another user: the configuration (then
// " がありません") or IDS.BBS (then the I/O error report of the open: a file
// that the kernel refuses to this user is there, not missing).
TEST(Diagnostics, FilesThatTheUserMayNotWrite) {
  if (::geteuid() != 0) GTEST_SKIP() << "running a program as another user needs root";
  const std::string cause = "Permission denied (the programs open the host's files for reading and writing)";
  for (bool configurationWritable : {false, true}) {
    SCOPED_TRACE(configurationWritable ? "IDS.BBS" : "define.cfg");
    ScratchDir dir;
    WriteUserHost(dir.path());
    fs::permissions(dir.path(), fs::perms::all, fs::perm_options::add);  // the other user may enter it
    if (configurationWritable) {
      for (const char* name : {"define.cfg", "channel.cfg", "boards.cfg", "fboards.cfg"}) {
        fs::permissions(dir / name, fs::perms::all, fs::perm_options::add);
      }
    }
    RunOptions options;
    options.cwd = dir.path();
    options.closedInput = true;
    options.runAsUser = 65534;  // nobody
    RunResult run = RunProgram("entrylist", options);
    if (configurationWritable) {
      EXPECT_EQ(run.exitCode, 5);
      EXPECT_EQ(run.output, "Runtime error 005 at open IDS.BBS.\r\n");
      EXPECT_EQ(run.errors, Diagnostic("entrylist", dir / "IDS.BBS", cause));
    } else {
      EXPECT_EQ(run.exitCode, 1);
      EXPECT_EQ(run.output, (dir / "define.cfg").string() + Console(" がありません\n"));
      EXPECT_EQ(run.errors, Diagnostic("entrylist", dir / "define.cfg", cause));
    }
  }
}

// The refusals by mode that have no errno of their own, said in words.
TEST(Diagnostics, AFifoOrADirectoryInTheUserFilesPlace) {
  const std::pair<bool, std::string> cases[] = {{true, "a FIFO, not a regular file"}, {false, "Is a directory"}};
  for (const auto& [fifo, cause] : cases) {
    SCOPED_TRACE(cause);
    ScratchDir dir;
    WriteUserHost(dir.path());
    fs::remove(dir / "IDS.BBS");
    if (fifo) {
      ASSERT_EQ(::mkfifo((dir / "IDS.BBS").c_str(), 0644), 0);
    } else {
      fs::create_directory(dir / "IDS.BBS");
    }
    RunResult run = RunUserTool(dir, {"entryinst", ""});
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_EQ(ShownConsole(run.output), "IDS.BBS がありません。\r\n");
    EXPECT_EQ(run.errors, Diagnostic("entryinst", dir / "IDS.BBS", cause));
  }
}

// Standard output on a file whose write fails with an I/O error: the report's
// status 29, and standard error names standard output.
TEST(Diagnostics, AConsoleWithAnIoError) {
  ScratchDir dir;
  WriteUserHost(dir.path());
  faults::Invocation run;
  run.program = "/bin/sh";
  run.options.args = {"-c", "exec \"$0\" >\"$1\"", ProgramPath("entrylist").string(), (dir / "out.txt").string()};
  run.options.cwd = dir.path();
  run.options.closedInput = true;
  faults::Fault fault;
  fault.at = 1;
  fault.kinds = "write";
  fault.onlyPath = "out.txt";
  fault.action = "errno:EIO";
  RunResult result = faults::RunWithFault(run, fault);
  EXPECT_EQ(result.exitCode, 29);
  EXPECT_EQ(result.errors, "entrylist: standard output: Input/output error\n");
}

// In UTF-8 mode a line is converted as the console's text is: the Shift-JIS
// name the program built shows as UTF-8.
TEST(Diagnostics, ALineFollowsTheConsolesMode) {
  ScratchDir dir;
  RunOptions options;
  options.cwd = dir.path();
  options.closedInput = true;
  options.env["BBSMES"] = ToSjis("C:\\ソフト\\");
  options.env["MIRUN_CONSOLE"] = "UTF-8";
  RunResult run = RunProgram("entrylist", options);
  EXPECT_EQ(run.exitCode, 1);
  EXPECT_EQ(run.output, "C:\\ソフト\\define.cfg がありません\n");
  EXPECT_EQ(run.errors, "entrylist: C:\\ソフト\\define.cfg: drive C: is not mapped (set MIRUN_DRIVE_C)\n");
}

}  // namespace
}  // namespace crash_test
