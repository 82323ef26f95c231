// Calls that fail for a reason other than a crash. An archive whose
// description cannot be moved after its data file was puts the data file back.
// An open that fails for a reason other than absence is reported through the
// I/O error report and never taken for a missing file: "absent means absent".
#include <gtest/gtest.h>

#include "tests/crash/crash_fixture.h"

namespace crash_test {
namespace {

fs::path Work(const ScratchDir& dir) { return WorkDirectory(dir.path(), HostKind::kFileBoards); }

RunResult RunIn(const ScratchDir& dir, const Run& run, const faults::Fault& fault) {
  return faults::RunWithFault(InvocationIn(dir.path(), HostKind::kFileBoards, run), fault);
}

TEST(ArchiveFailure, DescriptionThatCannotMovePutsTheDataFileBack) {
  ScratchDir dir;
  WriteBoardsWithMismatch(dir.path());
  const faults::HostFiles before = faults::ReadHostFiles(Work(dir));
  // The first rename of entry 2's description fails, after its data file moved.
  faults::Fault fault;
  fault.at = 1;
  fault.kinds = "rename";
  fault.onlyPath = "MESS0002";
  fault.action = "errno:EACCES";

  RunResult run = RunIn(dir, {"filemaint", "3\n1\n4\n"}, fault);

  EXPECT_EQ(run.exitCode, 0) << ShownConsole(run.output);
  EXPECT_NE(run.output.find(Console("MESS0002.TXT: ファイルの保管に失敗しました。\n")), std::string::npos)
      << ShownConsole(run.output);
  const faults::HostFiles after = faults::ReadHostFiles(Work(dir));
  EXPECT_TRUE(after.State() == before.State())
      << "the failed archive must leave entry 2 live with its data file in the board: "
      << faults::DescribeDifference(after.State(), before.State());
}

// A lookup that fails with an error: the run ends with its report, and the
// host's files are as they were.
struct OpenFailureCase {
  std::string name;
  Run run;
  std::string path;  // the failing open's path ("$": at its end)
  std::string error;
  int status;
};

void PrintTo(const OpenFailureCase& c, std::ostream* out) { *out << c.name; }

class OpenFailureTest : public ::testing::TestWithParam<OpenFailureCase> {};

TEST_P(OpenFailureTest, IsReportedAndChangesNothing) {
  const OpenFailureCase& c = GetParam();
  ScratchDir dir;
  WriteStandardBoards(dir.path());
  const faults::HostFiles before = faults::ReadHostFiles(Work(dir));
  faults::Fault fault;
  fault.failPath = c.path;
  fault.failOps = "open";
  fault.failErrno = c.error;

  RunResult run = RunIn(dir, c.run, fault);

  EXPECT_EQ(run.exitCode, c.status) << ShownConsole(run.output);
  EXPECT_EQ(faults::ReportedRuntimeError(run.output), c.status)
      << "no \"Runtime error\" report of the failed open: " << ShownConsole(run.output);
  const faults::HostFiles after = faults::ReadHostFiles(Work(dir));
  EXPECT_TRUE(after.State() == before.State())
      << "an open that failed with " << c.error << " was taken for a missing file: "
      << faults::DescribeDifference(after.State(), before.State());
}

INSTANTIATE_TEST_SUITE_P(
    AbsentMeansAbsent, OpenFailureTest,
    ::testing::Values(
        OpenFailureCase{"move whose destination list fails to open with EIO", {"filemaint", "2\n1\n2\n2\n"},
                        "files02.bbs$", "EIO", 30},
        OpenFailureCase{"move of an entry whose data file fails to open with EMFILE",
                        {"filemaint", "2\n1\n2\n2\n"}, "F01/FILE0002.BIN$", "EMFILE", 4},
        OpenFailureCase{"tidy deleting an entry whose data file fails to open with EMFILE",
                        {"filemaint", "1\n1\n2\n"}, "F01/FILE0002.BIN$", "EMFILE", 4},
        OpenFailureCase{"review of an entry whose data file fails to open with EMFILE",
                        {"filemaint", "3\n1\n1\n"}, "F01/FILE0002.BIN$", "EMFILE", 4}),
    CaseName<OpenFailureCase>);

}  // namespace
}  // namespace crash_test
