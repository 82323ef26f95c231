// What a step changes is made durable before the step is over: every directory
// in which a step created, renamed, linked or removed an entry is synced after
// that change, before the run ends. A rename from one directory into another
// changes both.
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "tests/crash/crash_fixture.h"

namespace crash_test {
namespace {

struct DurabilityCase {
  std::string name;
  HostKind kind;
  void (*setup)(const fs::path& root);
  Run step;
};

void PrintTo(const DurabilityCase& c, std::ostream* out) { *out << c.name; }

// The directory holding a logged path: the programs give paths below their
// current directory relative to it; a sync names its directory in full.
std::string DirectoryOf(const std::string& path, const fs::path& cwd) {
  fs::path full = fs::path(path).is_absolute() ? fs::path(path) : cwd / path;
  return fs::weakly_canonical(full.lexically_normal().parent_path()).string();
}

std::string Canonical(const std::string& path) { return fs::weakly_canonical(fs::path(path)).string(); }

// A data file beyond board 2's list, without a description: archived by a
// rename alone, without a plan.
void WriteDataBeyondList(const fs::path& root) {
  WriteStandardBoards(root);
  WriteTextToFile(BoardDirectoryOf(root, 2) / "FILE0003.BIN", DataContent("beyond"));
}

// The same with its description, and its data file's name in bak taken: the
// description is archived on its own.
void WriteDescriptionBeyondListWithBakTaken(const fs::path& root) {
  WriteDataBeyondList(root);
  WriteTextToFile(BoardDirectoryOf(root, 2) / "MESS" / "MESS0003.TXT", DescriptionContent("beyond"));
  fs::create_directories(BoardDirectoryOf(root, 2) / "bak");
  WriteTextToFile(BoardDirectoryOf(root, 2) / "bak" / "FILE0003.$$$", "archived before");
}

class DurabilityTest : public ::testing::TestWithParam<DurabilityCase> {};

TEST_P(DurabilityTest, EveryChangedDirectoryIsSyncedAfterItsChange) {
  const DurabilityCase& c = GetParam();
  ScratchDir dir;
  c.setup(dir.path());
  const fs::path cwd = WorkDirectory(dir.path(), c.kind);
  const faults::CountedRun counted = faults::CountChangingCalls(InvocationIn(dir.path(), c.kind, c.step));
  ASSERT_EQ(counted.result.exitCode, 0) << ShownConsole(counted.result.output);
  const std::vector<faults::ChangingCall>& calls = counted.calls;
  const std::set<std::string> entryChanges = {"create", "rename", "link", "unlink", "mkdir", "rmdir"};
  long changes = 0;
  for (std::size_t i = 0; i < calls.size(); ++i) {
    if (entryChanges.count(calls[i].kind) == 0) continue;
    std::vector<std::string> directories = {DirectoryOf(calls[i].path, cwd)};
    if (!calls[i].path2.empty()) directories.push_back(DirectoryOf(calls[i].path2, cwd));
    for (const std::string& directory : directories) {
      ++changes;
      bool synced = false;
      for (std::size_t j = i + 1; j < calls.size() && !synced; ++j) {
        synced = calls[j].kind == "sync" && Canonical(calls[j].path) == directory;
      }
      EXPECT_TRUE(synced) << faults::Describe(calls[i], dir.path()) << ": "
                          << fs::relative(directory, dir.path()).string() << " is never synced after it";
    }
  }
  EXPECT_GT(changes, 0) << "the step changed no entry";

}

INSTANTIATE_TEST_SUITE_P(
    Steps, DurabilityTest,
    ::testing::Values(
        DurabilityCase{"tidy deleting entry 2", HostKind::kFileBoards, WriteStandardBoards,
                       {"filemaint", "1\n1\n2\n0\n"}},
        DurabilityCase{"move of entry 2 to board 2", HostKind::kFileBoards, WriteStandardBoards,
                       {"filemaint", "2\n1\n2\n2\n0\n"}},
        DurabilityCase{"review deleting a size-mismatched entry", HostKind::kFileBoards, WriteBoardsWithMismatch,
                       {"filemaint", "3\n1\n1\n0\n"}},
        DurabilityCase{"review archiving a size-mismatched entry", HostKind::kFileBoards,
                       WriteBoardsWithMismatch, {"filemaint", "3\n1\n4\n0\n"}},
        DurabilityCase{"review archiving a data file beyond the list", HostKind::kFileBoards, WriteDataBeyondList,
                       {"filemaint", "3\n2\n4\n0\n"}},
        DurabilityCase{"review archiving a description alone", HostKind::kFileBoards,
                       WriteDescriptionBeyondListWithBakTaken, {"filemaint", "3\n2\n4\n0\n"}},
        DurabilityCase{"lastid", HostKind::kUsers, WriteUserHost, {"lastid", "Y\n"}}),
    CaseName<DurabilityCase>);

}  // namespace
}  // namespace crash_test
