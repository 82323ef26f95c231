// A file that is there but that the kernel refuses to the program's user (one
// of root's with mode 600 while another user runs filemaint, or any file on a
// read-only mount) is never taken for a missing one: not for a board without
// a list ("そのボードは存在しません。"), not for a missing data file. The run ends
// with the I/O error report of the open, code 5, before anything changes.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include "tests/filemaint/fm_fixture.h"

namespace {

using namespace fm_test;

constexpr uid_t kOtherUser = 65534;

// The host's tree: board 1 with three entries and their stored files, board 2
// with one entry.
class RefusedFiles : public MaintHost {
 public:
  void SetUp() override {
    if (::geteuid() != 0) GTEST_SKIP() << "needs root, to run filemaint as another user or mount a file system";
    MaintHost::SetUp();
    WriteList(1, {Entry("ONE.LZH", 8, 1), Entry("TWO.LZH", 8, 2), Entry("THREE.LZH", 8, 3)});
    for (long n : {1, 2, 3}) {
      PutData(1, n);
      PutDescription(1, n);
    }
    WriteList(2, {Entry("D1", 8, 11)});
    PutData(2, 1);
  }
};

struct RefusedCase {
  std::string name;
  std::string file;  // below the work directory
  std::string input;
  std::string report;
};
void PrintTo(const RefusedCase& c, std::ostream* out) { *out << c.name; }

class RootsFile : public RefusedFiles, public ::testing::WithParamInterface<RefusedCase> {};

// The file, root's with mode 600, refused to the other user who runs filemaint.
TEST_P(RootsFile, EndsTheRunWithTheReport) {
  const RefusedCase& c = GetParam();
  GiveTreeTo(root.path(), kOtherUser);
  ASSERT_EQ(::chown((work / c.file).c_str(), 0, 0), 0);
  ASSERT_EQ(::chmod((work / c.file).c_str(), 0600), 0);
  Tree before = Snapshot(root.path());
  RunOptions options;
  options.runAsUser = kOtherUser;
  RunResult run = Run(c.input, options, Diagnostic(work / c.file, "Permission denied (this user may not read it)"));
  EXPECT_EQ(run.exitCode, 5);
  EXPECT_TRUE(run.output.ends_with(c.report + "\r\n")) << run.output;
  EXPECT_EQ(Snapshot(root.path()), before);
}

INSTANTIATE_TEST_SUITE_P(
    Files, RootsFile,
    ::testing::Values(
        RefusedCase{"the list of a tidy", "files01.bbs", "1\n1\n", "Runtime error 005 at open files01.bbs."},
        RefusedCase{"the list of a move", "files01.bbs", "2\n1\n", "Runtime error 005 at open files01.bbs."},
        RefusedCase{"the list of a review", "files01.bbs", "3\n1\n", "Runtime error 005 at open files01.bbs."},
        RefusedCase{"the destination list of a move", "files02.bbs", "2\n1\n1\n2\n",
                    "Runtime error 005 at open files02.bbs."},
        RefusedCase{"a data file a tidy removes", "F01/FILE0002.BIN", "1\n1\n2\n",
                    "Runtime error 005 at open F01\\FILE0002.BIN."},
        RefusedCase{"a description a tidy removes", "F01/MESS/MESS0002.TXT", "1\n1\n2\n",
                    "Runtime error 005 at open F01\\MESS\\MESS0002.TXT."},
        RefusedCase{"the data file a move copies", "F01/FILE0001.BIN", "2\n1\n1\n2\n",
                    "Runtime error 005 at open F01\\FILE0001.BIN."},
        RefusedCase{"a data file the review looks at", "F01/FILE0002.BIN", "3\n1\n",
                    "Runtime error 005 at open F01\\FILE0002.BIN."}),
    CaseName<RefusedCase>);

// The whole tree on a read-only mount: the list does not open for reading
// and writing (EROFS), which is no absence either.
TEST_F(RefusedFiles, AListOnAReadOnlyMount) {
  ScratchDir saved;
  fs::copy(work, saved.path(), fs::copy_options::recursive);
  TmpfsMount mount(work);
  if (!mount.Mounted()) GTEST_SKIP() << "tmpfs cannot be mounted here";
  fs::copy(saved.path(), work, fs::copy_options::recursive);
  ASSERT_TRUE(mount.MakeReadOnly());
  Tree before = Snapshot(work);
  RunResult run = Run("1\n1\n", {}, {},
                      Diagnostic(ListPath(1),
                                 "Read-only file system (the programs open the host's files for reading and writing)"));
  EXPECT_EQ(run.exitCode, 5);
  EXPECT_TRUE(run.output.ends_with("Runtime error 005 at open files01.bbs.\r\n")) << run.output;
  EXPECT_EQ(Snapshot(work), before);
}

}  // namespace
