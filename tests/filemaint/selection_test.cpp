// The file-number list grammar, the byte-wise upper-casing, and the board prompt
// run end to end.
#include <gtest/gtest.h>

#include <set>

#include "filemaint/selection.h"
#include "tests/filemaint/fm_fixture.h"

namespace {

using namespace fm_test;

std::set<long> Chosen(const NumberList& list) {
  std::set<long> chosen;
  for (std::size_t n = 0; n < list.selected.size(); ++n) {
    if (list.selected[n]) chosen.insert(static_cast<long>(n));
  }
  return chosen;
}

std::set<long> Range(long from, long to) {
  std::set<long> range;
  for (long n = from; n <= to; ++n) range.insert(n);
  return range;
}

struct ListCase {
  const char* text;
  long count;
  bool valid;
  std::set<long> chosen;
};

TEST(ParseNumberList, Grammar) {
  std::set<long> oneToFiveAndSeven = Range(1, 5);
  oneToFiveAndSeven.insert(7);
  const ListCase cases[] = {
      {"1-5,7", 20, true, oneToFiveAndSeven},
      {"3-", 20, true, Range(3, 20)},
      {"-4", 20, true, Range(1, 4)},
      {"-", 20, true, Range(1, 20)},
      {"3-,5", 20, true, Range(3, 20)},
      {"5,", 20, true, {5}},
      {"5-3", 20, true, {}},
      {"1 2", 20, true, {12}},
      {"   ", 20, true, {}},
      {"", 20, true, {}},
      {"20", 20, true, {20}},
      {" 2 , 4 - 6 ", 20, true, {2, 4, 5, 6}},
      {"0", 20, false, {}},
      {"05", 20, false, {}},
      {"21", 20, false, {}},
      {"a", 20, false, {}},
      {",3", 20, false, {}},
      {"1,,2", 20, false, {}},
      {"3-5-7", 20, false, {}},
      {"3--5", 20, false, {}},
      {"3-,", 20, true, Range(3, 20)},
      {"1\t2", 20, false, {}},
      {"1,0", 20, false, {}},
      // Lists longer than 999 records are covered whole.
      {"1200-1202,1500", 1500, true, {1200, 1201, 1202, 1500}},
      {"1501", 1500, false, {}},
      {"70000", 70000, true, {70000}},
      {"-", 0, true, {}},
      {"1", 0, false, {}},
  };
  for (const ListCase& c : cases) {
    SCOPED_TRACE(c.text);
    NumberList list = ParseNumberList(c.text, c.count);
    EXPECT_EQ(list.valid, c.valid);
    EXPECT_EQ(Chosen(list), c.chosen);
    if (list.valid) {
      EXPECT_EQ(list.selected.size(), static_cast<std::size_t>(c.count) + 1);
    }
  }
}

TEST(ByteUpperCase, ChangesEveryLetterByteAlike) {
  EXPECT_EQ(ByteUpperCase("games"), "GAMES");
  EXPECT_EQ(ByteUpperCase("aZ9!z"), "AZ9!Z");
  // Byte by byte: the second byte 61h of a double-byte character changes too.
  EXPECT_EQ(ByteUpperCase("\x82\x61x"), "\x82\x41X");
  EXPECT_EQ(ByteUpperCase(""), "");
}

// The board prompt through menu item 1 (delete and tidy), whose answers 0 and
// the empty line end with "中止しました。" and whose board without a list ends
// with "そのボードは存在しません。".
class BoardPrompt : public MaintHost {};

struct PromptCase {
  const char* input;     // answers to the board prompt
  const char* expected;  // what follows the first board prompt (UTF-8)
};

TEST_F(BoardPrompt, Answers) {
  const std::string ask(kBoardAsk);
  const PromptCase cases[] = {
      {"2\n", "そのボードは存在しません。\n"},
      {"$2\n", "そのボードは存在しません。\n"},
      {"  3\n", "そのボードは存在しません。\n"},
      {"0\n", "中止しました。\n"},
      {"\n", "中止しました。\n"},
      {"4\n0\n", "Number too large:    3 maximum.\nファイルボード番号は？ (?:ﾎﾞｰﾄﾞﾘｽﾄ  0:end)>中止しました。\n"},
      // The whole value is held against the maximum: 65538 is not board 2.
      {"65538\n\n", "Number too large:    3 maximum.\nファイルボード番号は？ (?:ﾎﾞｰﾄﾞﾘｽﾄ  0:end)>中止しました。\n"},
      {"-1\n0\n", "ファイルボード番号は？ (?:ﾎﾞｰﾄﾞﾘｽﾄ  0:end)>中止しました。\n"},
      {"x\n2 \n0\n",
       "ファイルボード番号は？ (?:ﾎﾞｰﾄﾞﾘｽﾄ  0:end)>ファイルボード番号は？ (?:ﾎﾞｰﾄﾞﾘｽﾄ  0:end)>"
       "中止しました。\n"},
      {"?\n1\n",
       "\n0001: GAMES    Games\n0002: TOOLSTools\n0003: DOCS     Docs\n\n"
       "ファイルボード番号は？ (?:ﾎﾞｰﾄﾞﾘｽﾄ  0:end)>そのボードは存在しません。\n"},
      // Short names: nine characters with their blanks, either case; the answer
      // counts with its first nine characters only.
      {"games\n", "そのボードは存在しません。\n"},
      {"GAMES\n", "そのボードは存在しません。\n"},
      {"docs\n", "そのボードは存在しません。\n"},
      // TOOLS has no blanks in its record: never chosen by name.
      {"tools\n0\n", "ファイルボード番号は？ (?:ﾎﾞｰﾄﾞﾘｽﾄ  0:end)>中止しました。\n"},
      {"games    xyz\n", "そのボードは存在しません。\n"},
  };
  for (const PromptCase& c : cases) {
    SCOPED_TRACE(c.input);
    RunResult run = Run(std::string("1\n") + c.input + "0\n");
    EXPECT_EQ(run.exitCode, 0);
    EXPECT_EQ(run.output, Session(ask + c.expected));
  }
}

// Which board a short name picks shows in the list it opens.
TEST_F(BoardPrompt, ShortNamePicksTheFirstMatchingBoard) {
  WriteBoards({{"One", 0, 0, "F01\\", "ABCDEFGHI"}, {"Two", 0, 0, "F02\\", "abcdefghi"}, {"Three", 0, 0, "F03\\", "X"}});
  WriteList(2, {Entry("TWO.LZH")});
  // "abcdefghijk" is matched on "ABCDEFGHI": board 1 (no list) before board 2.
  RunResult run = Run("1\nabcdefghijk\n0\n");
  EXPECT_EQ(run.output, Session(std::string(kBoardAsk) + std::string(kNoSuchBoard)));
}

TEST_F(BoardPrompt, WithoutFileBoards) {
  std::filesystem::remove(host / "fboards.cfg");
  RunResult run = Run("1\n1\n?\n0\n");
  EXPECT_EQ(run.exitCode, 0);
  EXPECT_EQ(run.output, Session("ファイルボード番号は？ (?:ﾎﾞｰﾄﾞﾘｽﾄ  0:end)>"
                                "Number too large:    0 maximum.\n"
                                "ファイルボード番号は？ (?:ﾎﾞｰﾄﾞﾘｽﾄ  0:end)>\n\n"
                                "ファイルボード番号は？ (?:ﾎﾞｰﾄﾞﾘｽﾄ  0:end)>中止しました。\n"));
}

}  // namespace
