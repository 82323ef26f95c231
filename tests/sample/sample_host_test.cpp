// The sample host that make_sample_host writes: the programs load it and work
// on it, and the maker never writes into a directory that is not its own.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "platform/sjis.h"
#include "records/config_records.h"
#include "records/user_record.h"
#include "tests/support/host_tree.h"
#include "tests/support/test_support.h"

namespace fs = std::filesystem;

namespace {

template <typename Record>
std::vector<Record> ReadRecords(const fs::path& path) {
  return RecordsOf<Record>(ReadBytesFromFile(path));
}

// Gives ReadRecords the record length and the raw bytes; the fields are then picked out by offset
// with LoadText.
struct BoardRecordOnly {
  std::array<std::uint8_t, kBoardRecordSize> bytes{};
};
struct DbsoRecordOnly {
  std::array<std::uint8_t, kDbsoRecordSize> bytes{};
};

// Splits a DOS text into lines without their ends. Reading stops at the end-of-file byte 1Ah,
// empty lines are kept, and a last line without "\n" still counts: "A\r\nB" followed by 1Ah gives
// "A" and "B".
std::vector<std::string> Lines(const Bytes& text) {
  std::vector<std::string> lines;
  std::string line;
  for (std::uint8_t b : text) {
    if (b == 0x1A) break;
    if (b == '\n') {
      lines.push_back(line);
      line.clear();
    } else if (b != '\r') {
      line += static_cast<char>(b);
    }
  }
  if (!line.empty()) lines.push_back(line);
  return lines;
}

class SampleHost : public ::testing::Test {
 protected:
  void SetUp() override {
    RunResult made = RunMakeSampleHost(host());
    ASSERT_EQ(made.exitCode, 0) << made.errors;
  }

  fs::path host() const { return scratch_.path() / "host"; }
  fs::path base() const { return host() / "BBS"; }

  RunResult Run(const std::string& program, const std::string& input) const {
    RunOptions options;
    options.input = input;
    options.cwd = base();
    options.env = {{"MIRUN_DRIVE_C", host().string()},
                   {"BBSMES", "C:\\BBS\\"},
                   {"BBSTXT", "C:\\BBS\\"}};
    return RunProgram(program, options);
  }

  // A configuration directory text C:\BBS\X\ as a path below the sample.
  fs::path BoardDir(const std::string& directory) const {
    fs::path path = host();
    std::string rest = directory.substr(3);
    for (std::size_t cut; (cut = rest.find('\\')) != std::string::npos; rest = rest.substr(cut + 1)) {
      path /= rest.substr(0, cut);
    }
    return path;
  }

