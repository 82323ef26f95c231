// A file list or IDS.BBS that is the sysop's own symbolic link to a file in
// another directory, or on another file system (a tmpfs the test mounts as
// root): the tidy and lastid replace the file where the link leads, with the
// backup and every temporary name beside that file, and the link stays as it
// was, leading to the new content. Cut at every changing call, the step's next
// run finds it done or undone through the names its plan recorded: the link
// is never replaced, the list or IDS.BBS never lost.
#include <gtest/gtest.h>

#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <memory>
#include <set>

#include "tests/crash/crash_fixture.h"

namespace crash_test {
namespace {

struct LinkedCase {
  std::string name;
  HostKind kind;
  bool otherFileSystem;
};
void PrintTo(const LinkedCase& c, std::ostream* out) { *out << c.name; }

// The host with its list of board 1, or its IDS.BBS, moved to `shared` and a
// link of the tests' user in its place: an absolute one for the list, a
// relative one for IDS.BBS.
struct LinkedHost {
  HostKind kind;
  fs::path work;
  fs::path shared;
  std::string file;        // "files01.bbs" or "IDS.BBS"
  std::string backup;      // the backup's name beside the target
  fs::path linkText;       // what the link holds
  Bytes before;            // the file's content before the step
};

// The names in a directory, but for those a cut leaves that the next step
// there removes before it begins: a plan cut short while it was written
// (".$PL") and the files of a rename probe ("MIRUNPRB.$P1", "MIRUNPRB.$P2").
std::set<std::string> NamesIn(const fs::path& dir) {
  std::set<std::string> names;
  for (const fs::directory_entry& entry : fs::directory_iterator(dir)) {
    std::string name = entry.path().filename();
    std::string upper = name;
    for (char& ch : upper) ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
    if (upper.ends_with(".$PL") || upper.starts_with("MIRUNPRB.$P")) continue;
    names.insert(name);
  }
  return names;
}

// The mode of the file the link leads to, which the new content keeps.
constexpr fs::perms kTargetMode = fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read;

class LinkedFiles : public ::testing::TestWithParam<LinkedCase> {
 public:
  void SetUp() override {
    if (GetParam().otherFileSystem && ::geteuid() != 0) GTEST_SKIP() << "needs root to mount a tmpfs";
  }

  // Lays the host out in `root`, `shared` mounted first when asked; false when
  // the mount is refused.
  bool Lay(const fs::path& root, std::unique_ptr<TmpfsMount>& mount, LinkedHost& host) const {
    const LinkedCase& c = GetParam();
    host.kind = c.kind;
    host.work = WorkDirectory(root, c.kind);
    host.shared = root / "shared";
    fs::create_directories(host.shared);
    if (c.otherFileSystem) {
      mount = std::make_unique<TmpfsMount>(host.shared);
      if (!mount->Mounted()) return false;
    }
    if (c.kind == HostKind::kFileBoards) {
      WriteStandardBoards(root);
      host.file = "files01.bbs";
      host.backup = "files01.bak";
      host.linkText = host.shared / host.file;
    } else {
      WriteUserHost(root);
      host.file = "IDS.BBS";
      host.backup = "IDS.BAK";
      host.linkText = fs::path("..") / "shared" / host.file;
      if (host.work == root) host.linkText = fs::path("shared") / host.file;
    }
    host.before = ReadBytesFromFile(host.work / host.file);
    WriteBytesToFile(host.shared / host.file, host.before);
    fs::permissions(host.shared / host.file, kTargetMode);
    fs::remove(host.work / host.file);
    fs::create_symlink(host.linkText, host.work / host.file);
    return true;
  }

  // The tidy deleting entry 2 of board 1, or lastid; the next run that takes
  // the board or the user file.
  crash_test::Run Step() const {
    if (GetParam().kind == HostKind::kFileBoards) return {"filemaint", "1\n1\n2\n"};
    return {"lastid", "Y\n"};
  }
  crash_test::Run Next() const {
    if (GetParam().kind == HostKind::kFileBoards) return {"filemaint", "1\n1\n"};
    return {"lastid", "N\n"};
  }

