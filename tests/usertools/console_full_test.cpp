// A console that cannot take the programs' output: standard output on a full
// disk ends each program with "Runtime error 101" and its status, also when
// the only write is the last one at exit, and entryinst stops before the pass
// of the board whose title could not be shown.
#include <gtest/gtest.h>
#include <sys/mount.h>

#include "tests/support/host_tree.h"

namespace {

namespace fs = std::filesystem;

// Runs the program with its standard output sent to `stdoutPath`.
RunResult RunWithOutputTo(const std::string& program, const std::string& stdoutPath,
                          const ScratchDir& host, RunOptions options) {
  options.args.insert(options.args.begin(),
                      {"-c", "exec \"$0\" \"$@\" >" + stdoutPath, ProgramPath(program).string()});
  options.cwd = host.path();
  return RunProgram("/bin/sh", options);
}

struct FullCase {
  std::string name;
  std::string program;
  std::vector<std::string> args;
  std::string input;
};

void PrintTo(const FullCase& c, std::ostream* os) { *os << c.name; }

class ConsoleOnFullDisk : public ::testing::TestWithParam<FullCase> {};

TEST_P(ConsoleOnFullDisk, EndsWithStatus101AndChangesNothing) {
  if (!fs::exists("/dev/full")) GTEST_SKIP() << "no /dev/full";
  const FullCase& c = GetParam();
  ScratchDir host;
  HostFields fields;
  fields.boards = NumberedBoards(3, "B");
  fields.fileBoards = {{"Files", 0, 0, "F01\\"}};
  WriteHost(host, fields);
  WriteBytesToFile(host / "IDS.BBS", UserFileBytes({{"AAA", 0, "", {}, {}, {}}, {"BBB", 0, "", {}, {}, {}}}));
  fs::create_directories(host / "F01/MESS");
  std::map<std::string, Bytes> before;
  for (const auto& entry : fs::recursive_directory_iterator(host.path())) {
    if (entry.is_regular_file()) before[entry.path().string()] = ReadBytesFromFile(entry.path());
  }
  RunOptions options;
  options.args = c.args;
  options.input = c.input;
  options.closedInput = c.input.empty();
  RunResult run = RunWithOutputTo(c.program, "/dev/full", host, options);
  EXPECT_EQ(run.exitCode, 101);
  EXPECT_EQ(run.errors, c.program + ": standard output: No space left on device\n");
  std::map<std::string, Bytes> after;
  for (const auto& entry : fs::recursive_directory_iterator(host.path())) {
    if (entry.is_regular_file()) after[entry.path().string()] = ReadBytesFromFile(entry.path());
  }
  EXPECT_EQ(after, before);
}

const FullCase kFullCases[] = {
    {"entryinst", "entryinst", {}, ""},
    {"entrylist", "entrylist", {}, ""},
    {"entrylist legend: only the last write at exit", "entrylist", {"-H"}, ""},
    {"lastid before its question is answered", "lastid", {}, "Y\n"},
    {"filemaint at its first prompt", "filemaint", {}, "0\n"},
};
INSTANTIATE_TEST_SUITE_P(Programs, ConsoleOnFullDisk, ::testing::ValuesIn(kFullCases), CaseName<FullCase>);

// The boards before the one whose title could not be shown are installed, the
// rest not: the user ID file holds what the record-by-record run leaves there.
TEST(EntryInstConsole, StopsBeforeThePassOfTheBoardItCannotShow) {
  ScratchDir host;
  ScratchDir disk;
  if (::mount("tmpfs", disk.path().c_str(), "tmpfs", 0, "size=4k") != 0) {
    GTEST_SKIP() << "cannot mount a small tmpfs (needs root)";
  }
  struct Unmount {
    const ScratchDir& dir;
    ~Unmount() { ::umount2(dir.path().c_str(), MNT_DETACH); }
  } unmount{disk};

  // Board k is a level board for the levels k and above: a user of level L
  // gets the boards 1..L, each in its own pass.
  HostFields fields;
  fields.boards.push_back({"Zero", 0, 0, "B00\\"});
  for (int k = 1; k <= 99; ++k) {
    fields.boards.push_back({"Level board " + std::to_string(k), static_cast<std::int16_t>(k),
                             static_cast<std::int16_t>(k), "B00\\"});
  }
  WriteHost(host, fields);
  std::vector<UserFields> users;
  for (int level : {0, 1, 7, 40, 90, 99, 200}) users.push_back({"U" + std::to_string(level), static_cast<std::uint8_t>(level), "", {}, {}, {}});
  WriteBytesToFile(host / "IDS.BBS", UserFileBytes(users));

  RunResult run = RunWithOutputTo("entryinst", (disk.path() / "out").string(), host, {});
  EXPECT_EQ(run.exitCode, 101);
  Bytes shownBytes = ReadBytesFromFile(disk.path() / "out");
  std::string shown(shownBytes.begin(), shownBytes.end());
  // A board's pass runs once its title and "Entry Board Install 中..." are shown.
  const std::string started = ToSjis("Entry Board Install 中...");
  int done = 0;
  for (std::size_t at = shown.find(started); at != std::string::npos; at = shown.find(started, at + 1)) ++done;
  ASSERT_GT(done, 0);
  ASSERT_LT(done, 99);

  for (UserFields& user : users) {
    for (int k = 1; k <= done; ++k) {
      if (user.level == 5 || user.level >= k) user.boards.push_back(k);
    }
  }
  EXPECT_EQ(ReadBytesFromFile(host / "IDS.BBS"), UserFileBytes(users)) << done << " boards shown";
}

}  // namespace
