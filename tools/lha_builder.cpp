#include "tools/lha_builder.h"

namespace {

std::uint16_t ExtensionSize(const LhaExtension& e) {
  return e.sizeField ? *e.sizeField : static_cast<std::uint16_t>(3 + e.data.size());
}

// The chain after the first size field: each extension, then the next size.
Bytes ExtensionChain(const std::vector<LhaExtension>& extensions, std::uint32_t& total) {
  Bytes b;
  total = 0;
  PutU16(b, extensions.empty() ? 0 : ExtensionSize(extensions[0]));
  for (std::size_t i = 0; i < extensions.size(); ++i) {
    b.push_back(extensions[i].type);
    b.insert(b.end(), extensions[i].data.begin(), extensions[i].data.end());
    PutU16(b, i + 1 < extensions.size() ? ExtensionSize(extensions[i + 1]) : 0);
    total += ExtensionSize(extensions[i]);
  }
  return b;
}

// Levels 0 and 1: the header's size byte, then its checksum over the bytes that follow.
void PutSizeAndChecksum(Bytes& b, const LhaMember& m, std::size_t headerSize) {
  std::uint8_t sum = 0;
  if (m.headerChecksum) {
    for (std::size_t i = 2; i < 2 + headerSize && i < b.size(); ++i) {
      sum = static_cast<std::uint8_t>(sum + b[i]);
    }
  }
  b[0] = m.headerSizeField ? static_cast<std::uint8_t>(*m.headerSizeField)
                           : static_cast<std::uint8_t>(headerSize);
  b[1] = sum;
}

}  // namespace

void PutU16(Bytes& b, std::uint16_t v) {
  b.push_back(static_cast<std::uint8_t>(v & 0xFF));
  b.push_back(static_cast<std::uint8_t>(v >> 8));
}

void PutU32(Bytes& b, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) b.push_back(static_cast<std::uint8_t>((v >> (8 * i)) & 0xFF));
}

void PutText(Bytes& b, std::string_view s) { b.insert(b.end(), s.begin(), s.end()); }

std::uint16_t LhaCrc16(std::span<const std::uint8_t> bytes) {
  std::uint16_t crc = 0;
  for (std::uint8_t byte : bytes) {
    crc = static_cast<std::uint16_t>(crc ^ byte);
    for (int i = 0; i < 8; ++i) {
      crc = (crc & 1) != 0 ? static_cast<std::uint16_t>(crc >> 1 ^ 0xA001)
                           : static_cast<std::uint16_t>(crc >> 1);
    }
  }
  return crc;
}

Bytes MemberBytes(const LhaMember& m) {
  Bytes b;
  auto original = static_cast<std::uint32_t>(m.originalSize ? *m.originalSize
                                                            : static_cast<std::int32_t>(m.data.size()));
  std::uint8_t levelByte = m.levelByte != 0xFF ? m.levelByte : static_cast<std::uint8_t>(m.level);
  std::string method = (m.method + "     ").substr(0, 5);
  if (m.level == 0) {
    b.resize(2);  // size and checksum, filled below
    PutText(b, method);
    PutU32(b, static_cast<std::uint32_t>(m.packedField ? *m.packedField
                                                       : static_cast<std::int32_t>(m.data.size())));
    PutU32(b, original);
    PutU32(b, static_cast<std::uint32_t>(m.stamp));
    b.push_back(m.attribute);
    b.push_back(levelByte);
    b.push_back(static_cast<std::uint8_t>(m.name.size()));
    PutText(b, m.name);
    PutU16(b, m.crc);
    PutSizeAndChecksum(b, m, 22 + m.name.size());
  } else if (m.level == 1) {
    std::uint32_t extensionTotal = 0;
    Bytes chain = ExtensionChain(m.extensions, extensionTotal);
    b.resize(2);
    PutText(b, method);
    PutU32(b, static_cast<std::uint32_t>(m.packedField ? *m.packedField
                                                       : static_cast<std::int32_t>(m.data.size() + extensionTotal)));
    PutU32(b, original);
    PutU32(b, static_cast<std::uint32_t>(m.stamp));
    b.push_back(0x20);  // reserved
    b.push_back(levelByte);
    b.push_back(static_cast<std::uint8_t>(m.name.size()));
    PutText(b, m.name);
    PutU16(b, m.crc);
    b.push_back(static_cast<std::uint8_t>(m.osId));
    b.insert(b.end(), chain.begin(), chain.end());
    PutSizeAndChecksum(b, m, 25 + m.name.size());
  } else {
    std::uint32_t extensionTotal = 0;
    Bytes chain = ExtensionChain(m.extensions, extensionTotal);
    std::uint32_t headerSize = 26 + extensionTotal - (m.sizeWithoutItsField ? 2 : 0);
    if (m.padZeroSizeByte && (headerSize & 0xFF) == 0) {
      chain.push_back(0);
      ++headerSize;
    }
    PutU16(b, m.headerSizeField ? *m.headerSizeField : static_cast<std::uint16_t>(headerSize));
    PutText(b, method);
    PutU32(b, static_cast<std::uint32_t>(m.packedField ? *m.packedField
                                                       : static_cast<std::int32_t>(m.data.size())));
    PutU32(b, original);
    PutU32(b, static_cast<std::uint32_t>(m.stamp));
    b.push_back(0x20);  // reserved
    b.push_back(levelByte);
    PutU16(b, m.crc);
    b.push_back(static_cast<std::uint8_t>(m.osId));
    b.insert(b.end(), chain.begin(), chain.end());
    // The first extension's data lies at 27; the CRC is taken with it zero.
    if (m.headerCrc && b.size() >= 29) {
      b[27] = 0;
      b[28] = 0;
      std::uint16_t headerCrc = LhaCrc16(b);
      b[27] = static_cast<std::uint8_t>(headerCrc & 0xFF);
      b[28] = static_cast<std::uint8_t>(headerCrc >> 8);
    }
  }
  b.insert(b.end(), m.data.begin(), m.data.end());
  return b;
}

Bytes ArchiveBytes(const std::vector<LhaMember>& members, bool endMarker) {
  Bytes b;
  for (const LhaMember& m : members) {
    Bytes one = MemberBytes(m);
    b.insert(b.end(), one.begin(), one.end());
  }
  if (endMarker) b.push_back(0);
  return b;
}

LhaMember Os9Member() {
  LhaMember m;
  m.level = 2;
  m.osId = 'K';
  m.sizeWithoutItsField = true;
  return m;
}

LhaExtension NameExtension(std::string_view name) {
  return {0x01, Bytes(name.begin(), name.end()), std::nullopt};
}

LhaExtension DirectoryExtension(std::string_view directory) {
  return {0x02, Bytes(directory.begin(), directory.end()), std::nullopt};
}

std::int32_t DosStamp(int year, int month, int day, int hour, int minute, int second) {
  std::uint32_t date = static_cast<std::uint32_t>(((year - 1980) << 9) | (month << 5) | day);
  std::uint32_t time = static_cast<std::uint32_t>((hour << 11) | (minute << 5) | (second / 2));
  return static_cast<std::int32_t>(date << 16 | time);
}
