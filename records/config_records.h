// The host's configuration records, held as their raw bytes with accessors at
// the fields' offsets; every byte that no program interprets is kept as read.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>

#include "records/byte_fields.h"

// define.cfg: one record of 285 bytes (lastid reads 279).
//   0..177 opaque | 178 int16 IdLength | 180..255 opaque | 256 ShowExtraName | 257..284 opaque
constexpr std::size_t kDefineRecordSize = 285;
constexpr std::size_t kShortDefineRecordSize = 279;
constexpr std::size_t kDefineIdLength = 178;
constexpr std::size_t kDefineShowExtraName = 256;
static_assert(kDefineShowExtraName + 1 <= kShortDefineRecordSize);

struct DefineRecord {
  std::array<std::uint8_t, kDefineRecordSize> bytes{};
  std::size_t size = kDefineRecordSize;  // bytes read: 285, or 279 for lastid
};
inline std::int16_t IdLength(const DefineRecord& r) { return LoadI16(r.bytes, kDefineIdLength); }
inline std::uint8_t ShowExtraName(const DefineRecord& r) {
  return LoadU8(r.bytes, kDefineShowExtraName);
}

// channel.cfg: 700-byte records; nothing is interpreted but PairCount.
//   0 Kind | 1 Mode | 2 Label (text 5) | 8 Value | 10 3 texts of 80 | 253 3 values
//   259 20 texts of 16 | 599 20 texts of 4 | 699 PairCount (0..20)
constexpr std::size_t kChannelRecordSize = 700;
constexpr std::size_t kChannelPairCount = 699;
constexpr std::uint8_t kChannelMaxPairs = 20;
static_assert(kChannelPairCount + 1 == kChannelRecordSize);

struct ChannelRecord {
  std::array<std::uint8_t, kChannelRecordSize> bytes{};
};
inline std::uint8_t PairCount(const ChannelRecord& r) {
  std::uint8_t count = LoadU8(r.bytes, kChannelPairCount);
  return count > kChannelMaxPairs ? kChannelMaxPairs : count;
}

// boards.cfg and fboards.cfg: 129-byte records.
//   0 Title (text 32) | 33 int16 LevelA | 35 int16 LevelB | 37 Directory (text 40)
//   78 ShortName (length byte, text within 79..128)
constexpr std::size_t kBoardRecordSize = 129;
constexpr std::size_t kBoardTitle = 0;
constexpr std::size_t kBoardTitleMax = 32;
constexpr std::size_t kBoardLevelA = 33;
constexpr std::size_t kBoardLevelB = 35;
constexpr std::size_t kBoardDirectory = 37;
constexpr std::size_t kBoardDirectoryMax = 40;
constexpr std::size_t kBoardShortName = 78;
constexpr std::size_t kBoardShortNameMax = 50;
static_assert(kBoardShortName + 1 + kBoardShortNameMax == kBoardRecordSize);

struct BoardRecord {
  std::array<std::uint8_t, kBoardRecordSize> bytes{};
};
inline std::string Title(const BoardRecord& r) { return LoadText(r.bytes, kBoardTitle, kBoardTitleMax); }
inline std::int16_t LevelA(const BoardRecord& r) { return LoadI16(r.bytes, kBoardLevelA); }
inline std::int16_t LevelB(const BoardRecord& r) { return LoadI16(r.bytes, kBoardLevelB); }
inline std::string Directory(const BoardRecord& r) {
  return LoadText(r.bytes, kBoardDirectory, kBoardDirectoryMax);
}
inline std::string ShortName(const BoardRecord& r) {
  return LoadText(r.bytes, kBoardShortName, kBoardShortNameMax);
}

// dbso.cfg: 902-byte records; bytes 0..77 as BoardRecord. In memory the board's
// DBSO<nn>.CFG entries (24 bytes each, at most 32) take the place of 130..901.
constexpr std::size_t kDbsoRecordSize = 902;
constexpr std::size_t kDbsoEntrySize = 24;
constexpr std::size_t kDbsoMaxEntries = 32;
static_assert(130 + kDbsoEntrySize * kDbsoMaxEntries <= kDbsoRecordSize);

struct DbsoEntry {
  std::array<std::uint8_t, kDbsoEntrySize> bytes{};
};

struct DbsoRecord {
  std::array<std::uint8_t, kDbsoRecordSize> bytes{};
  std::array<DbsoEntry, kDbsoMaxEntries> entries{};
  int entryCount = 0;
};
inline std::string Title(const DbsoRecord& r) { return LoadText(r.bytes, kBoardTitle, kBoardTitleMax); }
inline std::int16_t LevelA(const DbsoRecord& r) { return LoadI16(r.bytes, kBoardLevelA); }
inline std::int16_t LevelB(const DbsoRecord& r) { return LoadI16(r.bytes, kBoardLevelB); }
inline std::string Directory(const DbsoRecord& r) {
  return LoadText(r.bytes, kBoardDirectory, kBoardDirectoryMax);
}

// BSTAT.CFG (553 bytes) and sleep.cfg (56 bytes): one opaque record each.
constexpr std::size_t kBoardStatusRecordSize = 553;
constexpr std::size_t kSleepRecordSize = 56;
