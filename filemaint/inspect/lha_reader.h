// The member headers of an LHA archive (header levels 0, 1 and 2 with the
// extension headers of levels 1 and 2), read into the archive table. Nothing
// is decompressed and no checksum or CRC is verified. This is also the archive
// test: a file from which no header can be read yields no members.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/dos_file.h"

constexpr std::size_t kMethodMax = 5;
constexpr std::size_t kMemberNameMax = 12;
constexpr std::size_t kMemberPathMax = 67;

// One member, in memory only. A cleared entry is this default.
struct ArchiveEntry {
  std::uint8_t Level = 0;          // header level 0, 1 or 2
  std::string Method;              // as stored, e.g. -lh5-
  std::int32_t PackedSize = 0;     // compressed data
  std::int32_t OriginalSize = 0;   // unpacked
  std::int32_t TimeStamp = 0;      // levels 0, 1: DOS date << 16 | time; level 2: Unix time
  std::uint16_t Attribute = 0;     // MS-DOS attribute
  std::string Name;                // at most kMemberNameMax bytes
  std::string Path;                // at most kMemberPathMax bytes
  std::uint16_t Crc = 0;           // CRC-16 of the data, as stored
  char OsId = ' ';                 // a blank for level 0
};

constexpr std::size_t kArchiveTableSize = 300;

// The members of the file read last, entries 1 to Count; the cursor hands them
// out in order after the walk.
struct ArchiveTable {
  std::array<ArchiveEntry, kArchiveTableSize + 1> Entries{};  // entry 0 unused
  std::int16_t Count = 0;
  std::int16_t Cursor = 1;
};

// The one archive table of the program.
extern ArchiveTable g_archive;

// Where the header walk reads: bytes in memory, or a file through a window of
// its bytes so that the walk costs a read call per window, not per field.
struct ByteSource {
  std::span<const std::uint8_t> memory;  // used when `file` is null
  DosFile* file = nullptr;
  std::int64_t size = 0;                 // bytes in the source
  std::vector<std::uint8_t> window;      // file bytes from windowStart on
  std::int64_t windowStart = 0;
};

ByteSource MemorySource(std::span<const std::uint8_t> bytes);
// `file` is open for reading and `size` is its length.
ByteSource FileSource(DosFile& file, std::int64_t size);

// The one gate for every read: the n bytes at `position`, or nothing when
// fewer than n remain there (or the file cannot be read).
std::optional<std::span<const std::uint8_t>> ReadAt(ByteSource& source, std::int64_t position,
                                                    std::size_t n);

// Walks the headers from the start of the source into the table and returns
// the number of members read; the cursor stands at entry 1. The walk ends at
// the end marker, at an unknown level, after kArchiveTableSize members, or at
// damage (a header cut short, an extension header smaller than 3 bytes or one
// that runs past the header's total size (level 2; with the OS id 'K' of
// OS-9/68k that size and the 2 bytes of its own field) or skip size (level 1), a
// next header that does not lie beyond the header's start): the member being
// read there is dropped, those before it stay.
std::int16_t ReadArchiveFrom(ByteSource& source, ArchiveTable& table);

// ReadArchiveFrom over the file (the first 79 characters of the path), into
// g_archive. A file that cannot be opened has no members.
std::int16_t ReadArchive(std::string_view path);

// The entry at g_archive's cursor (a cleared entry past the members read);
// the cursor moves on by one.
ArchiveEntry NextArchiveEntry();
