#include "filemaint/inspect/dump.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tools/host_writer.h"

namespace {

const std::string kTitle = "<First 80bytes>                                  Character";
const std::string kRule = "----------------------------------------------- ----------------";

// A literal passed here ends at its first zero byte, so rows that need 00h are built byte by byte
// instead.
Bytes BytesOf(std::string_view text) { return Bytes(text.begin(), text.end()); }

TEST(HexByte, TwoUpperCaseDigits) {
  const std::pair<std::uint8_t, const char*> cases[] = {
      {0, "00"}, {9, "09"}, {10, "0A"}, {171, "AB"}, {255, "FF"}, {0x5A, "5A"}};
  // Without int() a failure would print the byte as a character.
  for (const auto& [b, text] : cases) EXPECT_EQ(HexByte(b), text) << int(b);
}

TEST(KindOf, FromTheFirstTwoBytes) {
  struct Case {
    Bytes head;
    FileKind kind;
  };
  // Ranges are tried at their edges: A0h and A3h give kCom but A4h gives kText; B1h and BFh give
  // kCom but B0h and C0h give kText.
  const Case cases[] = {
      {{0x4D, 0x5A}, FileKind::kExe},       {{0x4D, 0x5A, 0x90, 0x00}, FileKind::kExe},
      {{0x5A, 0x4D}, FileKind::kText},      {{0xE9, 0x00}, FileKind::kCom},
      {{0xEB, 0xFE}, FileKind::kCom},       {{0xB8, 0x00}, FileKind::kCom},
      {{0xB0, 0x00}, FileKind::kText},      {{0x8D, 0x00}, FileKind::kText},
      {{0x00, 0x00}, FileKind::kText},      {{0x88, 0x00}, FileKind::kCom},
      {{0x8C, 0x00}, FileKind::kCom},       {{0x8E, 0x00}, FileKind::kCom},
      {{0x8F, 0x00}, FileKind::kText},      {{0xA0, 0x00}, FileKind::kCom},
      {{0xA3, 0x00}, FileKind::kCom},       {{0xA4, 0x00}, FileKind::kText},
      {{0xB1, 0x00}, FileKind::kCom},       {{0xBF, 0x00}, FileKind::kCom},
      {{0xC0, 0x00}, FileKind::kText},      {{0xE8, 0x00}, FileKind::kText},
      {{0xEC, 0x00}, FileKind::kText},      {{0xFA, 0x00}, FileKind::kCom},
      {{0xFB, 0x00}, FileKind::kText},      {{0x4D}, FileKind::kText},  // fewer than two bytes
      {{0xE9}, FileKind::kText},            {{}, FileKind::kText},
  };
  for (const Case& c : cases) {
    // An empty head has no first byte to print. The int -1 also makes the byte print as a number.
    EXPECT_EQ(KindOf(c.head), c.kind) << (c.head.empty() ? -1 : c.head[0]);
  }
}

TEST(DumpLines, TwentyBytesFillTheShortRowSoTheCharactersStartInColumn49) {
  // The literal is split because \x takes in all hex digits that follow, so "ABCDEF" would join
  // 90h. Its 3 + 13 bytes fill row one and four are left for row two.
  Bytes file = BytesOf("MZ\x90" "ABCDEFGHIJKLM\r\nWX");
  ASSERT_EQ(file.size(), 20u);
  const std::vector<std::string> expected{
      "*.EXE File.",
      kTitle,
      kRule,
      "4D 5A 90 41 42 43 44 45 46 47 48 49 4A 4B 4C 4D MZ\x90" "ABCDEFGHIJKLM",
      // Four pairs, then twelve missing bytes of three blanks each.
      "0D 0A 57 58 " + std::string(12 * 3, ' ') + "..WX",
      kRule,
  };
  EXPECT_EQ(DumpLines(file), expected);
  EXPECT_EQ(expected[4].find(".."), 48u);
}

TEST(DumpLines, ControlBytesAreDotsOtherBytesAsTheyAre) {
  Bytes row;
  // Ends in 31h, which is no lead byte, so the row end adds no underscore.
  for (int b : {0x00, 0x09, 0x1F, 0x20, 0x7F, 0x80, 0xA0, 0xFF, 0x41, 0x82, 0xA0, 0x1B, 0x7E,
                0xFD, 0x30, 0x31}) {
    row.push_back(static_cast<std::uint8_t>(b));
  }
  std::vector<std::string> lines = DumpLines(row);
  ASSERT_EQ(lines.size(), 5u);
  EXPECT_EQ(lines[0], "Text or unknown.");
  EXPECT_EQ(lines[3], "00 09 1F 20 7F 80 A0 FF 41 82 A0 1B 7E FD 30 31 "
                      "... \x7F\x80\xA0\xFF" "A\x82\xA0.~\xFD" "01");
}

TEST(DumpLines, DoubleByteCharacterSplitByTheRowEndIsTwoUnderscores) {
  // Row 1 ends with lead byte 82h, row 2 begins with A0h; then a row ending
  // with "A" leaves the next row's first byte alone.
  Bytes file(16, 'a');
  file[15] = 0x82;
  Bytes row2(16, 'b');
  row2[0] = 0xA0;
  row2[15] = 'A';
  Bytes row3 = BytesOf("\x82\xA0" "cccccccccccccc");
  Append(file, row2);
  Append(file, row3);
  std::vector<std::string> lines = DumpLines(file);
  // Three lines come before the rows, so row n is lines[n + 2].
  ASSERT_EQ(lines.size(), 7u);
  EXPECT_EQ(lines[3].substr(48), "aaaaaaaaaaaaaaa_");
  EXPECT_EQ(lines[4].substr(48), "_bbbbbbbbbbbbbbA");
  EXPECT_EQ(lines[5].substr(48), "\x82\xA0" "cccccccccccccc");  // a whole character mid-row
}

TEST(DumpLines, SplitMarkWaitsPastAControlByteAndOnlyTheLastByteOfAFullRowCounts) {
  Bytes file(16, 'a');
  file[15] = 0xE0;      // lead byte at the end of a full row
  Bytes row2(16, 'b');
  row2[0] = 0x0A;       // shown as "."; the mark stays set
  row2[14] = 0x81;      // a lead byte before the last position is written as it is
  row2[15] = 'z';
  Bytes row3(16, 'c');  // first byte takes the waiting mark
  Append(file, row2);
  Append(file, row3);
  std::vector<std::string> lines = DumpLines(file);
  ASSERT_EQ(lines.size(), 7u);
  EXPECT_EQ(lines[3].substr(48), "aaaaaaaaaaaaaaa_");
  // The second character is a plain b: the waiting mark is applied to the first byte of a row, not
  // to the next printable one.
  EXPECT_EQ(lines[4].substr(48), ".bbbbbbbbbbbbb\x81z");
  EXPECT_EQ(lines[5].substr(48), "_ccccccccccccccc");
}

// Each row is read as Shift-JIS characters from its first byte: only a lead
// byte that begins a character in the last place of a full row is a split.
TEST(DumpLines, RowsAreReadAsCharactersFromTheirFirstByte) {
  struct Case {
    const char* name;
    Bytes file;
    std::vector<std::string> columns;  // the character part of each row
  };
  auto sjis = [](std::string_view utf8) { return BytesOf(ToSjis(utf8)); };
  auto text = [](std::string_view utf8) { return ToSjis(utf8); };
  Bytes controlRow(16, 'a');  // a split, then a row that begins with a control byte
  controlRow[15] = 0xE0;
  Append(controlRow, BytesOf("\x0A" "bbbbbbbbbbbbb"));
  Append(controlRow, sjis("説"));
  Append(controlRow, Bytes(16, 'c'));
  const Case cases[] = {
      // "に説" ends the row as 82 C9 90 E0; the next row begins with 明 (96 BE).
      {"a whole character in the last two places",
       sjis("* 各項目ごとに説明文があります。"),
       {text("* 各項目ごとに説"), text("明文があります。")}},
      {"seven double-byte characters and a character whose lead byte is in place 14",
       sjis("ファイル内容の説明"),
       {text("ファイル内容の説"), text("明")}},
      {"second bytes in the lead-byte range all along the row", Bytes(18, 0x81),
       {std::string(16, '\x81'), "\x81\x81"}},
      {"a character that begins in the last place is split", sjis("aファイル内容の説明"),
       {"a" + text("ファイル内容の") + "_", "_" + text("明")}},
      // The byte that shows the mark is a character of its own, so the row
      // after it pairs its bytes from the second place on.
      {"the byte that shows the mark stands alone", sjis("aファイル内容の説ファイル内容の説明"),
       {"a" + text("ファイル内容の") + "_", "_" + text("ファイル内容の") + "_", "_" + text("明")}},
      // The mark waits past the control byte; the row pairs its bytes after it.
      {"a control byte at the start of a row while the mark is set", controlRow,
       {"aaaaaaaaaaaaaaa_", ".bbbbbbbbbbbbb" + text("説"), "_ccccccccccccccc"}},
  };
  for (const Case& c : cases) {
    std::vector<std::string> lines = DumpLines(c.file);
    ASSERT_EQ(lines.size(), 4 + c.columns.size()) << c.name;
    for (std::size_t i = 0; i < c.columns.size(); ++i) {
      EXPECT_EQ(lines[3 + i].substr(48), c.columns[i]) << c.name << ", row " << i + 1;
    }
  }
}

// Here 82h is the fourth byte, not the sixteenth, so it is written as it is.
TEST(DumpLines, ShortRowEndingInALeadByteIsNotSplit) {
  Bytes file = BytesOf("abc\x82");
  std::vector<std::string> lines = DumpLines(file);
  ASSERT_EQ(lines.size(), 5u);
  EXPECT_EQ(lines[3], "61 62 63 82 " + std::string(12 * 3, ' ') + "abc\x82");
}

TEST(DumpLines, FiveRowsAtMostTheEightyBytesOfTheTitle) {
  Bytes file;
  for (int i = 0; i < 200; ++i) file.push_back(static_cast<std::uint8_t>('A' + i % 26));
  std::vector<std::string> lines = DumpLines(file);
  ASSERT_EQ(lines.size(), 3u + 5u + 1u);
  // lines[7] is the fifth row; 64 % 26 = 12, and 'A' + 12 is 4Dh.
  EXPECT_EQ(lines[7].substr(0, 6), "4D 4E ");  // bytes 64 and 65: 'M' and 'N'
  EXPECT_EQ(lines.back(), kRule);
}

// E9h followed by another byte is kCom, but alone it is text. With no bytes at all the two rules
// stand next to each other.
TEST(DumpLines, FilesOfFewerThanTwoBytes) {
  EXPECT_EQ(DumpLines(Bytes{}), (std::vector<std::string>{"Text or unknown.", kTitle, kRule, kRule}));
  EXPECT_EQ(DumpLines(Bytes{0xE9}),
            (std::vector<std::string>{"Text or unknown.", kTitle, kRule,
                                      "E9 " + std::string(15 * 3, ' ') + "\xE9", kRule}));
}

}  // namespace
