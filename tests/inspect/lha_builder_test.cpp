// The archive builder that writes the sample host's archives: its stored
// members match those a real archiver wrote (tests/inspect/data), byte for byte.
#include "tools/lha_builder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>

namespace {

const Bytes kHello = {'h', 'e', 'l', 'l', 'o', '\r', '\n'};
const std::int32_t kLeapDos = DosStamp(2000, 2, 29, 23, 59, 58);

// The bytes of the real archive `name` from the header that begins 2 bytes
// before its first stored member's method, `headerSize` bytes and its data.
Bytes RealMember(const std::string& name, std::size_t headerSize, const Bytes& data) {
  Bytes archive = ReadBytesFromFile(std::filesystem::path(MIRUN_INSPECT_DATA) / name);
  const std::string method = "-lh0-";
  auto at = std::search(archive.begin(), archive.end(), method.begin(), method.end());
  EXPECT_NE(at, archive.end()) << name;
  if (at == archive.end()) return {};
  auto begin = at - 2;
  auto end = std::min(archive.end(), begin + static_cast<std::ptrdiff_t>(headerSize + data.size()));
  return Bytes(begin, end);
}

TEST(LhaBuilder, CrcOfTheRealArchivesData) {
  EXPECT_EQ(LhaCrc16(kHello), 0xE0D9);
  const std::string readme = "readme text\r\n";
  EXPECT_EQ(LhaCrc16(Bytes(readme.begin(), readme.end())), 0xBE01);
  EXPECT_EQ(LhaCrc16(Bytes{}), 0);
}

// HELLO.TXT, stored, at each level as the archiver wrote it: the checksum of
// levels 0 and 1, the header CRC of level 2 (and level 1's CRC extension as
// it stored it, which the builder does not work out).
LhaMember Hello(int level) {
  LhaMember m;
  m.level = level;
  m.data = kHello;
  m.crc = LhaCrc16(kHello);
  m.stamp = level == 2 ? 951868798 : kLeapDos;  // 2000-02-29 23:59:58 UTC
  m.osId = '\0';
  if (level < 2) m.name = "HELLO.TXT";
  if (level == 1) m.extensions.push_back({0x00, Bytes{0x46, 0xD6}, std::nullopt});
  if (level == 2) {
    m.extensions.push_back({0x00, Bytes(2, 0), std::nullopt});
    m.extensions.push_back(NameExtension("HELLO.TXT"));
  }
  m.headerChecksum = level < 2;
  m.headerCrc = level == 2;
  return m;
}

TEST(LhaBuilder, StoredMembersAsTheArchiverWroteThem) {
  const struct {
    int level;
    const char* archive;
    std::size_t headerSize;
  } cases[] = {{0, "lv0.lzh", 2 + 22 + 9}, {1, "lv1.lzh", 2 + 25 + 9 + 5}, {2, "lv2.lzh", 26 + 5 + 12}};
  for (const auto& c : cases) {
    EXPECT_EQ(MemberBytes(Hello(c.level)), RealMember(c.archive, c.headerSize, kHello)) << c.archive;
  }
}

// Without the options, the checksum and the header CRC stay 0 as given.
TEST(LhaBuilder, ChecksumAndHeaderCrcOnlyWhenAsked) {
  LhaMember m;
  m.level = 0;
  m.name = "A";
  EXPECT_EQ(MemberBytes(m)[1], 0);
  m.level = 2;
  m.extensions.push_back({0x00, Bytes(2, 0), std::nullopt});
  Bytes plain = MemberBytes(m);
  EXPECT_EQ(plain[27], 0);
  EXPECT_EQ(plain[28], 0);
}

// A level-2 total size of 256 would read as the end marker: the padded member
// is one byte longer and says so.
TEST(LhaBuilder, PaddingOnlyWhereTheSizesLowByteIsZero) {
  LhaMember m;
  m.level = 2;
  m.extensions.push_back({0x01, Bytes(256 - 26 - 3, 'n'), std::nullopt});
  EXPECT_EQ(MemberBytes(m)[0], 0x00);
  m.padZeroSizeByte = true;
  Bytes padded = MemberBytes(m);
  ASSERT_EQ(padded.size(), 257u);
  EXPECT_EQ(padded[0], 0x01);
  EXPECT_EQ(padded[1], 0x01);
  EXPECT_EQ(padded.back(), 0x00);
  m.extensions[0].data.push_back('n');
  EXPECT_EQ(MemberBytes(m).size(), 257u);  // 257 bytes of header: no padding
}

}  // namespace
