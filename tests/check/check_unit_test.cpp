// The audit's command line, its finding lines and the decisions it shares
// with the review, in-process.
#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "filemaint/board_audit.h"
#include "filemaint/check.h"
#include "filemaint/check_command.h"
#include "tests/support/test_support.h"

namespace {

// Builds a main-style argument vector whose pointers refer to the by-value args, so they are valid
// only until this function returns. The program name goes in front, as the parser gets the whole
// of argv.
CheckCommand Parse(std::vector<std::string> args) {
  std::vector<char*> argv;
  static std::string program = "filemaint";
  argv.push_back(program.data());
  for (std::string& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  // The closing null pointer is not counted: for --check and 3 the vector holds four pointers and
  // the count passed is 3.
  return ParseCheckCommand(static_cast<int>(argv.size() - 1), argv.data());
}

// One command line after --check. When refused is true, quiet and boards are never compared, so
// their values in those rows carry no meaning.
struct ParseCase {
  std::string name;
  std::vector<std::string> args;
  bool quiet;
  std::vector<long> boards;
  bool refused;
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of
// ParseCase; a failing row then shows its name.
void PrintTo(const ParseCase& c, std::ostream* os) { *os << c.name; }

class CheckArguments : public ::testing::TestWithParam<ParseCase> {};

TEST_P(CheckArguments, TakeBoardNumbersAndQuietAfterCheck) {
  const ParseCase& c = GetParam();
  std::vector<std::string> args = {"--check"};
  args.insert(args.end(), c.args.begin(), c.args.end());
  CheckCommand command = Parse(args);
  EXPECT_EQ(!command.error.empty(), c.refused) << ToUtf8(command.error);
  // A refused line is judged only by its error text being non-empty.
  if (c.refused) return;
  EXPECT_EQ(command.quiet, c.quiet);
  EXPECT_EQ(command.boards, c.boards);
}

// Numbers are compared by value, so 5, 3 and 05 give {3, 5}. The twenty-digit number exceeds 64
// bits yet must parse, here as 1000000; refusing numbers beyond the table is left to
// CheckBoardsOutOfRange.
INSTANTIATE_TEST_SUITE_P(
    Cases, CheckArguments,
    ::testing::Values(ParseCase{"nothing after it", {}, false, {}, false},
                      ParseCase{"quiet", {"--quiet"}, true, {}, false},
                      ParseCase{"boards sorted and once", {"5", "3", "05"}, false, {3, 5}, false},
                      ParseCase{"quiet among boards", {"3", "--quiet", "5"}, true, {3, 5}, false},
                      ParseCase{"a huge number is still a number", {"99999999999999999999"}, false, {1000000},
                                false},
                      ParseCase{"a plus sign", {"+3"}, false, {}, true},
                      ParseCase{"hexadecimal as the answers take it", {"$3"}, false, {}, true},
                      ParseCase{"an empty argument", {""}, false, {}, true},
                      ParseCase{"a blank before the digits", {" 3"}, false, {}, true},
                      ParseCase{"the interactive switch", {"/A"}, false, {}, true},
                      ParseCase{"another long option", {"--all"}, false, {}, true}),
    CaseName<ParseCase>);

TEST(CheckArguments, OnlyAFirstCheckIsTheAudit) {
  std::vector<std::string> args = {"filemaint", "/A", "--check"};
  std::vector<char*> argv;
  for (std::string& a : args) argv.push_back(a.data());
  EXPECT_FALSE(IsCheckCommand(3, argv.data()));
  // This vector leaves out /A, which puts --check directly after the program name. The temporary
  // lives until the end of the full expression, long enough for the call.
  EXPECT_TRUE(IsCheckCommand(2, std::vector<char*>{argv[0], argv[2]}.data()));
  EXPECT_FALSE(IsCheckCommand(1, argv.data()));
}

TEST(CheckArguments, TheRangeIsTheFileBoardTable) {
  EXPECT_EQ(CheckBoardsOutOfRange(Parse({"--check", "1", "30"}), 30), "");
  // Both 031 and 0 are out of range. The message names 031, the first one typed, with its leading
  // zero, although 0 would come first in sorted order.
  EXPECT_EQ(ToUtf8(CheckBoardsOutOfRange(Parse({"--check", "1", "031", "0"}), 30)),
            "filemaint --check: ボード番号 031 はありません (ファイルボードは 1 から 30 まで)");
  EXPECT_EQ(ToUtf8(CheckBoardsOutOfRange(Parse({"--check", "1"}), 0)),
            "filemaint --check: ボード番号 1 はありません (ファイルボードがありません)");
  // Even with an empty table there is nothing to refuse when no board was named.
  EXPECT_EQ(CheckBoardsOutOfRange(Parse({"--check"}), 0), "");
}

TEST(FindingLine, BoardEntryNameAndWhatSeparatedByOneBlank) {
  // The board is padded to two digits and the entry to four, while longer numbers such as 12345
  // keep all their digits. Entry 0 means no entry and prints as a dash.
  EXPECT_EQ(FindingLine(3, 7, "C:\\BBS\\F03\\FILE0007.BIN", "X"), "03 0007 C:\\BBS\\F03\\FILE0007.BIN X");
  EXPECT_EQ(FindingLine(12, 0, "files12.pln", "Y"), "12 - files12.pln Y");
  EXPECT_EQ(FindingLine(1, 12345, "F01\\FILE12345.BIN", "Z"), "01 12345 F01\\FILE12345.BIN Z");
}

// The braces of file give, in order, whether the file is present, whether it opens, and its
// length.
struct StateCase {
  std::string name;
  StoredFile file;
  std::int32_t listed;
  DataFileState state;
};

void PrintTo(const StateCase& c, std::ostream* os) { *os << c.name; }

class DataFileStates : public ::testing::TestWithParam<StateCase> {};

TEST_P(DataFileStates, FollowThePresenceTheOpenAndTheLength) {
  EXPECT_EQ(DataFileStateOf(GetParam().file, GetParam().listed), GetParam().state);
}

// Presence is decided first, then the open, then the length: the missing row and the read-only row
// both have matching sizes and still get their own state. 4294967286 is 2^32 - 10, which has the
// same low 32 bits as -10, so a comparison cut to 32 bits would wrongly report the file in order.
INSTANTIATE_TEST_SUITE_P(
    Cases, DataFileStates,
    ::testing::Values(StateCase{"missing", {false, false, 0}, 0, DataFileState::kMissing},
                      StateCase{"read-only of the right length", {true, false, 10}, 10, DataFileState::kCannotOpen},
                      StateCase{"in order", {true, true, 10}, 10, DataFileState::kInOrder},
                      StateCase{"longer", {true, true, 11}, 10, DataFileState::kSizeDiffers},
                      StateCase{"a negative size never matches", {true, true, 4294967286LL}, -10,
                                DataFileState::kSizeDiffers}),
    CaseName<StateCase>);

TEST(FindName, SameBytesFirstThenTheFirstInByteOrder) {
  SpellingIndex names = IndexSpellings({"file0001.bin", "File0001.bin", "FILE0002.BIN", "mess"});
  // No spelling matches exactly, so byte order decides: F (0x46) sorts before f (0x66), and
  // File0001.bin wins.
  EXPECT_EQ(FindName(names, "F01\\FILE0001.BIN"), "File0001.bin");
  EXPECT_EQ(FindName(names, "F01\\file0001.bin"), "file0001.bin");
  // A drive colon ends the directory part just as a backslash does.
  EXPECT_EQ(FindName(names, "C:FILE0002.BIN"), "FILE0002.BIN");
  EXPECT_EQ(FindName(names, "F01\\FILE0003.BIN"), "");
  EXPECT_EQ(FindName(names, "F01\\"), "");
  // The second byte of a double-byte character is never upper-cased: "ｱa" and "ｱA" differ.
  SpellingIndex sjis = IndexSpellings({"\x83" "a.BIN"});
  // The literal is split because A is a hexadecimal digit and would otherwise be read as part of
  // the \x83 escape.
  EXPECT_EQ(FindName(sjis, "\x83" "A.BIN"), "");
}

}  // namespace
