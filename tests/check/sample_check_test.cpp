// filemaint --check on the sample host that make_sample_host writes: it names
// every problem the sample was built with, and nothing else, and changes
// nothing.
#include <gtest/gtest.h>

#include <string>

#include "tests/check/check_fixture.h"
#include "tests/support/host_tree.h"

namespace check_test {
namespace {

namespace fs = std::filesystem;

// The sample host in a scratch directory, and filemaint --check run in one of
// its directories as tools/try.sh runs it (drive C: is the tree).
struct SampleTree {
  SampleTree() {
    EXPECT_EQ(RunMakeSampleHost(tree).exitCode, 0);
  }
  RunResult Check(const fs::path& cwd) const {
    RunOptions options;
    options.args = {"--check"};
    options.input = "3\n1\n0\n";
    options.cwd = cwd;
    options.env = {{"MIRUN_DRIVE_C", tree.string()}, {"BBSMES", "C:\\BBS\\"}, {"BBSTXT", "C:\\BBS\\"}};
    return RunProgram("filemaint", options);
  }
  ScratchDir dir;
  fs::path tree = dir / "host";
};

TEST(SampleHostCheck, NamesEveryProblemTheSampleWasBuiltWith) {
  SampleTree sample;
  const fs::path& tree = sample.tree;
  HeldTree held(tree);
  RunResult run = sample.Check(tree / "BBS");

  // The tools board: KANJIED.LZH recorded 512 bytes longer than it is,
  // OLDTOOL.LZH without its data file, CONV.LZH an upload that broke off, and
  // FILE0012.BIN, FILE0013.BIN with its description beyond the list. The
  // games board: RPGKIT.LZH recorded 100 bytes short. The documents board:
  // HISTORY.TXT recorded 64 bytes long. The images and music boards are clean
  // (music has no list), and the deleted entries left nothing behind.
  std::string expected =
      Line(1, 3, "C:\\BBS\\F01\\FILE0003.BIN", SizeDiffers(794, 282)) +
      Line(1, 8, "C:\\BBS\\F01\\FILE0008.BIN", kMissing) +
      Line(1, 10, "C:\\BBS\\F01\\FILE0010.BIN", SizeDiffers(726, 363)) +
      Line(1, 0, "C:\\BBS\\F01\\FILE0012.BIN", kBeyond) + Line(1, 0, "C:\\BBS\\F01\\FILE0013.BIN", kBeyond) +
      Line(1, 0, "C:\\BBS\\F01\\MESS\\MESS0013.TXT", kDescriptionBeyond) + BoardSummary(1, 10, 6) +
      Line(2, 4, "C:\\BBS\\F02\\FILE0004.BIN", SizeDiffers(313, 413)) + BoardSummary(2, 5, 1) +
      BoardSummary(3, 5, 0) + Line(4, 4, "C:\\BBS\\F04\\FILE0004.BIN", SizeDiffers(117, 53)) +
      BoardSummary(4, 4, 1) + BoardSummary(5, 0, 0) + RunSummary(5, 8, 0);
  EXPECT_EQ(run.output, Console(expected));
  EXPECT_EQ(run.exitCode, 1);
  EXPECT_EQ(run.errors, "filemaint: --check: 8 problems found (one line each on standard output)\n");
  EXPECT_EQ(run.inputRead, 0);
  held.ExpectUnchanged();
}

// Started at the root of drive C: instead of C:\BBS\, where the lists are:
// the audit says where to run it and runs nothing (it once named every stored
// file of every board as one beyond its list and ended with status 1).
TEST(SampleHostCheck, InTheWrongDirectorySaysWhereToRunIt) {
  SampleTree sample;
  const fs::path& tree = sample.tree;
  HeldTree held(tree);
  RunResult run = sample.Check(tree);
  EXPECT_EQ(run.output, "");
  EXPECT_EQ(run.inputRead, 0);
  EXPECT_EQ(run.exitCode, 2);
  const std::string where = fs::canonical(tree).string();
  EXPECT_EQ(run.errors, "filemaint: " + where +
                            ": no file list (files01.bbs to files05.bbs) in the current directory (run filemaint "
                            "--check in " + where + "/BBS, which holds them)\n");
  held.ExpectUnchanged();
}

}  // namespace
}  // namespace check_test
