// A rename made as a link and an unlink (where the file system refuses
// RENAME_NOREPLACE) whose old name cannot be removed: the link is taken back,
// and when that fails too the file keeps both names, which the rename must
// not report as a refusal that changed nothing. The test binary is linked
// with --wrap=renameat2 and --wrap=unlinkat, so that the flag is refused and
// the removal of chosen names fails.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <set>
#include <string>

#include "platform/dos_error.h"
#include "platform/dos_file.h"
#include "platform/dos_names.h"
#include "tests/support/test_support.h"

extern "C" int __real_renameat2(int fromDir, const char* from, int toDir, const char* to, unsigned int flags);
extern "C" int __real_unlinkat(int dir, const char* path, int flags);

namespace {

// The last components whose removal fails with EPERM, as in a directory
// that takes new names but lets none go (an append-only one).
std::set<std::string> g_kept;

std::string LastOf(const char* path) {
  const char* slash = std::strrchr(path, '/');
  return slash == nullptr ? std::string(path) : std::string(slash + 1);
}

}  // namespace

extern "C" int __wrap_renameat2(int fromDir, const char* from, int toDir, const char* to, unsigned int flags) {
  if ((flags & RENAME_NOREPLACE) != 0) {
    errno = EINVAL;  // as FUSE file systems and SMB mounts answer
    return -1;
  }
  return __real_renameat2(fromDir, from, toDir, to, flags);
}

extern "C" int __wrap_unlinkat(int dir, const char* path, int flags) {
  if (g_kept.count(LastOf(path)) != 0) {
    errno = EPERM;
    return -1;
  }
  return __real_unlinkat(dir, path, flags);
}

namespace {

namespace fs = std::filesystem;

class RenameByLink : public ::testing::Test {
 protected:
  void SetUp() override { WriteTextToFile(dir / "FILE0002.BIN", "data"); }
  void TearDown() override { g_kept.clear(); }
  std::string PathOf(const std::string& name) const { return (dir / name).string(); }
  std::uint64_t InodeOf(const std::string& name) const {
    struct stat st {};
    return ::lstat(PathOf(name).c_str(), &st) == 0 ? static_cast<std::uint64_t>(st.st_ino) : 0;
  }

  ScratchDir dir;
};

TEST_F(RenameByLink, MadeWhenTheOldNameGoes) {
  EXPECT_EQ(RenameResolvedPath(PathOf("FILE0002.BIN"), PathOf("FILE0001.BIN")), 0);
  EXPECT_EQ(DirectoryNames(dir.path()), (std::vector<std::string>{"FILE0001.BIN"}));
}

TEST_F(RenameByLink, TakenBackWhenTheOldNameStays) {
  g_kept = {"FILE0002.BIN"};
  EXPECT_EQ(RenameResolvedPath(PathOf("FILE0002.BIN"), PathOf("FILE0001.BIN")), kDosAccessDenied);
  EXPECT_EQ(DirectoryNames(dir.path()), (std::vector<std::string>{"FILE0002.BIN"}));
}

TEST_F(RenameByLink, NeitherMadeNorTakenBackIsNoRefusal) {
  std::uint64_t inode = InodeOf("FILE0002.BIN");
  DirectoryContents before = ListDosDirectory(dir.path().string() + "/");
  ASSERT_EQ(before.error, 0);
  g_kept = {"FILE0002.BIN", "FILE0001.BIN"};

  int error = RenameResolvedPath(PathOf("FILE0002.BIN"), PathOf("FILE0001.BIN"));

  EXPECT_EQ(error, kDosWriteFault) << "a rename that left the file under both names gave up as a refusal";
  EXPECT_FALSE(IsAbsence(error));
  EXPECT_EQ(LastFailedCall().err, EPERM);
  EXPECT_EQ(InodeOf("FILE0001.BIN"), inode);
  EXPECT_EQ(InodeOf("FILE0002.BIN"), inode);
  ResolvedName found = ResolveExisting(PathOf("file0001.bin"));
  EXPECT_EQ(found.error, 0);
  EXPECT_EQ(found.path, PathOf("FILE0001.BIN"));
  DirectoryContents after = ListDosDirectory(dir.path().string() + "/");
  std::sort(after.names.begin(), after.names.end());
  EXPECT_EQ(after.names, (std::vector<std::string>{"FILE0001.BIN", "FILE0002.BIN"}));
}

}  // namespace
