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

// The bytes of the real archive `name` from the header that begins `size`
// bytes before the method of the member holding `data`, through that data.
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

TEST(LhaBuilder, Level0MemberWithChecksumAsArchiversWriteIt) {
  LhaMember m;
  m.level = 0;
  m.data = kHello;
  m.stamp = kLeapDos;
  m.name = "HELLO.TXT";
  m.crc = LhaCrc16(kHello);
  m.headerChecksum = true;
  EXPECT_EQ(MemberBytes(m), RealMember("lv0.lzh", 2 + 22 + 9, kHello));
}

TEST(LhaBuilder, Level1MemberWithChecksumAsArchiversWriteIt) {
  LhaMember m;
  m.level = 1;
  m.data = kHello;
  m.stamp = kLeapDos;
  m.name = "HELLO.TXT";
  m.crc = LhaCrc16(kHello);
  m.osId = '\0';
  m.extensions.push_back({0x00, Bytes{0x46, 0xD6}, std::nullopt});  // as the archiver stored it
  m.headerChecksum = true;
  EXPECT_EQ(MemberBytes(m), RealMember("lv1.lzh", 2 + 25 + 9 + 5, kHello));
}

TEST(LhaBuilder, Level2MemberWithHeaderCrcAsArchiversWriteIt) {
  LhaMember m;
  m.level = 2;
  m.data = kHello;
  m.stamp = 951868798;  // 2000-02-29 23:59:58 UTC
  m.crc = LhaCrc16(kHello);
  m.osId = '\0';
  m.extensions.push_back({0x00, Bytes(2, 0), std::nullopt});
  m.extensions.push_back(NameExtension("HELLO.TXT"));
  m.headerCrc = true;
  EXPECT_EQ(MemberBytes(m), RealMember("lv2.lzh", 26 + 5 + 12, kHello));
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
