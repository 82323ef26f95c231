// Each changing step of the programs cut by a power loss at every call that
// changes the disk: what the step had not made durable is undone (a file's
// unsynced data, whole or torn at a 512-byte boundary; each directory's
// unsynced creations, renames and removals), then the next runs. Right after
// the loss the lists and IDS.BBS are in a state that a kill at some call
// leaves; afterwards nothing is lost or mixed up (or a next run refuses the
// step and changes nothing), every list and IDS.BBS is whole. Also where the
// file system lacks the rename flags, or hard links too.
#include <gtest/gtest.h>

#include "tests/crash/crash_cases.h"

namespace crash_test {
namespace {

// The steps of the crash table that are killed at every call, with a power
// loss there instead.
std::vector<CrashCase> PowerLosses(const std::string& action, const std::string& pass) {
  std::vector<CrashCase> losses;
  for (CrashCase c : ChangingSteps()) {
    if (c.fault.action != "kill" || !c.fault.kinds.empty() || !c.fault.onlyPath.empty()) continue;
    c.fault.action = action;
    c.name = pass + " power loss: " + c.name;
    losses.push_back(std::move(c));
  }
  // A list across a sector boundary, which the torn pass can split.
  CrashCase longList;
  longList.name = pass + " power loss: tidy deleting entry 2 of a list of 972 bytes";
  longList.setup = WriteLongBoards;
  longList.step = {"filemaint", "1\n1\n2\n"};
  longList.fault.action = action;
  longList.next = {{"filemaint", "1\n1\n"}};
  longList.deleted = {"BRAVO.LZH"};
  losses.push_back(longList);
  return losses;
}

class PowerLossTest : public ::testing::TestWithParam<CrashCase> {};

TEST_P(PowerLossTest, EveryLossEndsInASoundState) {
  for (const std::string& fault : RunCrashCase(GetParam())) ADD_FAILURE() << fault;
}

INSTANTIATE_TEST_SUITE_P(Whole, PowerLossTest, ::testing::ValuesIn(PowerLosses("power", "whole")),
                         CaseName<CrashCase>);
INSTANTIATE_TEST_SUITE_P(Torn, PowerLossTest, ::testing::ValuesIn(PowerLosses("power-torn", "torn")),
                         CaseName<CrashCase>);
// The same losses where the programs fall back to other calls: renameat2
// without RENAME_NOREPLACE or RENAME_EXCHANGE, and without hard links too.
INSTANTIATE_TEST_SUITE_P(WholeWithoutRenameFlags, PowerLossTest,
                         ::testing::ValuesIn(OnFileSystem(PowerLosses("power", "whole"), true, false)),
                         CaseName<CrashCase>);
INSTANTIATE_TEST_SUITE_P(WholeWithoutRenameFlagsOrLinks, PowerLossTest,
                         ::testing::ValuesIn(OnFileSystem(PowerLosses("power", "whole"), true, true)),
                         CaseName<CrashCase>);

}  // namespace
}  // namespace crash_test
