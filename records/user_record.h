// The user ID file IDS.BBS: a plain sequence of 345-byte user records.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>

#include "records/byte_fields.h"

//   0 UserId (length byte, at most 38 bytes) | 39 UserLevel | 40..121 opaque
//   122 BoardEntries (13 bytes, bits 0..103) | 135 FileBoardEntries (4 bytes)
//   139 DbsoBoardEntries (2 bytes) | 141..329 opaque | 330 ExtraName (text 14)
constexpr std::size_t kUserRecordSize = 345;
constexpr std::size_t kUserId = 0;
constexpr std::size_t kUserIdMax = 38;
constexpr std::size_t kUserLevel = 39;
constexpr std::size_t kBoardEntries = 122;
constexpr std::size_t kBoardEntriesSize = 13;
constexpr std::size_t kFileBoardEntries = 135;
constexpr std::size_t kFileBoardEntriesSize = 4;
constexpr std::size_t kDbsoBoardEntries = 139;
constexpr std::size_t kDbsoBoardEntriesSize = 2;
constexpr std::size_t kExtraName = 330;
constexpr std::size_t kExtraNameMax = 14;
static_assert(kBoardEntries + kBoardEntriesSize == kFileBoardEntries);
static_assert(kFileBoardEntries + kFileBoardEntriesSize == kDbsoBoardEntries);
static_assert(kExtraName + 1 + kExtraNameMax == kUserRecordSize);

struct UserRecord {
  std::array<std::uint8_t, kUserRecordSize> bytes{};
};

inline std::string UserId(const UserRecord& r) { return LoadText(r.bytes, kUserId, kUserIdMax); }
inline std::uint8_t UserLevel(const UserRecord& r) { return r.bytes[kUserLevel]; }
inline std::string ExtraName(const UserRecord& r) {
  return LoadText(r.bytes, kExtraName, kExtraNameMax);
}

// Bit k of a set: bit (k mod 8) of byte (k div 8); outside the set reads clear
// and writes nothing.
inline bool TestEntryBit(std::span<const std::uint8_t> set, std::size_t k) {
  return k / 8 < set.size() && (set[k / 8] >> (k % 8) & 1) != 0;
}
inline void SetEntryBit(std::span<std::uint8_t> set, std::size_t k) {
  if (k / 8 < set.size()) set[k / 8] = static_cast<std::uint8_t>(set[k / 8] | 1u << (k % 8));
}

// The entry sets of a record, by kind.
inline std::span<std::uint8_t> BoardEntries(UserRecord& r) {
  return std::span(r.bytes).subspan(kBoardEntries, kBoardEntriesSize);
}
inline std::span<std::uint8_t> FileBoardEntries(UserRecord& r) {
  return std::span(r.bytes).subspan(kFileBoardEntries, kFileBoardEntriesSize);
}
inline std::span<std::uint8_t> DbsoBoardEntries(UserRecord& r) {
  return std::span(r.bytes).subspan(kDbsoBoardEntries, kDbsoBoardEntriesSize);
}
inline std::span<const std::uint8_t> BoardEntries(const UserRecord& r) {
  return std::span(r.bytes).subspan(kBoardEntries, kBoardEntriesSize);
}
inline std::span<const std::uint8_t> FileBoardEntries(const UserRecord& r) {
  return std::span(r.bytes).subspan(kFileBoardEntries, kFileBoardEntriesSize);
}
inline std::span<const std::uint8_t> DbsoBoardEntries(const UserRecord& r) {
  return std::span(r.bytes).subspan(kDbsoBoardEntries, kDbsoBoardEntriesSize);
}