  // The link as it was; the file it leads to whole and the step's outcome or
  // the file before it, with the old file as the backup beside it when the
  // step is done; no temporary name left, none made in the work directory.
  static void ExpectSound(const LinkedHost& host, const std::set<std::string>& workNames, const Bytes& after,
                          bool mustBeDone) {
    fs::path link = host.work / host.file;
    ASSERT_TRUE(fs::is_symlink(link)) << "the link was replaced";
    EXPECT_EQ(fs::read_symlink(link), host.linkText);
    Bytes now = ReadBytesFromFile(host.shared / host.file);
    if (mustBeDone || now != host.before) {
      EXPECT_EQ(now, after);
      EXPECT_EQ(ReadBytesFromFile(host.shared / host.backup), host.before);
    }
    std::set<std::string> shared = NamesIn(host.shared);
    std::set<std::string> expected = {host.file};
    if (fs::exists(host.shared / host.backup)) expected.insert(host.backup);
    // A piece of lastid's new file, left by a cut before its plan, which the
    // next lastid that goes on replaces.
    const fs::path copy = host.shared / "IDSNEW.$$$";
    if (fs::exists(copy)) {
      Bytes piece = ReadBytesFromFile(copy);
      EXPECT_TRUE(piece.size() <= after.size() && std::equal(piece.begin(), piece.end(), after.begin()))
          << "lastid's new file is left holding what it never wrote";
      expected.insert(copy.filename().string());
    }
    EXPECT_EQ(shared, expected) << "a temporary name is left beside the target";
    EXPECT_EQ(NamesIn(host.work), workNames) << "a name was made where the link lies";
  }
};

TEST_P(LinkedFiles, ReplacedWhereTheLinkLeads) {
  ScratchDir dir;
  std::unique_ptr<TmpfsMount> mount;
  LinkedHost host;
  if (!Lay(dir.path(), mount, host)) GTEST_SKIP() << "tmpfs cannot be mounted here";
  const std::set<std::string> workNames = NamesIn(host.work);
  RunResult run = faults::RunWithFault(InvocationIn(dir.path(), host.kind, Step()), {});
  EXPECT_EQ(run.exitCode, 0) << ShownConsole(run.output) << run.errors;
  Bytes after = ReadBytesFromFile(host.shared / host.file);
  EXPECT_NE(after, host.before);
  EXPECT_EQ(fs::status(host.shared / host.file).permissions(), kTargetMode);
  ExpectSound(host, workNames, after, true);
}

TEST_P(LinkedFiles, ACutStepIsCompletedOrUndoneWhereTheLinkLeads) {
  Bytes after;
  long total = 0;
  {
    ScratchDir dir;
    std::unique_ptr<TmpfsMount> mount;
    LinkedHost host;
    if (!Lay(dir.path(), mount, host)) GTEST_SKIP() << "tmpfs cannot be mounted here";
    total = static_cast<long>(faults::CountChangingCalls(InvocationIn(dir.path(), host.kind, Step())).calls.size());
    after = ReadBytesFromFile(host.shared / host.file);
  }
  ASSERT_GT(total, 0);
  // A power loss too where the link leads within the tree's file system (the
  // shim's journal must lie on the file system of every file it undoes).
  std::vector<std::string> actions = {"kill"};
  if (!GetParam().otherFileSystem) actions.insert(actions.end(), {"power", "power-torn"});
  for (const std::string& action : actions) {
  for (long n = 1; n <= total; ++n) {
    SCOPED_TRACE(action + " before call " + std::to_string(n) + " of " + std::to_string(total));
    ScratchDir dir;
    std::unique_ptr<TmpfsMount> mount;
    LinkedHost host;
    ASSERT_TRUE(Lay(dir.path(), mount, host));
    const std::set<std::string> workNames = NamesIn(host.work);
    faults::Fault kill;
    kill.at = n;
    kill.action = action;
    if (action != "kill") {
      kill.journal = (dir.path() / "journal").string();
      fs::create_directories(kill.journal);
    }
    faults::RunWithFault(InvocationIn(dir.path(), host.kind, Step()), kill);
    if (!kill.journal.empty()) fs::remove_all(kill.journal);
    // The plan (its own name in the work directory) goes with the next run.
    RunResult next = faults::RunWithFault(InvocationIn(dir.path(), host.kind, Next()), {});
    EXPECT_NE(next.signal, SIGKILL);
    EXPECT_EQ(next.output.find(Console("前回中断された処理を完了できません。")), std::string::npos)
        << ShownConsole(next.output);
    ExpectSound(host, workNames, after, false);
  }
  }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, LinkedFiles,
    ::testing::Values(LinkedCase{"a list linked to another directory", HostKind::kFileBoards, false},
                      LinkedCase{"a list linked to another file system", HostKind::kFileBoards, true},
                      LinkedCase{"IDS.BBS linked to another directory", HostKind::kUsers, false},
                      LinkedCase{"IDS.BBS linked to another file system", HostKind::kUsers, true}),
    CaseName<LinkedCase>);

}  // namespace
}  // namespace crash_test
