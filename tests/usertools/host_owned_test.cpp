// The user tools run as root on a tree that the host's own user owns, and
// among links planted by another user: the user ID file keeps the host's
// owner, group and mode, and nothing is read or written through a link in
// IDS.BBS's place that another user owns, nor through one at lastid's new
// file, whoever owns it.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include "tests/support/host_tree.h"

namespace {

namespace fs = std::filesystem;

constexpr uid_t kHostUser = 65534;

Bytes ThreeUsers() {
  return UserFileBytes({{"AAA", 0, "", {1}, {}, {}}, {"BBB", 3, "", {}, {}, {}}, {"CCC", 0, "", {}, {}, {}}});
}

class UserToolsAsRoot : public ::testing::Test {
 public:
  void SetUp() override {
    if (::geteuid() != 0) GTEST_SKIP() << "needs root to run on a tree another user owns";
    WriteHost(host, {.boards = NumberedBoards(1, "B")});
    fs::create_directories(outside);
    WriteBytesToFile(secret, ThreeUsers());
  }
  // Hands the tree to the host's user: directories 2770, files 660.
  void GiveToHost() const {
    for (const fs::directory_entry& entry : fs::recursive_directory_iterator(host.path())) {
      if (entry.path().parent_path() == outside || entry.path() == outside) continue;
      ASSERT_EQ(::chown(entry.path().c_str(), kHostUser, kHostUser), 0);
      ASSERT_EQ(::chmod(entry.path().c_str(), entry.is_directory() ? 02770 : 0660), 0);
    }
    ASSERT_EQ(::chown(host.path().c_str(), kHostUser, kHostUser), 0);
    ASSERT_EQ(::chmod(host.path().c_str(), 02770), 0);
  }
  static void ExpectHostOwned(const fs::path& path, mode_t mode) {
    struct stat st {};
    ASSERT_EQ(::lstat(path.c_str(), &st), 0) << path;
    EXPECT_EQ(st.st_uid, kHostUser) << path;
    EXPECT_EQ(st.st_gid, kHostUser) << path;
    EXPECT_EQ(st.st_mode & 07777, mode) << path << " " << std::oct << (st.st_mode & 07777);
  }
  static void Plant(const fs::path& target, const fs::path& at, uid_t owner) {
    fs::create_symlink(target, at);
    ASSERT_EQ(::lchown(at.c_str(), owner, owner), 0);
  }
  RunResult Run(const std::string& program, std::string input = "", std::string_view errors = "") const {
    RunOptions options;
    options.input = std::move(input);
    return RunInHost(program, host, options, errors);
  }

  ScratchDir host;
  fs::path outside = host / "outside";
  fs::path secret = outside / "users";
};

TEST_F(UserToolsAsRoot, LastIdKeepsTheHostsOwnerAndMode) {
  WriteBytesToFile(host / "IDS.BBS", ThreeUsers());
  GiveToHost();
  RunResult run = Run("lastid", "y\n");
  EXPECT_EQ(run.exitCode, 0) << run.output;
  ExpectHostOwned(host / "IDS.BBS", 0660);
  ExpectHostOwned(host / "IDS.BAK", 0660);
  ExpectHostOwned(host.path(), 02770);
}

TEST_F(UserToolsAsRoot, EntryInstKeepsTheHostsOwnerAndMode) {
  WriteBytesToFile(host / "IDS.BBS", ThreeUsers());
  GiveToHost();
  RunResult run = Run("entryinst");
  EXPECT_EQ(run.exitCode, 0) << run.output;
  ExpectHostOwned(host / "IDS.BBS", 0660);
}

// Another user's link in IDS.BBS's place leads nowhere: lastid cannot open
// it, entryinst takes it as a user file that cannot be opened; nothing of
// what it leads to is read into the tree.
TEST_F(UserToolsAsRoot, AnotherUsersLinkAtIdsBbsIsNotFollowed) {
  Plant(secret, host / "IDS.BBS", kHostUser);
  Tree before = Snapshot(host.path());
  const std::string notFollowed = "a symbolic link that neither root nor this user owns, not followed";
  RunResult lastid = Run("lastid", "y\n", Diagnostic("lastid", host / "IDS.BBS", notFollowed));
  EXPECT_EQ(lastid.exitCode, 5);
  EXPECT_TRUE(lastid.output.ends_with("Runtime error 005 at open ids.bbs.\r\n")) << lastid.output;
  RunResult entryinst = Run("entryinst", "", Diagnostic("entryinst", host / "IDS.BBS", notFollowed));
  EXPECT_NE(entryinst.exitCode, 0);
  EXPECT_EQ(Snapshot(host.path()), before);
  EXPECT_TRUE(fs::is_symlink(host / "IDS.BBS"));
  EXPECT_EQ(ReadBytesFromFile(secret), ThreeUsers());
}

// lastid's new file is never made through a link, whoever owns it: the run
// ends before anything changes and the file the link leads to is untouched.
TEST_F(UserToolsAsRoot, LinkAtTheNewFileIsNeverWrittenThrough) {
  for (uid_t owner : {kHostUser, static_cast<uid_t>(0)}) {
    SCOPED_TRACE(owner);
    fs::remove(host / "IDS.BAK");
    WriteBytesToFile(host / "IDS.BBS", ThreeUsers());
    WriteTextToFile(outside / "victim", "not a user file");
    Plant(outside / "victim", host / "IDS.BAK", owner);
    Tree before = Snapshot(host.path());
    RunResult run = Run("lastid", "y\n",
                        Diagnostic("lastid", host / "IDS.BAK",
                                   owner == 0 ? "a symbolic link where the file is to be made (a new file is never "
                                                "made through one)"
                                              : "a symbolic link that neither root nor this user owns, not followed"));
    EXPECT_EQ(run.exitCode, 5);
    EXPECT_TRUE(run.output.ends_with("Runtime error 005 at create ids.bak.\r\n")) << run.output;
    EXPECT_EQ(Snapshot(host.path()), before);
    EXPECT_EQ(ReadText(outside / "victim"), "not a user file");
  }
}

}  // namespace
