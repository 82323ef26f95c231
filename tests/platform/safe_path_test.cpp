#include "platform/safe_path.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

#include "platform/dos_error.h"
#include "platform/dos_file.h"
#include "platform/dos_names.h"
#include "tests/support/test_support.h"

namespace {

namespace fs = std::filesystem;

TEST(SafePath, NamesNeverReachedThroughALink) {
  struct NameCase {
    const char* name;
    bool never;
  };
  for (const NameCase& c : {NameCase{"C:\\BBS\\F01\\FILE0001.BIN", true}, NameCase{"F01/file12345.bin", true},
                            NameCase{"F01\\MESS\\MESS0003.TXT", true}, NameCase{"files01.$$$", true},
                            NameCase{"F02\\FILE0006.$CP", true}, NameCase{"files01.pln", true},
                            NameCase{"ids.$$$", true}, NameCase{"F01\\bak\\MESS0001.$$$", true},
                            NameCase{"files01.bbs", false}, NameCase{"IDS.BBS", false},
                            NameCase{"F01\\FILE.BIN", false}, NameCase{"F01\\FILE00A1.BIN", false},
                            NameCase{"B01\\ENTRY.LST", false}, NameCase{".$$$", false},
                            NameCase{"C:\\BBS\\define.cfg", false}}) {
    EXPECT_EQ(NeverThroughLink(c.name), c.never) << c.name;
  }
}

class SafePathTree : public ::testing::Test {
 public:
  void SetUp() override {
    fs::create_directories(dir / "real");
    WriteTextToFile(dir / "real" / "list.bbs", "list");
  }
  // A link at `at` to `target`; owned by `owner` when the test may give it.
  static bool Plant(const fs::path& target, const fs::path& at, uid_t owner) {
    fs::create_symlink(target, at);
    return ::lchown(at.c_str(), owner, owner) == 0;
  }
  static int Open(const fs::path& path, LastLink last) {
    int fd = OpenWithoutUntrustedLinks(path.string(), O_RDONLY | O_CLOEXEC, 0, last);
    if (fd >= 0) ::close(fd);
    return fd >= 0 ? 0 : errno;
  }
  ScratchDir dir;
};

// The sysop's own links are followed on the way and at the end; the last
// component is never followed where the caller says so.
TEST_F(SafePathTree, FollowsTheProgramUsersOwnLinks) {
  ASSERT_TRUE(Plant(dir / "real", dir / "board", ::geteuid()));
  ASSERT_TRUE(Plant("list.bbs", dir / "real" / "alias.bbs", ::geteuid()));
  EXPECT_EQ(Open(dir / "board" / "list.bbs", LastLink::kTrusted), 0);
  EXPECT_EQ(Open(dir / "board" / "alias.bbs", LastLink::kTrusted), 0);
  EXPECT_EQ(Open(dir / "board" / "alias.bbs", LastLink::kNever), EACCES);
  EXPECT_EQ(ResolveExisting((dir / "board" / "list.bbs").string()).error, 0);
}

// Another user's link leads nowhere: a directory on the way is a path that
// is not found, the file itself one that cannot be opened, and the name's
// lookup agrees.
TEST_F(SafePathTree, NeverFollowsAnotherUsersLink) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs root to plant a link that another user owns";
  ASSERT_TRUE(Plant(dir / "real", dir / "board", 65534));
  ASSERT_TRUE(Plant("list.bbs", dir / "real" / "alias.bbs", 65534));
  EXPECT_EQ(Open(dir / "board" / "list.bbs", LastLink::kTrusted), ENOTDIR);
  EXPECT_EQ(Open(dir / "real" / "alias.bbs", LastLink::kTrusted), EACCES);
  EXPECT_EQ(ResolveExisting((dir / "board" / "list.bbs").string()).error, kDosPathNotFound);
  DosFile file;
  EXPECT_EQ(OpenExistingFile(file, (dir / "real" / "alias.bbs").string()), kDosAccessDenied);
  EXPECT_EQ(OpenExistingFile(file, (dir / "board" / "list.bbs").string()), kDosPathNotFound);
  // Removing or renaming the link touches the link alone.
  EXPECT_EQ(RenameDosFile((dir / "real" / "alias.bbs").string(), (dir / "real" / "moved.bbs").string()), 0);
  EXPECT_EQ(RemoveDosFile((dir / "real" / "moved.bbs").string()), 0);
  EXPECT_EQ(ReadText(dir / "real" / "list.bbs"), "list");
}

}  // namespace
