// The changing steps on a real FAT file system, the DOS host's own kind of
// disk: an image made by mkfs.vfat and mounted through fusefat, where
// renameat2 refuses its flags (EINVAL) and link is refused (EPERM). A tidy, a
// move, an archive and lastid each run to their end there and leave what they
// leave on an ordinary file system (names compared without regard to case, as
// FAT keeps them). Skips where the tools, /dev/fuse or the right to mount are
// missing.
#include <gtest/gtest.h>

#include <sys/statfs.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>

#include "tests/crash/crash_fixture.h"

namespace crash_test {
namespace {

constexpr long kFuseMagic = 0x65735546;

bool OnPath(const std::string& tool) {
  return std::system(("command -v " + tool + " >/dev/null 2>&1").c_str()) == 0;
}

std::string Quoted(const fs::path& path) { return "'" + path.string() + "'"; }

// A tree with its names in lower case, as FAT may spell them either way.
Tree Folded(const Tree& tree) {
  Tree folded;
  for (const auto& [path, bytes] : tree) {
    std::string name = path;
    std::transform(name.begin(), name.end(), name.begin(), [](unsigned char c) { return std::tolower(c); });
    folded[name] = bytes;
  }
  return folded;
}

class FatFileSystem : public ::testing::Test {
 protected:
  void SetUp() override {
    for (const char* tool : {"mkfs.vfat", "fusefat", "fusermount"}) {
      if (!OnPath(tool)) GTEST_SKIP() << tool << " is not installed (tools/install_deps.sh test installs it)";
    }
    if (::access("/dev/fuse", R_OK | W_OK) != 0) GTEST_SKIP() << "/dev/fuse cannot be opened: no FUSE here";
    image_ = scratch_.path() / "fat.img";
    mount_ = scratch_.path() / "mnt";
    fs::create_directories(mount_);
    ASSERT_EQ(std::system(("truncate -s 16M " + Quoted(image_)).c_str()), 0);
    ASSERT_EQ(std::system(("mkfs.vfat " + Quoted(image_) + " >/dev/null 2>&1").c_str()), 0);
    // The kernel caches FUSE entries and sizes per spelling, while FAT finds
    // a name in any case: without the caches every spelling sees the file as
    // it is.
    const std::string options = "rw+,entry_timeout=0,negative_timeout=0,attr_timeout=0";
    if (std::system(("fusefat -o " + options + " " + Quoted(image_) + " " + Quoted(mount_) + " >/dev/null 2>&1").c_str()) !=
        0) {
      GTEST_SKIP() << "fusefat cannot mount the image (mounting through FUSE needs root)";
    }
    struct statfs st {};
    if (::statfs(mount_.c_str(), &st) != 0 || st.f_type != kFuseMagic) {
      GTEST_SKIP() << "the FAT image did not mount through FUSE";
    }
    mounted_ = true;
  }
  void TearDown() override {
    if (mounted_) (void)std::system(("fusermount -u " + Quoted(mount_) + " >/dev/null 2>&1").c_str());
  }

  // The runs on the FAT image and on an ordinary directory: the same console
  // and the same files.
  void ExpectAsElsewhere(HostKind kind, void (*setup)(const fs::path&), const std::vector<crash_test::Run>& runs) {
    Outcome elsewhere = RunSequence(kind, setup, runs);
    setup(mount_);
    for (std::size_t i = 0; i < runs.size(); ++i) {
      RunResult run = faults::RunWithFault(InvocationIn(mount_, kind, runs[i]), faults::Fault{});
      EXPECT_EQ(run.exitCode, 0) << Describe(runs[i]) << ": " << ShownConsole(run.output) << run.errors;
      EXPECT_EQ(run.output, elsewhere.outputs[i]) << Describe(runs[i]) << ": " << ShownConsole(run.output);
    }
    faults::HostFiles files = faults::ReadHostFiles(WorkDirectory(mount_, kind));
    EXPECT_EQ(Folded(files.State()), Folded(elsewhere.files.State()))
        << faults::DescribeDifference(Folded(files.State()), Folded(elsewhere.files.State()));
    EXPECT_EQ(Folded(files.backups), Folded(elsewhere.files.backups));
    EXPECT_TRUE(files.leftovers.empty()) << faults::DescribeDifference(files.leftovers, {});
  }

  ScratchDir scratch_;
  fs::path image_;
  fs::path mount_;
  bool mounted_ = false;
};

TEST_F(FatFileSystem, ATidyRunsToItsEnd) {
  ExpectAsElsewhere(HostKind::kFileBoards, WriteStandardBoards, {{"filemaint", "1\n1\n2\n0\n"}});
}

TEST_F(FatFileSystem, AMoveRunsToItsEnd) {
  ExpectAsElsewhere(HostKind::kFileBoards, WriteStandardBoards, {{"filemaint", "2\n1\n2\n2\n0\n"}});
}

TEST_F(FatFileSystem, AnArchiveRunsToItsEnd) {
  ExpectAsElsewhere(HostKind::kFileBoards, WriteBoardsWithMismatch, {{"filemaint", "3\n1\n4\n0\n"}});
}

TEST_F(FatFileSystem, EntryinstRunsToItsEnd) {
  ExpectAsElsewhere(HostKind::kUsers, WriteUserHost, {{"entryinst", ""}});
}

// The user file keeps its spelling there too: the sysop's IDS.BBS stays
// IDS.BBS, with IDS.BAK beside it.
TEST_F(FatFileSystem, LastidRunsToItsEnd) {
  ExpectAsElsewhere(HostKind::kUsers, WriteUserHost, {{"lastid", "Y\n"}});
  std::vector<std::string> names = DirectoryNames(mount_);
  std::erase_if(names, [](const std::string& name) { return !name.starts_with("ids.") && !name.starts_with("IDS."); });
  EXPECT_EQ(names, (std::vector<std::string>{"IDS.BAK", "IDS.BBS"}));
}

}  // namespace
}  // namespace crash_test
