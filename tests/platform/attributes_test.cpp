#include "platform/dos_attributes.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/xattr.h>

#include <string>

#include "tests/support/test_support.h"

namespace {

bool XattrsWork(const std::filesystem::path& path) {
  return ::setxattr(path.c_str(), "user.mirun_probe", "1", 1, 0) == 0;
}

void SetAttribute(const std::string& path, std::string_view value) {
  ASSERT_EQ(::setxattr(path.c_str(), "user.DOSATTRIB", value.data(), value.size(), 0), 0);
}

// The value of user.DOSATTRIB; "missing" when there is none.
std::string AttributeOf(const std::string& path) {
  char value[16] = {};
  ssize_t n = ::getxattr(path.c_str(), "user.DOSATTRIB", value, sizeof value);
  return n < 0 ? std::string("missing") : std::string(value, static_cast<std::size_t>(n));
}

bool IsReadOnly(const std::string& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0 && (st.st_mode & S_IWUSR) == 0;
}

TEST(DosAttributes, CopiedByteForByteWithTheReadOnlyState) {
  ScratchDir dir;
  WriteTextToFile(dir / "a", "x");
  WriteTextToFile(dir / "b", "y");
  if (!XattrsWork(dir / "a")) GTEST_SKIP() << "no extended attributes here";
  std::string a = (dir / "a").string();
  std::string b = (dir / "b").string();

  // The text form, hidden and archive.
  SetAttribute(a, std::string_view("0x22\0", 5));
  ASSERT_EQ(CopyDosAttributes(a, b), 0);
  EXPECT_EQ(AttributeOf(b), std::string("0x22\0", 5));
  EXPECT_FALSE(IsReadOnly(b));

  // A binary form written by another program is copied as it stands.
  const char binary[] = {'\0', '\0', '\4', '\0', '\x22'};
  SetAttribute(a, std::string_view(binary, sizeof binary));
  SetReadOnly(dir / "a", true);
  ASSERT_EQ(CopyDosAttributes(a, b), 0);
  EXPECT_EQ(AttributeOf(b), std::string(binary, sizeof binary));
  EXPECT_TRUE(IsReadOnly(b));

  // A source without the attribute takes it from the destination.
  WriteTextToFile(dir / "c", "z");
  ASSERT_EQ(CopyDosAttributes((dir / "c").string(), b), 0);
  EXPECT_EQ(AttributeOf(b), "missing");
  EXPECT_FALSE(IsReadOnly(b));
}

}  // namespace
