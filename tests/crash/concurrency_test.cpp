// Two programs on one board or one user file at once: the first is stopped by
// the shim just before one of its changing calls (each in turn) while the
// second runs to its end, then the first goes on. The outcome is one of the
// two sequential ones, or the second refused at once: it said one line,
// changed nothing and ended as a refusal does (filemaint back at its menu,
// entryinst and lastid with status 1).
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <unistd.h>

#include "tests/crash/crash_fixture.h"

namespace crash_test {
namespace {

struct PairCase {
  std::string name;
  HostKind kind;
  void (*setup)(const fs::path& root);
  Run first;             // stopped mid-step
  Run second;            // runs meanwhile
  int refusalStatus;     // the second's status when it refuses
  std::string notFound;  // what the second must not say: that the file is missing (UTF-8)
};

void PrintTo(const PairCase& c, std::ostream* out) { *out << c.name; }

class ConcurrencyTest : public ::testing::TestWithParam<PairCase> {};

TEST_P(ConcurrencyTest, OutcomeIsSequentialOrACleanRefusal) {
  const PairCase& c = GetParam();
  faults::CountedRun counted;
  fs::path countedDir;  // the counted calls' paths lie below it
  {
    ScratchDir dir;
    c.setup(dir.path());
    countedDir = dir.path();
    counted = faults::CountChangingCalls(InvocationIn(dir.path(), c.kind, c.first));
  }
  const long total = static_cast<long>(counted.calls.size());
  ASSERT_GT(total, 0) << "the first program changes nothing";
  const Outcome firstOnly = RunSequence(c.kind, c.setup, {c.first});
  const Outcome firstThenSecond = RunSequence(c.kind, c.setup, {c.first, c.second});
  const Outcome secondThenFirst = RunSequence(c.kind, c.setup, {c.second, c.first});
  const std::string& secondAlone = secondThenFirst.outputs[0];
  ASSERT_FALSE(firstOnly.files.State() == firstThenSecond.files.State()) << "the second program must change something";

  for (long n = 1; n <= total; ++n) {
    SCOPED_TRACE("the first program stopped before changing call " + std::to_string(n) + " of " +
                 std::to_string(total));
    ScratchDir dir;
    c.setup(dir.path());
    const fs::path work = WorkDirectory(dir.path(), c.kind);
    faults::Fault stop;
    stop.at = n;
    faults::StoppedProgram first = faults::StartAndStop(InvocationIn(dir.path(), c.kind, c.first), stop);
    faults::ContinueAtEnd guard{first};
    ASSERT_TRUE(first.stopped) << faults::WhyNotStopped(first, dir.path(), counted.calls, countedDir, n)
                               << "; console: " << ShownConsole(first.result.output);

    const faults::HostFiles whileStopped = faults::ReadHostFiles(work);
    // The second never waits for the first: it ends by itself, however slowly
    // a busy machine runs it; one that hangs is killed at the run's time limit.
    RunResult second = faults::RunWithFault(InvocationIn(dir.path(), c.kind, c.second), faults::Fault{});
    const faults::HostFiles afterSecond = faults::ReadHostFiles(work);
    RunResult firstEnd = faults::ContinueAndWait(first);
    const faults::HostFiles ended = faults::ReadHostFiles(work);

    ASSERT_EQ(second.signal, 0) << "the second program " << Describe(c.second)
                                << " did not end by itself while the first was stopped: "
                                << second.errors;
    EXPECT_EQ(firstEnd.exitCode, 0) << "the first program did not end normally: "
                                    << ShownConsole(firstEnd.output);
    const faults::Tree state = ended.State();
    bool refused = state == firstOnly.files.State();
    if (refused) {
      EXPECT_TRUE(afterSecond.State() == whileStopped.State()) << "the second program refused but changed "
          << faults::DescribeDifference(afterSecond.State(), whileStopped.State());
      EXPECT_TRUE(afterSecond.leftovers == whileStopped.leftovers) << "the second program refused but left "
          << faults::DescribeDifference(afterSecond.leftovers, whileStopped.leftovers);
      EXPECT_EQ(second.exitCode, c.refusalStatus) << ShownConsole(second.output);
      EXPECT_EQ(second.output.find(Console(c.notFound)), std::string::npos)
          << "the second program took the file in use for a missing one: " << ShownConsole(second.output);
      std::string shape = c.second.program == "filemaint"
                              ? faults::CheckOneLineAtBoardPrompt(second.output, secondAlone)
                              : faults::CheckOneLineOnly(second.output);
      EXPECT_EQ(shape, "") << "the refusal is not one line: " << ShownConsole(second.output);
    } else {
      EXPECT_TRUE(state == firstThenSecond.files.State() || state == secondThenFirst.files.State())
          << "neither sequential outcome (first then second: "
          << faults::DescribeDifference(state, firstThenSecond.files.State())
          << " | second then first: " << faults::DescribeDifference(state, secondThenFirst.files.State())
          << " | the second refused: " << faults::DescribeDifference(state, firstOnly.files.State()) << ")";
      EXPECT_EQ(second.exitCode, 0) << ShownConsole(second.output);
    }
    EXPECT_TRUE(BenignLeftovers(ended.leftovers)) << "left behind: " << faults::DescribeDifference(ended.leftovers, {});
  }
}

// A move cut short leaves its plan on its first board; while another program
// holds that board, even only to read it, the plan is neither completed nor
// passed over: a step on the move's other board is refused, and once the
// board is free the plan is completed first.
TEST(PlanLeftBehind, IsNotPassedOverWhileItsFirstBoardIsHeld) {
  ScratchDir dir;
  WriteStandardBoards(dir.path());
  const fs::path work = WorkDirectory(dir.path(), HostKind::kFileBoards);
  const crash_test::Run move{"filemaint", "2\n1\n2\n2\n"};
  faults::Fault cut;
  cut.at = 2;
  cut.kinds = "rename";  // after the plan is put in place
  RunResult killed = faults::RunWithFault(InvocationIn(dir.path(), HostKind::kFileBoards, move), cut);
  ASSERT_EQ(killed.signal, SIGKILL);
  ASSERT_TRUE(fs::exists(work / "files01.pln"));
  const faults::HostFiles cutShort = faults::ReadHostFiles(work);

  const crash_test::Run tidyOfTwo{"filemaint", "1\n2\n1\n"};
  {
    int fd = ::open((work / "F01").c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(::flock(fd, LOCK_SH | LOCK_NB), 0);
    RunResult refused = faults::RunWithFault(InvocationIn(dir.path(), HostKind::kFileBoards, tidyOfTwo), {});
    ::close(fd);
    EXPECT_EQ(refused.exitCode, 0) << ShownConsole(refused.output);
    EXPECT_NE(refused.output.find(Console("そのボードは他のプログラムが使用中です。\n")), std::string::npos)
        << ShownConsole(refused.output);
    const faults::HostFiles after = faults::ReadHostFiles(work);
    EXPECT_TRUE(after.State() == cutShort.State()) << faults::DescribeDifference(after.State(), cutShort.State());
    EXPECT_TRUE(fs::exists(work / "files01.pln"));
  }
  RunResult completed = faults::RunWithFault(InvocationIn(dir.path(), HostKind::kFileBoards, tidyOfTwo), {});
  EXPECT_EQ(completed.exitCode, 0) << ShownConsole(completed.output);
  EXPECT_FALSE(fs::exists(work / "files01.pln")) << ShownConsole(completed.output);
  const faults::HostFiles moved = RunSequence(HostKind::kFileBoards, WriteStandardBoards, {move}).files;
  const faults::HostFiles now = faults::ReadHostFiles(work);
  EXPECT_TRUE(now.State() == moved.State()) << faults::DescribeDifference(now.State(), moved.State());
}

INSTANTIATE_TEST_SUITE_P(
    TwoAtOnce, ConcurrencyTest,
    ::testing::Values(
        PairCase{"two tidies of one board", HostKind::kFileBoards, WriteStandardBoards, {"filemaint", "1\n1\n2\n"},
                 {"filemaint", "1\n1\n1\n"}, 0, "そのボードは存在しません。"},
        PairCase{"a move into a board while it is tidied", HostKind::kFileBoards, WriteStandardBoards,
                 {"filemaint", "1\n2\n1\n"}, {"filemaint", "2\n1\n2\n2\n"}, 0, "そのボードは存在しません。"},
        PairCase{"a tidy of a board while an entry moves into it", HostKind::kFileBoards, WriteStandardBoards,
                 {"filemaint", "2\n1\n2\n2\n"}, {"filemaint", "1\n2\n1\n"}, 0, "そのボードは存在しません。"},
        PairCase{"entryinst during lastid", HostKind::kUsers, WriteUserHost, {"lastid", "Y\n"},
                 {"entryinst", ""}, 1, "IDS.BBS がありません。"}),
    CaseName<PairCase>);

}  // namespace
}  // namespace crash_test
