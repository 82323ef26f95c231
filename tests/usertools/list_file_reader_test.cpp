// The list-file reader: the names it gives for each kind of line, the same
// names for every block size (lines cut by the end of a block), and the same
// names as the plain byte-by-byte reading on random lists.
#include "usertools/list_file_reader.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "tests/support/list_file_model.h"
#include "tests/support/test_support.h"

namespace {

// Writes the list file and starts the reader on it, `block` bytes at a time.
void StartOn(ReaderPass& reader, const ScratchDir& dir, const std::string& bytes, std::size_t block) {
  WriteTextToFile(dir / "ENTRY.LST", bytes);
  ASSERT_TRUE(reader.Start((dir / "ENTRY.LST").string(), block));
}

struct NameCase {
  std::string name;
  std::string bytes;
  std::int16_t idLength;
  std::vector<std::string> names;  // as a pass takes them, the read after the end included
};

void PrintTo(const NameCase& c, std::ostream* os) { *os << c.name; }

class ListNames : public ::testing::TestWithParam<NameCase> {};

// Every block size gives the same names: 1 and 3 cut every line, 64 KB none.
TEST_P(ListNames, AreTheLinesFirstBytesForEveryBlockSize) {
  const NameCase& c = GetParam();
  ScratchDir dir;
  for (std::size_t block : {std::size_t{1}, std::size_t{3}, std::size_t{8}, std::size_t{9}, kListBlockBytes}) {
    ReaderPass reader{{}, c.idLength};
    StartOn(reader, dir, c.bytes, block);
    EXPECT_EQ(NamesOfPass(reader), c.names) << "block of " << block;
    EXPECT_LE(reader.longestKey, kListNameMax);
  }
}

const NameCase kNameCases[] = {
    {"CR LF lines", "AAA\r\nCCC\r\n", 8, {"AAA", "CCC", ""}},
    {"LF lines and a last line without one", "AAA\nBBB", 8, {"AAA", "BBB", ""}},
    {"eight bytes of a longer line", "ABCDEFGHIJ\r\nK\r\n", 8, {"ABCDEFGH", "K", ""}},
    {"cut to IdLength", "ABCDEFGH\r\n", 3, {"ABC", ""}},
    {"IdLength 0 gives empty names", "ABC\r\nDEF\r\n", 0, {"", "", ""}},
    {"a negative IdLength gives empty names", "ABC\r\n", -1, {"", ""}},
    {"lower case upper-cased", "abc\r\nMiXeD\r\n", 8, {"ABC", "MIXED", ""}},
    {"the second byte of a double-byte character kept", "\x83" "a" "b\r\n", 8, {"\x83" "aB", ""}},
    {"a CR ends the text, the line goes on to its LF", "AB\rCD\nEF\n", 8, {"AB", "EF", ""}},
    {"a blank line is an empty name", "AAA\r\n\r\nBBB\r\n", 8, {"AAA", "", "BBB", ""}},
    {"blanks are kept", "AAA \r\n", 8, {"AAA ", ""}},
    {"Ctrl-Z ends the list within a line", "AAA\r\nBB\x1A" "CC\r\nDDD\r\n", 8, {"AAA", "BB", ""}},
    {"Ctrl-Z at a line's start", "AAA\r\n\x1A" "BBB\r\n", 8, {"AAA", ""}},
    {"an empty file", "", 8, {"", ""}},
    {"a lone Ctrl-Z", "\x1A", 8, {"", ""}},
    {"a CR after eight bytes is passed over", "ABCDEFGH\rIJ\n", 8, {"ABCDEFGH", ""}},
};
INSTANTIATE_TEST_SUITE_P(Lines, ListNames, ::testing::ValuesIn(kNameCases), CaseName<NameCase>);

// Random lists of the bytes that matter, at random block sizes, give the
// names of the byte-by-byte reading.
TEST(ListFileReader, TakesTheNamesOfTheByteByByteReading) {
  std::mt19937 random(20240611);
  const std::string alphabet = "ABab \r\n\r\n\x1A\x83\x61Zz09";
  ScratchDir dir;
  for (int round = 0; round < 400; ++round) {
    std::string bytes(random() % 300, ' ');
    for (char& c : bytes) c = alphabet[random() % alphabet.size()];
    // Few Ctrl-Z, so that most lists run on.
    if (random() % 4 != 0) {
      for (char& c : bytes) c = c == '\x1A' ? 'Q' : c;
    }
    auto idLength = static_cast<std::int16_t>(static_cast<int>(random() % 12) - 2);
    std::size_t block = 1 + random() % 40;
    ReaderPass reader{{}, idLength};
    StartOn(reader, dir, bytes, block);
    ModelPass model{{bytes}, idLength};
    ASSERT_EQ(NamesOfPass(reader), NamesOfPass(model)) << "round " << round << ", block " << block;
    ASSERT_LE(reader.longestKey, kListNameMax);
  }
}

}  // namespace
