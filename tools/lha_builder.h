// Builds LHA archives byte by byte: the sample host's stored archives, and for
// the tests and the benchmark what a real archiver does not write: chosen field
// values, extension headers of any type and size, and damaged headers.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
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
  // What archivers write and the reader does not check:
  bool headerChecksum = false;  // levels 0, 1: the sum of the header's bytes (else 0)
  bool headerCrc = false;       // level 2: the first extension (type 00h, two bytes)
                                // holds the CRC-16 of the whole header
  bool padZeroSizeByte = false; // level 2: a total size whose low byte is 0 would read
                                // as the end marker: one byte of padding after the chain
};

void PutU16(Bytes& b, std::uint16_t v);
void PutU32(Bytes& b, std::uint32_t v);
void PutText(Bytes& b, std::string_view s);

// CRC-16 as LHA keeps it (polynomial A001h, reflected, initial value 0).
std::uint16_t LhaCrc16(std::span<const std::uint8_t> bytes);

// The member's header followed by its data.
Bytes MemberBytes(const LhaMember& m);

// The members one after the other, then the end marker (a 0 byte).
Bytes ArchiveBytes(const std::vector<LhaMember>& members, bool endMarker = true);

// A level-2 member as LHA for OS-9/68k writes it: OS id 'K', and a total
// size that leaves out its own field.
LhaMember Os9Member();

LhaExtension NameExtension(std::string_view name);
// `directory` as stored: FFh after each component.
LhaExtension DirectoryExtension(std::string_view directory);

// A packed DOS date and time: the date in the high 16 bits.
std::int32_t DosStamp(int year, int month, int day, int hour, int minute, int second);
