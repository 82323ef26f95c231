// One record of a file list files<nn>.bbs: 81 bytes, held as read.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>

#include "records/byte_fields.h"

//   0 FileName (text 14; "!" first marks deleted) | 15..16 carried
//   17 Info (text 17) | 35 int32 Size | 39..40 carried | 41 NumberMark
//   42 carried | 43 EndMark | 44..80 carried
constexpr std::size_t kFileEntrySize = 81;
constexpr std::size_t kFileName = 0;
constexpr std::size_t kFileNameMax = 14;
constexpr std::size_t kInfo = 17;
constexpr std::size_t kInfoMax = 17;
constexpr std::size_t kSize = 35;
constexpr std::size_t kNumberMark = 41;
constexpr std::size_t kEndMark = 43;
constexpr std::size_t kDeletedMarkOffset = 1;
constexpr std::uint8_t kDeletedMark = '!';
static_assert(kInfo + 1 + kInfoMax == kSize);

struct FileEntry {
  std::array<std::uint8_t, kFileEntrySize> bytes{};
};

inline std::string FileName(const FileEntry& e) { return LoadText(e.bytes, kFileName, kFileNameMax); }
inline std::string Info(const FileEntry& e) { return LoadText(e.bytes, kInfo, kInfoMax); }
inline std::int32_t Size(const FileEntry& e) { return LoadI32(e.bytes, kSize); }
inline bool NumberMark(const FileEntry& e) { return e.bytes[kNumberMark] != 0; }
inline bool EndMark(const FileEntry& e) { return e.bytes[kEndMark] != 0; }
// Deleted: the first character of FileName is "!"; the length byte is not consulted.
inline bool IsDeleted(const FileEntry& e) { return e.bytes[kDeletedMarkOffset] == kDeletedMark; }
