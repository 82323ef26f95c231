// Run as root on a tree that the host's own user owns: every file and
// directory that filemaint's changing operations leave has the owner, group and
// mode it had, or, made anew, those of the file it copies, of its directory
// (a new list) or of its parent (bak).
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <map>

#include "tests/filemaint/fm_fixture.h"

namespace {

using namespace fm_test;

constexpr uid_t kHostUser = 65534;
constexpr mode_t kListMode = 0660;
constexpr mode_t kStoredMode = 0640;
constexpr mode_t kDirectoryMode = 02770;

struct Owned {
  uid_t uid = 0;
  gid_t gid = 0;
  mode_t mode = 0;
  bool directory = false;
  bool operator==(const Owned&) const = default;
};

// Every entry below `dir` by its path relative to it, as lstat shows it.
std::map<std::string, Owned> Owners(const fs::path& dir) {
  std::map<std::string, Owned> owners;
  for (const fs::directory_entry& entry : fs::recursive_directory_iterator(dir)) {
    struct stat st {};
    EXPECT_EQ(::lstat(entry.path().c_str(), &st), 0) << entry.path();
    owners[fs::relative(entry.path(), dir).string()] = {st.st_uid, st.st_gid, st.st_mode & 07777,
                                                       S_ISDIR(st.st_mode)};
  }
  return owners;
}

struct OperationCase {
  std::string name;
  std::string input;
};

void PrintTo(const OperationCase& c, std::ostream* out) { *out << c.name; }

class HostOwned : public MaintHost, public ::testing::WithParamInterface<OperationCase> {
 public:
  void SetUp() override {
    if (::geteuid() != 0) GTEST_SKIP() << "needs root to run on a tree another user owns";
    MaintHost::SetUp();
    // Board 1: entry 1 of another size than its data file (for the review),
    // entry 2 deleted, entries 3 and 4 kept; board 2 with one entry; board 3 without a list.
    WriteList(1, {Entry("ONE.LZH", 99, 1), Marked(Entry("TWO.LZH", 8, 2)), Entry("THREE.LZH", 8, 3),
                  Entry("FOUR.LZH", 8, 4)});
    for (long n : {1, 3, 4}) {
      PutData(1, n);
      PutDescription(1, n);
    }
    WriteList(2, {Entry("D1", 8, 11)});
    PutData(2, 1);
    WriteTextToFile(work / "files01.bak", "an older backup");
    for (const fs::directory_entry& entry : fs::recursive_directory_iterator(work)) {
      bool stored = entry.path().parent_path() != work;
      mode_t mode = entry.is_directory() ? kDirectoryMode : stored ? kStoredMode : kListMode;
      ASSERT_EQ(::chown(entry.path().c_str(), kHostUser, kHostUser), 0);
      ASSERT_EQ(::chmod(entry.path().c_str(), mode), 0);
    }
    ASSERT_EQ(::chown(work.c_str(), kHostUser, kHostUser), 0);
    ASSERT_EQ(::chmod(work.c_str(), kDirectoryMode), 0);
  }
};

TEST_P(HostOwned, EveryEntryKeepsTheHostsOwnerAndMode) {
  std::map<std::string, Owned> before = Owners(work);
  RunResult run = Run(GetParam().input);
  EXPECT_EQ(run.exitCode, 0) << run.output;
  std::map<std::string, Owned> after = Owners(work);
  EXPECT_NE(after, decltype(after){});
  for (const auto& [path, owned] : after) {
    SCOPED_TRACE(path);
    EXPECT_EQ(owned.uid, kHostUser);
    EXPECT_EQ(owned.gid, kHostUser);
    auto was = before.find(path);
    if (was != before.end() && was->second.directory == owned.directory) {
      EXPECT_EQ(owned.mode, was->second.mode) << std::oct << owned.mode;
    } else if (owned.directory) {
      EXPECT_EQ(owned.mode, kDirectoryMode) << std::oct << owned.mode;  // its parent's
    } else if (path.find('/') != std::string::npos) {
      EXPECT_EQ(owned.mode, kStoredMode) << std::oct << owned.mode;  // the file it copies
    }
  }
}

INSTANTIATE_TEST_SUITE_P(
    Operations, HostOwned,
    ::testing::Values(OperationCase{"tidy deleting an entry and renumbering", "1\n1\n3\n0\n"},
                      OperationCase{"move to a board with a list", "2\n1\n3\n2\n0\n"},
                      OperationCase{"move to a board without a list", "2\n1\n4\n3\n0\n"},
                      OperationCase{"archive of an entry into a new bak", "3\n1\n4\n0\n"},
                      OperationCase{"review deleting an entry", "3\n1\n1\n0\n"}),
    CaseName<OperationCase>);

}  // namespace
