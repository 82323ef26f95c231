// An IDS.BBS that is there but that the kernel refuses to the program's user
// (root's with mode 600 while another user runs the tool, or one on a
// read-only mount) is never taken for a missing one ("IDS.BBS がありません。",
// entrylist's silent status 1): each user tool ends with the I/O error report
// of the open, code 5, and nothing changes.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include "tests/support/host_tree.h"

namespace {

namespace fs = std::filesystem;

constexpr uid_t kOtherUser = 65534;

struct ToolCase {
  std::string name;  // the program
  std::string input;
  std::string report;
};
void PrintTo(const ToolCase& c, std::ostream* out) { *out << c.name; }

class RefusedUserFile : public ::testing::TestWithParam<ToolCase> {
 public:
  void SetUp() override {
    if (::geteuid() != 0) GTEST_SKIP() << "needs root, to run the tools as another user or mount a file system";
  }
  // The host, IDS.BBS of three users.
  static void WriteUserHost(const HostDirs& dirs) {
    WriteHost(dirs, {.boards = NumberedBoards(2, "B")});
    WriteBytesToFile(dirs.base / "IDS.BBS", UserFileBytes({{"AAA", 1, "", {1}, {}, {}}, {"BBB", 3, "", {}, {}, {}},
                                                     {"CCC", 0, "", {}, {}, {}}}));
  }
  static void ExpectReport(const RunResult& run, const ToolCase& c) {
    EXPECT_EQ(run.exitCode, 5);
    EXPECT_TRUE(run.output.ends_with(c.report + "\r\n")) << run.output;
  }
};

TEST_P(RefusedUserFile, RootsFileWithMode600) {
  const ToolCase& c = GetParam();
  ScratchDir host;
  WriteUserHost(host);
  GiveTreeTo(host.path(), kOtherUser);
  ASSERT_EQ(::chown((host / "IDS.BBS").c_str(), 0, 0), 0);
  ASSERT_EQ(::chmod((host / "IDS.BBS").c_str(), 0600), 0);
  Tree before = Snapshot(host.path());
  RunOptions options;
  options.input = c.input;
  options.runAsUser = kOtherUser;
  RunResult run = RunInHost(c.name, host, options,
                            Diagnostic(c.name, host / "IDS.BBS", "Permission denied (this user may not read it)"));
  ExpectReport(run, c);
  EXPECT_EQ(Snapshot(host.path()), before);
}

TEST_P(RefusedUserFile, OnAReadOnlyMount) {
  const ToolCase& c = GetParam();
  // The configuration beside the mount, which holds the base directory.
  ScratchDir config;
  ScratchDir host;
  TmpfsMount mount(host.path());
  if (!mount.Mounted()) GTEST_SKIP() << "tmpfs cannot be mounted here";
  WriteUserHost(HostDirs(config.path(), host.path()));
  ASSERT_TRUE(mount.MakeReadOnly());
  Tree before = Snapshot(host.path());
  RunOptions options;
  options.input = c.input;
  RunResult run =
      RunInHost(c.name, HostDirs(config.path(), host.path()), options,
                Diagnostic(c.name, host / "IDS.BBS",
                           "Read-only file system (the programs open the host's files for reading and writing)"));
  ExpectReport(run, c);
  EXPECT_EQ(Snapshot(host.path()), before);
}

INSTANTIATE_TEST_SUITE_P(Tools, RefusedUserFile,
                         ::testing::Values(ToolCase{"entryinst", "", "Runtime error 005 at open IDS.BBS."},
                                           ToolCase{"entrylist", "", "Runtime error 005 at open IDS.BBS."},
                                           ToolCase{"lastid", "y\n", "Runtime error 005 at open ids.bbs."}),
                         CaseName<ToolCase>);

}  // namespace
