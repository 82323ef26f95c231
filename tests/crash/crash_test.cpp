// Each changing step of the programs cut at every call that changes the disk:
// killed there, or (the tidy's, the move's and lastid's writes, syncs, renames
// and removals) failed with an errno, which ends the step with the I/O error
// report or, for a copy of the move on a full disk, with its line of a copy
// that failed; then the next runs of the programs, which complete a plan the
// step left behind or find nothing to do. Afterwards the host is in the state before the step or
// in the state after it, never a mix: every live entry has its own stored
// files, nothing is lost but what the sysop asked to delete, the lists and
// IDS.BBS are whole and present, and no files<nn>.$$$ or ids.$$$ is left (of
// lastid's idsnew.$$$ at most a piece of its copy, which the next lastid that
// goes on replaces). A user tool's step that did not take place leaves the
// older IDS.BAK as it was.
// The same table runs where renameat2 refuses its flags, and where hard links
// are refused too, so that the programs' fallbacks are cut as well.
#include <gtest/gtest.h>

#include "tests/crash/crash_cases.h"

namespace crash_test {
namespace {

class CrashTest : public ::testing::TestWithParam<CrashCase> {};

TEST_P(CrashTest, EveryCutEndsInASoundState) {
  for (const std::string& fault : RunCrashCase(GetParam())) ADD_FAILURE() << fault;
}

INSTANTIATE_TEST_SUITE_P(Steps, CrashTest, ::testing::ValuesIn(ChangingSteps()), CaseName<CrashCase>);
// Where renameat2 refuses RENAME_NOREPLACE and RENAME_EXCHANGE (FUSE, SMB/CIFS),
// and where hard links are refused as well (FAT).
INSTANTIATE_TEST_SUITE_P(StepsWithoutRenameFlags, CrashTest,
                         ::testing::ValuesIn(OnFileSystem(ChangingSteps(), true, false)), CaseName<CrashCase>);
INSTANTIATE_TEST_SUITE_P(StepsWithoutRenameFlagsOrLinks, CrashTest,
                         ::testing::ValuesIn(OnFileSystem(ChangingSteps(), true, true)), CaseName<CrashCase>);

}  // namespace
}  // namespace crash_test
