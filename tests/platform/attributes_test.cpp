/*
 * Checks DOS attributes kept as text in the extended attribute user.DOSATTRIB: parsing that text,
 * storing and reading it through a file, and copying it to another. The file test is skipped where
 * the file system takes no user attributes.
 */
#include "platform/dos_attributes.h"

#include <gtest/gtest.h>
#include <sys/xattr.h>

#include "tests/support/test_support.h"

namespace {

bool XattrsWork(const std::filesystem::path& path) {
  return ::setxattr(path.c_str(), "user.mirun_probe", "1", 1, 0) == 0;
}

TEST(DosAttributes, ParseText) {
  std::uint8_t a = 0;
  // The length is passed so that the closing zero, which is part of the stored value, reaches the
  // parser.
  EXPECT_TRUE(ParseDosAttributeText(std::string_view("0x22\0", 5), a));
  EXPECT_EQ(a, 0x22);
  EXPECT_TRUE(ParseDosAttributeText("0X2", a));
  EXPECT_EQ(a, 0x02);
  EXPECT_FALSE(ParseDosAttributeText(std::string_view("\0\0\3", 3), a));
  EXPECT_FALSE(ParseDosAttributeText("22", a));
}

TEST(DosAttributes, SetGetAndCopyByteForByte) {
  ScratchDir dir;
  WriteTextToFile(dir / "a", "x");
  WriteTextToFile(dir / "b", "y");
  if (!XattrsWork(dir / "a")) GTEST_SKIP() << "no extended attributes here";
  std::string a = (dir / "a").string();
  std::string b = (dir / "b").string();
  // Hidden 02h and archive 20h make 22h.
  ASSERT_EQ(SetDosAttributes(a, kDosAttrHidden | kDosAttrArchive), 0);
  char value[16] = {};
  ssize_t n = ::getxattr(a.c_str(), "user.DOSATTRIB", value, sizeof value);
  EXPECT_EQ(std::string(value, static_cast<std::size_t>(n)), std::string("0x22\0", 5));
  std::uint8_t got = 0;
  ASSERT_EQ(GetDosAttributes(a, got), 0);
  EXPECT_EQ(got, kDosAttrHidden | kDosAttrArchive);

  // A binary form written by another program is copied as it stands.
  const char binary[] = {'\0', '\0', '\4', '\0', '\x22'};
  ASSERT_EQ(::setxattr(a.c_str(), "user.DOSATTRIB", binary, sizeof binary, 0), 0);
  // Comes after setxattr, since a file without write permission refuses new user attributes.
  SetReadOnly(dir / "a", true);
  ASSERT_EQ(CopyDosAttributes(a, b), 0);
  n = ::getxattr(b.c_str(), "user.DOSATTRIB", value, sizeof value);
  EXPECT_EQ(std::string(value, static_cast<std::size_t>(n)), std::string(binary, sizeof binary));
  ASSERT_EQ(GetDosAttributes(b, got), 0);
  // The copied 22h has no read-only bit, so this flag comes from SetReadOnly.
  EXPECT_EQ(got & kDosAttrReadOnly, kDosAttrReadOnly);
}

}  // namespace
