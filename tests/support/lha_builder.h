// Builds LHA member headers byte by byte for the tests and the benchmark, for
// what a real archiver does not write: chosen field values, extension headers
// of any type and size, and damaged headers.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "tools/host_writer.h"  // Bytes

struct LhaExtension {
  std::uint8_t type = 0;
  Bytes data;
  std::optional<std::uint16_t> sizeField;  // stored instead of 3 + data size
};

struct LhaMember {
  int level = 2;
  std::string method = "-lh0-";
  Bytes data;                                   // the packed bytes that follow
  std::optional<std::int32_t> originalSize;     // default: the size of data
  std::int32_t stamp = 0;                       // DOS form (levels 0, 1) or Unix time
  std::uint8_t attribute = 0x20;                // level 0's attribute byte
  std::string name;                             // levels 0 and 1
  std::uint16_t crc = 0x1234;
  char osId = 'M';                              // levels 1 and 2
  std::vector<LhaExtension> extensions;         // levels 1 and 2
  std::optional<std::int32_t> packedField;      // stored packed (level 1: skip) size
  std::optional<std::uint16_t> headerSizeField; // stored header size
  bool sizeWithoutItsField = false;             // level 2: the total size less its own 2 bytes,
                                                // as LHA for OS-9/68k stores it
  std::uint8_t levelByte = 0xFF;                // stored level; 0xFF: `level`
};

inline void PutU16(Bytes& b, std::uint16_t v) {
  b.push_back(static_cast<std::uint8_t>(v & 0xFF));
  b.push_back(static_cast<std::uint8_t>(v >> 8));
}

inline void PutU32(Bytes& b, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) b.push_back(static_cast<std::uint8_t>((v >> (8 * i)) & 0xFF));
}

inline void PutText(Bytes& b, const std::string& s) { b.insert(b.end(), s.begin(), s.end()); }

inline std::uint16_t ExtensionSize(const LhaExtension& e) {
  return e.sizeField ? *e.sizeField : static_cast<std::uint16_t>(3 + e.data.size());
}

// The chain after the first size field: each extension, then the next size.
inline Bytes ExtensionChain(const std::vector<LhaExtension>& extensions, std::uint32_t& total) {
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

// The member's header followed by its data.
inline Bytes MemberBytes(const LhaMember& m) {
  Bytes b;
  auto original = static_cast<std::uint32_t>(m.originalSize ? *m.originalSize
                                                            : static_cast<std::int32_t>(m.data.size()));
  std::uint8_t levelByte = m.levelByte != 0xFF ? m.levelByte : static_cast<std::uint8_t>(m.level);
  std::string method = (m.method + "     ").substr(0, 5);
  if (m.level == 0) {
    b.push_back(m.headerSizeField ? static_cast<std::uint8_t>(*m.headerSizeField)
                                  : static_cast<std::uint8_t>(22 + m.name.size()));
    b.push_back(0);  // checksum, not checked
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
  } else if (m.level == 1) {
    std::uint32_t extensionTotal = 0;
    Bytes chain = ExtensionChain(m.extensions, extensionTotal);
    b.push_back(m.headerSizeField ? static_cast<std::uint8_t>(*m.headerSizeField)
                                  : static_cast<std::uint8_t>(25 + m.name.size()));
    b.push_back(0);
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
  } else {
    std::uint32_t extensionTotal = 0;
    Bytes chain = ExtensionChain(m.extensions, extensionTotal);
    std::uint32_t headerSize = 26 + extensionTotal - (m.sizeWithoutItsField ? 2 : 0);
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
  }
  b.insert(b.end(), m.data.begin(), m.data.end());
  return b;
}

// The members one after the other, then the end marker (a 0 byte).
inline Bytes ArchiveBytes(const std::vector<LhaMember>& members, bool endMarker = true) {
  Bytes b;
  for (const LhaMember& m : members) {
    Bytes one = MemberBytes(m);
    b.insert(b.end(), one.begin(), one.end());
  }
  if (endMarker) b.push_back(0);
  return b;
}

// A level-2 member as LHA for OS-9/68k writes it: OS id 'K', and a total
// size that leaves out its own field.
inline LhaMember Os9Member() {
  LhaMember m;
  m.level = 2;
  m.osId = 'K';
  m.sizeWithoutItsField = true;
  return m;
}

inline LhaExtension NameExtension(const std::string& name) {
  return {0x01, Bytes(name.begin(), name.end()), std::nullopt};
}

inline LhaExtension DirectoryExtension(const std::string& directory) {
  return {0x02, Bytes(directory.begin(), directory.end()), std::nullopt};
}

// A packed DOS date and time: the date in the high 16 bits.
inline std::int32_t DosStamp(int year, int month, int day, int hour, int minute, int second) {
  std::uint32_t date = static_cast<std::uint32_t>(((year - 1980) << 9) | (month << 5) | day);
  std::uint32_t time = static_cast<std::uint32_t>((hour << 11) | (minute << 5) | (second / 2));
  return static_cast<std::int32_t>(date << 16 | time);
}
