// The DOS path scanner: separators found from the start of a text, a lead byte
// and the byte after it passed over together, except that "/" is never a
// second byte; the splits built on it.
#include "platform/dos_path_scanner.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

constexpr std::size_t kNone = std::string_view::npos;

TEST(DosPathScanner, FindsTheSeparatorsOfEachSet) {
  struct Case {
    std::string_view text;
    DosSeparators separators;
    std::vector<std::size_t> found;
  };
  const Case cases[] = {
      {"C:\\BBS/F01\\", kPathSeparators, {2, 6, 10}},
      {"C:\\BBS/F01\\", kAnySeparator, {1, 2, 6, 10}},
      {"C:\\BBS/F01\\", kSplitSeparators, {1, 2, 10}},
      {"C:\\BBS/F01\\", kBackslashOnly, {2, 10}},
      // ソ is 83 5C: its second byte is no "\".
      {"\\\x83\x5C\\", kPathSeparators, {0, 3}},
      // A lead byte before "/" stands alone: the "/" separates.
      {"A\x83/B", kPathSeparators, {2}},
      {"A\x83/B\\", kSplitSeparators, {4}},
      // A lead byte last has no second byte.
      {"A\\\x83", kPathSeparators, {1}},
      {"", kAnySeparator, {}},
  };
  for (const Case& c : cases) {
    std::vector<std::size_t> found;
    for (std::size_t at = FindDosSeparator(c.text, 0, c.separators); at != kNone;
         at = FindDosSeparator(c.text, at + 1, c.separators)) {
      found.push_back(at);
    }
    EXPECT_EQ(found, c.found) << c.text;
    std::size_t directory = c.found.empty() ? 0 : c.found.back() + 1;
    EXPECT_EQ(DosDirectoryLength(c.text, c.separators), directory) << c.text;
  }
}

TEST(DosPathScanner, DriveLetters) {
  EXPECT_EQ(DosDriveLetter("c:\\BBS"), 'C');
  EXPECT_EQ(DosDriveLetter("Z:"), 'Z');
  EXPECT_EQ(DosDriveLetter("1:\\BBS"), 0);
  EXPECT_EQ(DosDriveLetter("C"), 0);
  EXPECT_EQ(DosDriveLetter("\\C:"), 0);
}

TEST(DosPathScanner, ComponentsAsTheLookupsWalkThem) {
  EXPECT_EQ(DosComponents("\\BBS\\\\F01/x/"), (std::vector<std::string>{"BBS", "F01", "x"}));
  EXPECT_EQ(DosComponents("BBS\\\x83\x5C\x83t\x83g\\F"),
            (std::vector<std::string>{"BBS", "\x83\x5C\x83t\x83g", "F"}));
  EXPECT_EQ(DosComponents("a\x83/b"), (std::vector<std::string>{"a\x83", "b"}));
  EXPECT_TRUE(DosComponents("\\/\\").empty());
}

// The last non-empty component and what follows the last separator differ
// for a final separator, a drive and a ":" that names none.
TEST(DosPathScanner, TheTwoLastComponents) {
  struct Case {
    std::string_view name;
    std::string_view lastNonEmpty;
    std::string_view afterLastSeparator;
  };
  const Case cases[] = {
      {"C:\\BBS\\F01\\FILE0001.BIN", "FILE0001.BIN", "FILE0001.BIN"},
      {"C:\\BBS\\F01\\", "F01", ""},
      {"C:", "", ""},
      {"C:FILE", "FILE", "FILE"},
      {"1:FILE", "1:FILE", "FILE"},
      {"/srv/bbs/F01/", "F01", ""},
      {"\x95\x5C.TXT", "\x95\x5C.TXT", "\x95\x5C.TXT"},
      {"F01\\MESS\\MESS0001.TXT", "MESS0001.TXT", "MESS0001.TXT"},
      {"", "", ""},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(LastNonEmptyComponent(c.name), c.lastNonEmpty) << c.name;
    EXPECT_EQ(NameAfterLastSeparator(c.name), c.afterLastSeparator) << c.name;
  }
}

}  // namespace
