// A hang-up, termination or quit that arrives while a step changes the disk
// waits for the step to be complete: the program stopped at each changing call
// of a step is sent the signal, continued, and must end by that signal with
// the step whole on disk, its plan gone and its console lines shown. A console
// whose reader went away meanwhile ends the run by SIGPIPE the same way.
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>

#include "tests/crash/crash_fixture.h"

namespace {

using namespace crash_test;

struct SignalCase {
  std::string name;
  HostKind kind;
  void (*setup)(const fs::path& root);
  Run step;
  int signal;
  std::string shownAtTheEnd;  // UTF-8: a console line of the step's last part
  std::string firstKind;      // a step without a plan begins at its first call of this kind
};

void PrintTo(const SignalCase& c, std::ostream* out) { *out << c.name; }

class HeldSignal : public ::testing::TestWithParam<SignalCase> {};

// The index of the first changing call that belongs to the step itself: the
// creation of its plan (under its temporary name), or for a step without a
// plan its first change.
long FirstCallOfTheStep(const std::vector<faults::ChangingCall>& calls, const std::string& firstKind) {
  for (const faults::ChangingCall& call : calls) {
    std::string lower = call.path;
    std::transform(lower.begin(), lower.end(), lower.begin(), [](unsigned char ch) { return std::tolower(ch); });
    if (firstKind.empty() ? call.kind == "create" && lower.ends_with(".$pl") : call.kind == firstKind) {
      return call.index;
    }
  }
  return -1;
}

TEST_P(HeldSignal, TakesEffectWhenTheStepIsComplete) {
  const SignalCase& c = GetParam();
  const Outcome whole = RunSequence(c.kind, c.setup, {c.step});

  ScratchDir probeDir;
  c.setup(probeDir.path());
  const faults::CountedRun counted =
      faults::CountChangingCalls(InvocationIn(probeDir.path(), c.kind, c.step));
  const long first = FirstCallOfTheStep(counted.calls, c.firstKind);
  ASSERT_GT(first, 0) << "no call of the step found";
  const long last = static_cast<long>(counted.calls.size());

  for (long n = first; n <= last; ++n) {
    SCOPED_TRACE("stopped before call " + std::to_string(n) + " of " + std::to_string(last) + " (" +
                 faults::Describe(counted.calls[static_cast<std::size_t>(n - 1)], probeDir.path()) + ")");
    ScratchDir dir;
    c.setup(dir.path());
    faults::Fault stop;
    stop.at = n;
    stop.action = "stop";
    faults::StoppedProgram program = faults::StartAndStop(InvocationIn(dir.path(), c.kind, c.step), stop);
    ASSERT_TRUE(program.stopped);
    if (c.signal == SIGPIPE) {
      // The reader of the console goes away: the step's lines meet a broken pipe.
      ::close(program.started.outFd);
      program.started.outFd = -1;
    } else {
      ASSERT_EQ(::kill(program.started.pid, c.signal), 0);
    }
    RunResult ended = faults::ContinueAndWait(program);

    EXPECT_EQ(ended.signal, c.signal) << "the program did not end by the signal: " << ShownConsole(ended.output);
    const faults::HostFiles files = faults::ReadHostFiles(WorkDirectory(dir.path(), c.kind));
    EXPECT_TRUE(files.State() == whole.files.State())
        << "the step is not whole: " << faults::DescribeDifference(files.State(), whole.files.State());
    for (const auto& entry : fs::directory_iterator(WorkDirectory(dir.path(), c.kind))) {
      EXPECT_NE(entry.path().extension(), ".pln") << "a plan is left: " << entry.path().filename();
    }
    if (c.signal != SIGPIPE) {
      EXPECT_NE(ended.output.find(ToSjis(c.shownAtTheEnd)), std::string::npos)
          << "the step's lines were not shown: " << ShownConsole(ended.output);
    }
  }
}

// entryinst ending through the I/O error report writes back what its boards
// so far made: a hang-up during that write-back waits for it too, and the run
// ends with the report's status and the same user file as without the signal.
TEST(HeldSignalBeforeReport, EntryinstWritesBackWhole) {
  const crash_test::Run entryinst{"entryinst", ""};
  faults::Fault failingList;
  failingList.failPath = "B02/EXCEPT.LST$";
  failingList.failOps = "open";
  failingList.failErrno = "EIO";
  ScratchDir referenceDir;
  WriteUserHost(referenceDir.path());
  RunResult reference = faults::RunWithFault(InvocationIn(referenceDir.path(), HostKind::kUsers, entryinst), failingList);
  ASSERT_EQ(reference.exitCode, 30) << ShownConsole(reference.output);
  const Bytes written = ReadBytesFromFile(referenceDir.path() / "IDS.BBS");

  ScratchDir dir;
  WriteUserHost(dir.path());
  ASSERT_NE(ReadBytesFromFile(dir.path() / "IDS.BBS"), written) << "the first board changes nothing";
  faults::Fault stop = failingList;
  stop.at = 1;
  stop.kinds = "write";
  stop.onlyPath = "IDS.BBS";
  stop.action = "stop";
  faults::StoppedProgram program = faults::StartAndStop(InvocationIn(dir.path(), HostKind::kUsers, entryinst), stop);
  ASSERT_TRUE(program.stopped) << ShownConsole(program.result.output);
  ASSERT_EQ(::kill(program.started.pid, SIGHUP), 0);
  RunResult ended = faults::ContinueAndWait(program);
  EXPECT_EQ(ended.signal, 0);
  EXPECT_EQ(ended.exitCode, 30) << ShownConsole(ended.output);
  EXPECT_EQ(faults::ReportedRuntimeError(ended.output), 30) << ShownConsole(ended.output);
  EXPECT_EQ(ReadBytesFromFile(dir.path() / "IDS.BBS"), written);
}

INSTANTIATE_TEST_SUITE_P(
    Steps, HeldSignal,
    ::testing::Values(
        SignalCase{"tidy hung up", HostKind::kFileBoards, WriteStandardBoards, {"filemaint", "1\n1\n2\n0\n"},
                   SIGHUP, "F01\\FOXTROT.LZH", ""},
        SignalCase{"move terminated", HostKind::kFileBoards, WriteStandardBoards, {"filemaint", "2\n1\n1\n2\n0\n"},
                   SIGTERM, "移動先の", ""},
        SignalCase{"review deleting an entry hung up", HostKind::kFileBoards, WriteBoardsWithMismatch,
                   {"filemaint", "3\n1\n1\n0\n"}, SIGHUP, "ファイルサイズ不整合。", ""},
        SignalCase{"tidy whose console's reader goes away", HostKind::kFileBoards, WriteStandardBoards,
                   {"filemaint", "1\n1\n2\n0\n"}, SIGPIPE, "", ""},
        SignalCase{"lastid quit", HostKind::kUsers, WriteUserHost, {"lastid", "Y\n"}, SIGQUIT, "抹消しました。", ""},
        SignalCase{"entryinst hung up during its write-back", HostKind::kUsers, WriteUserHost, {"entryinst", ""},
                   SIGHUP, "終了しました。", "write"}),
    CaseName<SignalCase>);

}  // namespace
