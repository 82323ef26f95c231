// Symbolic links in a board, run as root (as most sysops run filemaint): a link
// in a stored file's, a description's or a temporary's place is never read or
// written through, whoever owns it, and a link that neither root nor the
// program's user owns is never followed, file or directory. The files the
// links lead to stay as they were, byte for byte; the audit names the links.
#include <gtest/gtest.h>
#include <unistd.h>

#include "tests/filemaint/fm_fixture.h"

namespace {

using namespace fm_test;

// The account that plants the links: another user than root.
constexpr uid_t kOtherUser = 65534;

class Links : public MaintHost {
 public:
  void SetUp() override {
    if (::geteuid() != 0) GTEST_SKIP() << "needs root: the links are planted by another user";
    MaintHost::SetUp();
    fs::create_directories(outside);
    WriteTextToFile(secret, "only root may read this");
    fs::permissions(secret, fs::perms::owner_read | fs::perms::owner_write);
  }
  // A link at `at` to `target`, owned by `owner`.
  static void Plant(const fs::path& target, const fs::path& at, uid_t owner) {
    fs::create_symlink(target, at);
    ASSERT_EQ(::lchown(at.c_str(), owner, owner), 0);
  }
  fs::path outside = root / "outside";
  fs::path secret = outside / "secret";
};

// The diagnostics of a link that is not followed.
constexpr std::string_view kInFilesPlace =
    "a symbolic link in the place of a stored file, a description or a temporary file, not followed";
constexpr std::string_view kNotTheSysops = "a symbolic link that neither root nor this user owns, not followed";

struct OwnerCase {
  std::string name;
  uid_t owner;
};
void PrintTo(const OwnerCase& c, std::ostream* out) { *out << c.name; }

class LinkOfAnyOwner : public Links, public ::testing::WithParamInterface<OwnerCase> {};

// A move of an entry whose data file is a link: the copy fails as for a file
// that cannot be opened, and nothing of what the link leads to reaches the
// other board.
TEST_P(LinkOfAnyOwner, MoveDoesNotCopyThroughAStoredFileLink) {
  WriteList(1, {Entry("ONE.LZH", 23, 1)});
  Plant(secret, DataPath(1, 1), GetParam().owner);
  Tree before = Snapshot(root.path());
  RunResult run = Run("2\n1\n1\n2\n0\n", {}, {}, Diagnostic(DataPath(1, 1), kInFilesPlace));
  EXPECT_EQ(run.exitCode, 0);
  EXPECT_EQ(run.output, Session(std::string(kFromPrefix) + std::string(kBoardAsk) + "\n" + std::string(kMoveAsk) +
                                "\n" + std::string(kToPrefix) + std::string(kBoardAsk) + std::string(kCopyFailed)));
  Tree after = Snapshot(root.path());
  after.erase("work/files02.bbs");  // the destination list is created empty when it is missing
  EXPECT_EQ(after, before);
  EXPECT_TRUE(fs::is_symlink(DataPath(1, 1)));
}

// The review takes such a link for a data file that does not open: the dump
// of an analysis can never show what it leads to.
TEST_P(LinkOfAnyOwner, ReviewTakesAStoredFileLinkForAFileThatDoesNotOpen) {
  WriteList(1, {Entry("ONE.LZH", 23, 1)});
  Plant(secret, DataPath(1, 1), GetParam().owner);
  RunResult run = Run("3\n1\n3\n2\n0\n0\n", {"/A"}, {}, Diagnostic(DataPath(1, 1), kInFilesPlace));
  EXPECT_EQ(run.output.find("only root"), std::string::npos);
  EXPECT_NE(run.output.find(Console("0001 ONE.LZH      F01\\FILE0001.BIN ファイルの実体がありません。\n")),
            std::string::npos);
  EXPECT_EQ(ReadText(secret), "only root may read this");
}

// The tidy's temporary names: a link at the new list or at the plan is a file
// that cannot be made; the run ends before anything changes.
TEST_P(LinkOfAnyOwner, TidyRefusesATemporaryNameThatIsALink) {
  struct Temporary {
    std::string name;
    std::string report;
  };
  for (const Temporary& t : {Temporary{"files01.$$$", "Runtime error 005 at create files01.$$$.\r\n"},
                             Temporary{"files01.pln", "Runtime error 005 at open files01.pln.\r\n"}}) {
    SCOPED_TRACE(t.name);
    fs::remove_all(work / "files01.$$$");
    fs::remove_all(work / "files01.pln");
    WriteList(1, {Entry("ONE.LZH", 10, 1), Marked(Entry("TWO.LZH", 10, 2)), Entry("THREE.LZH", 10, 3)});
    PutData(1, 1);
    PutData(1, 3);
    Plant(secret, work / t.name, GetParam().owner);
    Tree before = Snapshot(root.path());
    RunResult run = Run("1\n1\n\n0\n", {}, {}, Diagnostic(work / t.name, kInFilesPlace));
    EXPECT_EQ(run.exitCode, 5);
    EXPECT_TRUE(run.output.ends_with(t.report)) << run.output;
    EXPECT_EQ(Snapshot(root.path()), before);
    EXPECT_TRUE(fs::is_symlink(work / t.name));
  }
}

// A move's copy is made under a temporary name: a link left there is removed
// (the link, not what it leads to) and the copy is made afresh.
TEST_P(LinkOfAnyOwner, MoveRemovesALinkAtItsCopysTemporaryName) {
  WriteList(1, {Entry("ONE.LZH", 10, 1)});
  PutData(1, 1);
  Plant(secret, work / "F02" / "FILE0001.$CP", GetParam().owner);
  RunResult run = Run("2\n1\n1\n2\n0\n");
  EXPECT_EQ(run.exitCode, 0);
  EXPECT_EQ(ReadText(DataPath(2, 1)), DataContent(1, 1));
  EXPECT_EQ(ReadText(secret), "only root may read this");
  EXPECT_EQ(DirectoryNames(work / "F02"), (std::vector<std::string>{"FILE0001.BIN", "MESS"}));
}

// The audit names every link that is never followed, on a line of its own.
TEST_P(LinkOfAnyOwner, AuditNamesTheLinks) {
  WriteList(1, {Entry("ONE.LZH", 23, 1), Entry("TWO.LZH", 8, 2)});
  Plant(secret, DataPath(1, 1), GetParam().owner);
  PutData(1, 2);
  Plant(secret, DescriptionPath(1, 2), GetParam().owner);
  Plant(secret, work / "files01.pln", GetParam().owner);
  Plant(secret, DataPath(1, 7), GetParam().owner);
  RunResult run = Run("", {"--check", "--quiet", "1"}, {},
                      "filemaint: --check: 4 problems found (one line each on standard output)\n");
  EXPECT_EQ(run.exitCode, 1);
  EXPECT_EQ(run.output, Console("01 - files01.pln シンボリックリンクです。\n"
                                "01 - F01\\MESS\\MESS0002.TXT シンボリックリンクです。\n"
                                "01 0001 F01\\FILE0001.BIN シンボリックリンクです。\n"
                                "01 - F01\\FILE0007.BIN シンボリックリンクです。\n"));
}

INSTANTIATE_TEST_SUITE_P(Owners, LinkOfAnyOwner,
                         ::testing::Values(OwnerCase{"another user's link", kOtherUser},
                                           OwnerCase{"root's link", 0}),
                         CaseName<OwnerCase>);

// Directories: a board directory, MESS or bak that is another user's link
// leads nowhere (a path not found); the same link owned by root is followed.
struct DirectoryCase {
  std::string name;
  uid_t owner;
  bool followed;
};
void PrintTo(const DirectoryCase& c, std::ostream* out) { *out << c.name; }

class DirectoryLink : public Links, public ::testing::WithParamInterface<DirectoryCase> {};

TEST_P(DirectoryLink, BoardDirectory) {
  const DirectoryCase& c = GetParam();
  WriteList(1, {Entry("ONE.LZH", 10, 1)});
  fs::create_directories(outside / "board" / "MESS");
  WriteTextToFile(outside / "board" / "FILE0001.BIN", "ten bytes!");
  fs::remove_all(BoardPath(1));
  Plant(outside / "board", BoardPath(1), c.owner);
  RunResult run = Run("3\n1\n2\n0\n", {}, {}, c.followed ? "" : Diagnostic(BoardPath(1), kNotTheSysops));
  std::string line = Console("0001 ONE.LZH      F01\\FILE0001.BIN");
  std::string missing = Console(" ファイルの実体がありません。\n");
  EXPECT_NE(run.output.find(line + (c.followed ? std::string("\r\n") : missing)), std::string::npos) << run.output;
}

TEST_P(DirectoryLink, MessInATidy) {
  const DirectoryCase& c = GetParam();
  WriteList(1, {Entry("ONE.LZH", 10, 1), Marked(Entry("TWO.LZH", 10, 2)), Entry("THREE.LZH", 10, 3)});
  PutData(1, 1);
  PutData(1, 3);
  fs::create_directories(outside / "mess");
  WriteTextToFile(outside / "mess" / "MESS0003.TXT", "a description elsewhere");
  fs::remove_all(work / "F01" / "MESS");
  Plant(outside / "mess", work / "F01" / "MESS", c.owner);
  RunResult run =
      Run("1\n1\n\n0\n", {}, {}, c.followed ? "" : Diagnostic(work / "F01" / "MESS", kNotTheSysops));
  EXPECT_EQ(run.exitCode, 0);
  EXPECT_EQ(DirectoryNames(outside / "mess"),
            (std::vector<std::string>{c.followed ? "MESS0002.TXT" : "MESS0003.TXT"}));
  EXPECT_EQ(ReadText(DataPath(1, 2)), DataContent(1, 3));
}

TEST_P(DirectoryLink, BakInAnArchive) {
  const DirectoryCase& c = GetParam();
  WriteList(1, {Entry("ONE.LZH", 99, 1)});
  PutData(1, 1);
  fs::create_directories(outside / "bak");
  Plant(outside / "bak", work / "F01" / "bak", c.owner);
  RunResult run =
      Run("3\n1\n4\n0\n", {}, {}, c.followed ? "" : Diagnostic(work / "F01" / "bak", kNotTheSysops));
  EXPECT_EQ(run.exitCode, 0);
  EXPECT_EQ(DirectoryNames(outside / "bak"),
            c.followed ? std::vector<std::string>{"FILE0001.$$$"} : std::vector<std::string>{});
  EXPECT_EQ(fs::exists(DataPath(1, 1)), !c.followed);
  if (!c.followed) {
    EXPECT_NE(run.output.find(Console("FILE0001.BIN: ファイルの保管に失敗しました。\n")), std::string::npos);
  }
}

INSTANTIATE_TEST_SUITE_P(Owners, DirectoryLink,
                         ::testing::Values(DirectoryCase{"another user's link", kOtherUser, false},
                                           DirectoryCase{"root's link", 0, true}),
                         CaseName<DirectoryCase>);

}  // namespace