  ScratchDir scratch_;
};

TEST_F(SampleHost, EntryListShowsEveryUserInOrder) {
  RunResult r = Run("entrylist", "");
  ASSERT_EQ(r.exitCode, 0);
  const std::string legend = Console(
      "\nENTRY LIST =========================================\n"
      "o : エントリーされ、レベルが満たされおり、利用可能\n"
      "｡ : エントリーされているが、レベル制限で利用できない\n"
      ". : レベル 5 を超える未使用ボード\n"
      "====================================================\n\n");
  ASSERT_EQ(r.output.substr(0, legend.size()), legend);

  std::vector<UserRecord> users = ReadRecords<UserRecord>(base() / "IDS.BBS");
  ASSERT_GE(users.size(), 24u);
  // Each search starts behind the previous user's heading, which is what proves the order: a user
  // listed too early is not found any more. Whatever stands between two headings is skipped
  // unchecked.
  std::size_t at = legend.size();
  for (const UserRecord& user : users) {
    // Appending the full width of blanks and cutting afterwards pads short names and trims long
    // ones: a 5-character ID grows to 15 and is cut to 10.
    std::string id = UserId(user) + std::string(10, ' ');
    std::string extra = ExtraName(user) + std::string(14, ' ');
    std::string head = id.substr(0, 10) + extra.substr(0, 14) + " Level : " +
                       std::to_string(UserLevel(user)) + "\r\n";
    std::size_t found = r.output.find(head, at);
    ASSERT_NE(found, std::string::npos) << ToUtf8(head);
    at = found + head.size();
  }
}

// entryinst installs every board of the three kinds, and the list files of the
// sample follow the registration order, so each one decides its board fully.
TEST_F(SampleHost, EntryInstallUsesEveryListFile) {
  // Must be read before entryinst runs, as the byte comparison at the end needs the old state.
  const Bytes idsBefore = ReadBytesFromFile(base() / "IDS.BBS");
  RunResult r = Run("entryinst", "");
  ASSERT_EQ(r.exitCode, 0);

  // What one board needs for the check: setOffset is where the entry set of its kind begins in a
  // user record, and number is its bit in that set.
  struct Board {
    std::string title;
    std::string directory;
    std::size_t setOffset;
    int number;
  };
  // The three kinds are appended in the order in which the expected output names them, so the
  // loops below cannot be swapped.
  std::vector<Board> boards;
  auto plain = ReadRecords<BoardRecordOnly>(base() / "boards.cfg");
  // Record 0 is passed over and the index itself is the board number. The other two files are used
  // from record 0, so there the number is the index plus 1.
  for (std::size_t k = 1; k < plain.size(); ++k) {
    boards.push_back({LoadText(plain[k].bytes, kBoardTitle, kBoardTitleMax),
                      LoadText(plain[k].bytes, kBoardDirectory, kBoardDirectoryMax), kBoardEntries,
                      static_cast<int>(k)});
  }
  auto files = ReadRecords<BoardRecordOnly>(base() / "fboards.cfg");
  for (std::size_t k = 0; k < files.size(); ++k) {
    boards.push_back({LoadText(files[k].bytes, kBoardTitle, kBoardTitleMax),
                      LoadText(files[k].bytes, kBoardDirectory, kBoardDirectoryMax),
                      kFileBoardEntries, static_cast<int>(k + 1)});
  }
  auto dbso = ReadRecords<DbsoRecordOnly>(base() / "dbso.cfg");
  for (std::size_t k = 0; k < dbso.size(); ++k) {
    boards.push_back({LoadText(dbso[k].bytes, kBoardTitle, kBoardTitleMax),
                      LoadText(dbso[k].bytes, kBoardDirectory, kBoardDirectoryMax),
                      kDbsoBoardEntries, static_cast<int>(k + 1)});
  }

  // Read after the run, so the entry bits tested below are those entryinst wrote.
  std::vector<UserRecord> users = ReadRecords<UserRecord>(base() / "IDS.BBS");
  std::string expected;
  int listBoards = 0;
  for (const Board& b : boards) {
    fs::path entry = BoardDir(b.directory) / "ENTRY.LST";
    fs::path except = BoardDir(b.directory) / "EXCEPT.LST";
    bool inclusion = fs::exists(entry);
    // ENTRY.LST wins when both lists exist; EXCEPT.LST counts only without it.
    bool exclusion = !inclusion && fs::exists(except);
    expected += b.title + "\r\n" + Console("Entry Board Install 中") +
                (inclusion || exclusion ? " (File mode)..." : "...") +
                Console("終了しました。\n\n");
    // Without a list file only the console text is checked, not the users' bits.
    if (!inclusion && !exclusion) continue;
    ++listBoards;
    std::set<std::string> listed;
    for (const std::string& line : Lines(ReadBytesFromFile(inclusion ? entry : except))) {
      // Only the first 8 characters of a line are the ID, compared in upper case; anything behind
      // them is ignored.
      listed.insert(SjisUpperCase(line.substr(0, 8)));
    }
    for (const UserRecord& user : users) {
      std::span<const std::uint8_t> set(user.bytes.data() + b.setOffset, 2);
      bool has = TestEntryBit(set, static_cast<std::size_t>(b.number));
      // SYSOP is expected on every board with a list. For others the comparison covers both kinds:
      // a listed user has the bit under ENTRY.LST (true == true) and lacks it under EXCEPT.LST
      // (true == false).
      bool want = UserId(user) == "SYSOP" || (listed.count(UserId(user)) != 0) == inclusion;
      EXPECT_EQ(has, want) << ToUtf8(b.title) << " / " << ToUtf8(UserId(user));
    }
  }
  EXPECT_EQ(ToUtf8(r.output), ToUtf8(expected));
  // Keeps the bit checks from passing emptily: if the list files were not found, the loop would
  // skip every board.
  EXPECT_EQ(listBoards, 5);

  // Only the entry sets change.
  Bytes idsAfter = ReadBytesFromFile(base() / "IDS.BBS");
  // Has to stop the test on a mismatch, because the loop indexes both buffers with the same i.
  ASSERT_EQ(idsAfter.size(), idsBefore.size());
  for (std::size_t i = 0; i < idsAfter.size(); ++i) {
    std::size_t offset = i % kUserRecordSize;
    // The offset is taken within the user record, so the range from the first entry set to the end
    // of the DBSO set is exempt in every record and all other bytes must match.
    if (offset >= kBoardEntries && offset < kDbsoBoardEntries + kDbsoBoardEntriesSize) continue;
    ASSERT_EQ(idsAfter[i], idsBefore[i]) << "byte " << i;
  }
}

TEST_F(SampleHost, FileMaintAndLastIdLoadAndEndWithoutChanges) {
  // One snapshot spans both programs, so a difference at the end may come from either.
  const auto before = Snapshot(host());

  RunResult fm = Run("filemaint", "0\n");
  EXPECT_EQ(fm.exitCode, 0);
  const std::string banner =
      Console("\n\n*** ＭＩＲＵＮファイル削除／整理／移動ユーティリティ V2.00 ***\n");
  EXPECT_EQ(fm.output.substr(0, banner.size()), banner);
  EXPECT_NE(fm.output.find(Console("*** 1:削除／整理  2:移動  3:分析  0:end >")),
            std::string::npos);

  RunResult last = Run("lastid", "N\n");
  EXPECT_EQ(last.exitCode, 0);
  EXPECT_NE(last.output.find(Console("中止しました。")), std::string::npos);

  EXPECT_TRUE(Snapshot(host()) == before);
}

TEST(SampleMaker, RefusesANonEmptyDirectoryNotItsOwn) {
  ScratchDir scratch;
  WriteTextToFile(scratch / "notes.txt", "keep me\n");
  fs::create_directory(scratch / "BBS");
  const auto before = Snapshot(scratch.path());

  RunResult r = RunMakeSampleHost(scratch.path());
  EXPECT_NE(r.exitCode, 0);
  EXPECT_TRUE(Snapshot(scratch.path()) == before);
}

TEST(SampleMaker, WritesItsOwnTreeAfreshAndAlwaysAlike) {
  ScratchDir scratch;
  const fs::path host = scratch / "host";
  ASSERT_EQ(RunMakeSampleHost(host).exitCode, 0);
  const auto first = Snapshot(host);
  ASSERT_TRUE(first.count("BBS/IDS.BBS") == 1 && first.count("BBS/files01.bbs") == 1);

  // A tree that the programs have worked on: a list gone, a file added, a
  // read-only file and a user file changed.
  fs::remove(host / "BBS" / "files01.bbs");
  WriteTextToFile(host / "BBS" / "files01.bak", "old list");
  WriteTextToFile(host / "BBS" / "IDS.BBS", "short");
  SetReadOnly(host / "BBS" / "define.cfg", true);

  RunResult again = RunMakeSampleHost(host);
  ASSERT_EQ(again.exitCode, 0) << again.errors;
  EXPECT_TRUE(Snapshot(host) == first);
}

}  // namespace
