// The crash tests' own judges: what counts as "completed a plan in one line and
// went back to the menu", and reading a "Runtime error NNN at" report. A judge
// that passed a wrong run would let a fault through every crash test. And the
// harness itself: a program that was to be stopped but ended first is
// collected with its status, and the shim refuses a setting it cannot carry
// out instead of running without the fault.
#include <gtest/gtest.h>

#include <signal.h>

#include <set>
#include <string>
#include <vector>

#include "tests/crash/crash_fixture.h"
#include "tests/support/fault_injection.h"
#include "tests/support/filemaint_host.h"

namespace {

// filemaint's console for "1\n1\n" when there is nothing to complete: the
// selection prompt, then the end of the input.
const std::string kBanner(fm_test::kBanner);
const std::string kMenu(fm_test::kMenuPass);
const std::string kBoard(fm_test::kBoardAsk);
const std::string kSelect(fm_test::kSelectAsk);
const std::string kNormal = kBanner + kMenu + kBoard + "\n" + kSelect + "\n";

struct ShapeCase {
  std::string name;
  std::string output;  // UTF-8
  bool oneLine;
};

void PrintTo(const ShapeCase& c, std::ostream* out) { *out << c.name; }

class BoardPromptShape : public ::testing::TestWithParam<ShapeCase> {};

TEST_P(BoardPromptShape, IsJudged) {
  const ShapeCase& c = GetParam();
  std::string verdict = faults::CheckOneLineAtBoardPrompt(Console(c.output), Console(kNormal));
  EXPECT_EQ(verdict.empty(), c.oneLine) << verdict;
}

INSTANTIATE_TEST_SUITE_P(
    Outputs, BoardPromptShape,
    ::testing::Values(
        ShapeCase{"one line after the board prompt, then the menu", kBanner + kMenu + kBoard + "\nDONE\n" + kMenu,
                  true},
        ShapeCase{"the line directly after the prompt", kBanner + kMenu + kBoard + "DONE\n" + kMenu, true},
        ShapeCase{"two lines", kBanner + kMenu + kBoard + "\nDONE\nAGAIN\n" + kMenu, false},
        ShapeCase{"no line", kBanner + kMenu + kBoard + "\n" + kMenu, false},
        ShapeCase{"the step goes on to the selection prompt",
                  kBanner + kMenu + kBoard + "\nDONE\n" + kSelect + "\n", false},
        ShapeCase{"the line before the board prompt", kBanner + "DONE\n" + kMenu + kBoard + kMenu, false},
        ShapeCase{"the run as without a plan", kNormal, false}),
    CaseName<ShapeCase>);

TEST(RuntimeErrorReport, StatusIsReadFromTheLine) {
  EXPECT_EQ(faults::ReportedRuntimeError("menu\r\nRuntime error 030 at open files02.bbs.\r\n"), 30);
  EXPECT_EQ(faults::ReportedRuntimeError("Runtime error 004 at open F01\\FILE0002.BIN."), 4);
  EXPECT_EQ(faults::ReportedRuntimeError("Runtime error 30 at open files02.bbs."), -1);
  EXPECT_EQ(faults::ReportedRuntimeError("no report\r\n"), -1);
}

// The standard boards' stored files name the live entries that own them, and
// a file gone from the tree is found lost (unless the sysop deleted it).
TEST(NothingLost, TheOwnersAreReadFromTheStoredFilesAndAMissingOneIsFound) {
  ScratchDir dir;
  crash_test::WriteStandardBoards(dir.path());
  const faults::Tree stored =
      faults::ReadHostFiles(crash_test::WorkDirectory(dir.path(), crash_test::HostKind::kFileBoards)).stored;
  const faults::StoredNames names = faults::StoredNamesIn(stored);
  EXPECT_EQ(names.withData, (std::set<std::string>{"ALPHA.LZH", "BRAVO.LZH", "DELTA.LZH", "FOXTROT.LZH",
                                                   "GOLF.LZH", "HOTEL.LZH"}));
  EXPECT_EQ(names.withDescription,
            (std::set<std::string>{"ALPHA.LZH", "BRAVO.LZH", "FOXTROT.LZH", "GOLF.LZH", "HOTEL.LZH"}));
  EXPECT_EQ(faults::CheckNothingLost(stored, names, {}), std::vector<std::string>{});

  faults::Tree withoutOne = stored;
  ASSERT_EQ(withoutOne.erase("F01/FILE0002.BIN"), 1u);
  ASSERT_EQ(withoutOne.erase("F01/MESS/MESS0002.TXT"), 1u);
  EXPECT_EQ(faults::CheckNothingLost(withoutOne, names, {}),
            (std::vector<std::string>{"the data file of BRAVO.LZH is lost", "the description of BRAVO.LZH is lost"}));
  EXPECT_EQ(faults::CheckNothingLost(withoutOne, names, {"BRAVO.LZH"}), std::vector<std::string>{});
}

// lastid without IDS.BBS says so and ends with status 2 before any change.
TEST(StartAndStop, AProgramThatEndsBeforeTheCallIsCollectedWithItsStatusAndOutput) {
  ScratchDir dir;
  crash_test::WriteUserHost(dir.path());
  std::filesystem::remove(dir / "IDS.BBS");
  const faults::Invocation run =
      crash_test::InvocationIn(dir.path(), crash_test::HostKind::kUsers, {"lastid", "Y\n"});
  const RunResult alone = faults::RunWithFault(run, faults::Fault{});
  ASSERT_EQ(alone.exitCode, 2) << crash_test::ShownConsole(alone.output);
  faults::Fault stop;
  stop.at = 1;

  faults::StoppedProgram program = faults::StartAndStop(run, stop);

  EXPECT_FALSE(program.stopped);
  EXPECT_EQ(program.started.pid, -1);
  EXPECT_EQ(program.result.exitCode, alone.exitCode);
  EXPECT_EQ(program.result.output, alone.output);
  EXPECT_EQ(faults::ContinueAndWait(program).output, alone.output);
}

TEST(FaultShim, RefusesASettingItCannotCarryOut) {
  struct Setting {
    faults::Fault fault;
    std::string said;
  };
  faults::Fault unknownErrno;
  unknownErrno.failPath = "IDS.BBS";
  unknownErrno.failOps = "open";
  unknownErrno.failErrno = "EWHATEVER";
  faults::Fault withoutOps;
  withoutOps.failPath = "IDS.BBS";
  faults::Fault unknownAction;
  unknownAction.at = 1;
  unknownAction.action = "explode";
  faults::Fault powerWithoutJournal;
  powerWithoutJournal.at = 1;
  powerWithoutJournal.action = "power";
  for (const Setting& setting : {Setting{unknownErrno, "unknown errno name in MIRUN_FAULT_ERRNO: EWHATEVER"},
                                 Setting{withoutOps, "MIRUN_FAULT_PATH without MIRUN_FAULT_OPS: IDS.BBS"},
                                 Setting{unknownAction, "unknown MIRUN_FAULT_ACTION: explode"},
                                 Setting{powerWithoutJournal, "a power loss needs MIRUN_FAULT_JOURNAL"}}) {
    ScratchDir dir;
    crash_test::WriteUserHost(dir.path());
    RunResult run = faults::RunWithFault(
        crash_test::InvocationIn(dir.path(), crash_test::HostKind::kUsers, {"lastid", "Y\n"}), setting.fault);
    EXPECT_EQ(run.signal, SIGABRT) << setting.said;
    EXPECT_NE(run.errors.find("mirun_fault_shim: " + setting.said + "\n"), std::string::npos) << run.errors;
  }
}

}  // namespace
