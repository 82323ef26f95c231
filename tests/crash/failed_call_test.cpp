// Calls that fail for a reason other than a crash. An archive whose
// description cannot be moved after its data file was puts the data file back.
// A lookup that fails for a reason other than absence is reported through the
// I/O error report and never taken for a missing file: "absent means absent".
#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <map>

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

// A lookup that fails with an error (an open, a stat, the reading of a
// directory): the run ends with its report, and the host's files are as they
// were.
struct LookupFailureCase {
  std::string name;
  Run run;
  std::string path;  // the failing lookup's path ("$": at its end)
  std::string ops;   // the lookups that fail: open, stat, readdir
  std::string error;
  int status;
  long match = 0;    // only the match-th such lookup fails; 0: every one
};

void PrintTo(const LookupFailureCase& c, std::ostream* out) { *out << c.name; }

class LookupFailureTest : public ::testing::TestWithParam<LookupFailureCase> {};

TEST_P(LookupFailureTest, IsReportedAndChangesNothing) {
  const LookupFailureCase& c = GetParam();
  ScratchDir dir;
  WriteStandardBoards(dir.path());
  const faults::HostFiles before = faults::ReadHostFiles(Work(dir));
  faults::Fault fault;
  fault.failPath = c.path;
  fault.failOps = c.ops;
  fault.failErrno = c.error;
  fault.failMatch = c.match;

  const faults::CountedRun counted =
      faults::CountChangingCalls(InvocationIn(dir.path(), HostKind::kFileBoards, c.run), fault);

  const RunResult& run = counted.result;
  EXPECT_TRUE(std::any_of(counted.lookups.begin(), counted.lookups.end(),
                          [](const faults::MatchedLookup& lookup) { return lookup.error != 0; }))
      << "no " << c.ops << " of a path ending in " << c.path << " was failed";
  EXPECT_EQ(run.exitCode, c.status) << ShownConsole(run.output);
  EXPECT_EQ(faults::ReportedRuntimeError(run.output), c.status)
      << "no \"Runtime error\" report of the failed " << c.ops << ": " << ShownConsole(run.output);
  // Standard error says what failed, in the words of the errno.
  const std::map<std::string, int> errnos = {{"EIO", EIO}, {"EMFILE", EMFILE}};
  EXPECT_NE(run.errors.find(std::string(": ") + std::strerror(errnos.at(c.error)) + "\n"), std::string::npos)
      << run.errors;
  const faults::HostFiles after = faults::ReadHostFiles(Work(dir));
  EXPECT_TRUE(after.State() == before.State())
      << "a " << c.ops << " that failed with " << c.error << " was taken for a missing file: "
      << faults::DescribeDifference(after.State(), before.State());
  EXPECT_TRUE(BenignLeftovers(after.leftovers)) << "left behind: " << faults::DescribeDifference(after.leftovers, {});
}

INSTANTIATE_TEST_SUITE_P(
    AbsentMeansAbsent, LookupFailureTest,
    ::testing::Values(
        LookupFailureCase{"move whose destination list fails to open with EIO", {"filemaint", "2\n1\n2\n2\n"},
                          "files02.bbs$", "open", "EIO", 30},
        LookupFailureCase{"move of an entry whose data file fails to open with EMFILE",
                          {"filemaint", "2\n1\n2\n2\n"}, "F01/FILE0002.BIN$", "open", "EMFILE", 4},
        LookupFailureCase{"tidy deleting an entry whose data file fails to open with EMFILE",
                          {"filemaint", "1\n1\n2\n"}, "F01/FILE0002.BIN$", "open", "EMFILE", 4},
        LookupFailureCase{"review of an entry whose data file fails to open with EMFILE",
                          {"filemaint", "3\n1\n1\n"}, "F01/FILE0002.BIN$", "open", "EMFILE", 4},
        LookupFailureCase{"tidy renumbering an entry whose data file fails to stat with EIO",
                          {"filemaint", "1\n1\n2\n"}, "F01/FILE0004.BIN$", "stat", "EIO", 30},
        LookupFailureCase{"review whose board directory fails to be read with EIO", {"filemaint", "3\n1\n"},
                          "work/F01$", "readdir", "EIO", 30},
        LookupFailureCase{"tidy whose look for a plan left behind fails to read the directory with EIO",
                          {"filemaint", "1\n1\n2\n"}, "work$", "readdir", "EIO", 30, 1},
        LookupFailureCase{"audit whose fboards.cfg fails to open with EIO",
                          {"filemaint", "", {"--check"}}, "host/fboards.cfg$", "open", "EIO", 30},
        // The programs' own load: only a file not found, read-only or not
        // permitted counts as missing.
        LookupFailureCase{"filemaint whose define.cfg fails to open with EIO", {"filemaint", "0\n"},
                          "host/define.cfg$", "open", "EIO", 30},
        LookupFailureCase{"entrylist whose channel.cfg fails to open with EMFILE", {"entrylist", ""},
                          "host/channel.cfg$", "open", "EMFILE", 4},
        LookupFailureCase{"entryinst whose boards.cfg fails to open with EIO", {"entryinst", ""},
                          "host/boards.cfg$", "open", "EIO", 30},
        LookupFailureCase{"filemaint whose optional fboards.cfg fails to open with EIO", {"filemaint", "1\n1\n"},
                          "host/fboards.cfg$", "open", "EIO", 30},
        LookupFailureCase{"lastid whose optional fboards.cfg fails to open with EIO", {"lastid", "Y\n"},
                          "host/fboards.cfg$", "open", "EIO", 30},
        LookupFailureCase{"entrylist whose optional fboards.cfg fails to open with EMFILE", {"entrylist", ""},
                          "host/fboards.cfg$", "open", "EMFILE", 4}),
    CaseName<LookupFailureCase>);

}  // namespace
}  // namespace crash_test
