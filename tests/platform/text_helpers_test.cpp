#include "platform/dos_path_scanner.h"
#include "platform/number_text.h"
#include "platform/sjis.h"

#include <gtest/gtest.h>

namespace {

TEST(IsSjisLead, RangeEnds) {
  for (int b : {0x81, 0x9F, 0xE0, 0xFC}) EXPECT_TRUE(IsSjisLead(static_cast<std::uint8_t>(b))) << b;
  for (int b : {0x00, 0x41, 0x80, 0xA0, 0xA1, 0xDF, 0xFD, 0xFF}) {
    EXPECT_FALSE(IsSjisLead(static_cast<std::uint8_t>(b))) << b;
  }
}

TEST(SjisUpperCase, LeavesSecondBytesAlone) {
  EXPECT_EQ(SjisUpperCase("abc"), "ABC");
  EXPECT_EQ(SjisUpperCase(""), "");
  EXPECT_EQ(SjisUpperCase("\x82" "ax"), "\x82" "aX");
  EXPECT_EQ(SjisUpperCase("x\x82"), "X\x82");       // a lead byte last is copied
  EXPECT_EQ(SjisUpperCase("\xB1" "a"), "\xB1" "A");  // half-width katakana is no lead byte
}

TEST(ZeroPad, Widths) {
  EXPECT_EQ(ZeroPad(7, 2), "07");
  EXPECT_EQ(ZeroPad(5, 4), "0005");
  EXPECT_EQ(ZeroPad(123, 2), "23");
  EXPECT_EQ(ZeroPad(0, 2), "00");
  EXPECT_EQ(ZeroPad(65535, 4), "5535");
}

TEST(ConvertDecimal, Table) {
  struct Case {
    const char* text;
    int status;
    std::int32_t value;
  };
  const Case cases[] = {
      {"0", 0, 0},          {"12", 0, 12},        {"  12", 0, 12},      {"+3", 0, 3},
      {"-255", 0, -255},    {"$1", 0, 1},         {"$ff", 0, 255},      {"$FFFFFFFF", 0, -1},
      {"-$10", 0, -16},     {"2147483647", 0, 2147483647},
      {"", 1, 0},           {"   ", 1, 0},        {"2 ", 1, 0},         {"x", 1, 0},
      {"+", 1, 0},          {"$", 1, 0},          {"$100000000", 1, 0}, {"2147483648", 1, 0},
      {"-2147483648", 1, 0}, {"1 2", 1, 0},       {"\t1", 1, 0},        {"--1", 1, 0},
  };
  for (const Case& c : cases) {
    Conversion r = ConvertDecimal(c.text);
    EXPECT_EQ(r.status != 0, c.status != 0) << '"' << c.text << '"';
    EXPECT_EQ(r.value, c.value) << '"' << c.text << '"';
  }
}

TEST(SplitDosPath, Parts) {
  DosPathParts p = SplitDosPath("C:\\BBS\\F01\\FILE0001.BIN");
  EXPECT_EQ(p.directory, "C:\\BBS\\F01\\");
  EXPECT_EQ(p.name, "FILE0001");
  EXPECT_EQ(p.extension, ".BIN");
  p = SplitDosPath("SUB\\DOC\\README.TXT");
  EXPECT_EQ(p.directory, "SUB\\DOC\\");
  EXPECT_EQ(p.name, "README");
  p = SplitDosPath("LONGFILENAME.TEXT");
  EXPECT_EQ(p.name + p.extension, "LONGFILE.TEX");
  p = SplitDosPath("A:B");
  EXPECT_EQ(p.directory, "A:");
  EXPECT_EQ(p.name, "B");
  // The second byte 5Ch of a double-byte character is no separator.
  p = SplitDosPath("\x95\x5C.TXT");
  EXPECT_EQ(p.directory, "");
  EXPECT_EQ(p.name, "\x95\x5C");
  EXPECT_EQ(p.extension, ".TXT");
  p = SplitDosPath("NOEXT");
  EXPECT_EQ(p.extension, "");
}

}  // namespace
