#include "filemaint/inspect/lha_reader.h"

#include <algorithm>

#include "platform/dos_path_scanner.h"
#include "records/byte_fields.h"

ArchiveTable g_archive;

namespace {

constexpr std::size_t kWindowBytes = 8 * 1024;
constexpr std::size_t kArchivePathMax = 79;

// The probe: a file shorter than this is no archive; the byte at offset 20 of
// every header is its level.
constexpr std::int64_t kMinimumArchiveSize = 25;
constexpr std::int64_t kLevelOffset = 20;

// Level 0:
//   0 header size H | 1 checksum | 2 method (5) | 7 packed size | 11 original size
//   15 DOS time stamp | 19 attribute | 20 level | 21 name length L | 22 name (L)
//   22+L CRC (2). Next header at p + H + 2 + packed size.
constexpr std::size_t kH0Size = 0;
constexpr std::size_t kH0Method = 2;
constexpr std::size_t kH0PackedSize = 7;
constexpr std::size_t kH0OriginalSize = 11;
constexpr std::size_t kH0TimeStamp = 15;
constexpr std::size_t kH0Attribute = 19;
constexpr std::size_t kH0NameLength = 21;
constexpr std::size_t kH0Name = 22;
static_assert(kH0Attribute + 1 == kLevelOffset);

// Level 1:
//   0 header size | 1 checksum | 2 method (5) | 7 skip size S | 11 original size
//   15 DOS time stamp | 19 reserved | 20 level | 21 name length L | 22 name (L)
//   22+L CRC (2) | 24+L OS id | 25+L size of the first extension header.
//   The extensions start at q = p + 27 + L and lie inside S; next header at q + S.
constexpr std::size_t kH1Method = 2;
constexpr std::size_t kH1SkipSize = 7;
constexpr std::size_t kH1OriginalSize = 11;
constexpr std::size_t kH1TimeStamp = 15;
constexpr std::size_t kH1NameLength = 21;
constexpr std::size_t kH1Name = 22;
constexpr std::size_t kH1TailAfterName = 5;  // CRC, OS id, first extension size

// Level 2:
//   0 total header size H (16 bits) | 2 method (5) | 7 packed size | 11 original size
//   15 Unix time stamp | 19 reserved | 20 level | 21 CRC (2) | 23 OS id
//   24 size of the first extension header | 26 extensions. Next header at
//   p + H + packed size. LHA for OS-9/68k (OS id 'K') counts H without the
//   size field itself: such a header is H + 2 bytes.
constexpr std::size_t kH2Size = 0;
constexpr std::size_t kH2Method = 2;
constexpr std::size_t kH2PackedSize = 7;
constexpr std::size_t kH2OriginalSize = 11;
constexpr std::size_t kH2TimeStamp = 15;
constexpr std::size_t kH2Crc = 21;
constexpr std::size_t kH2OsId = 23;
constexpr std::size_t kH2FirstExtensionSize = 24;
constexpr std::size_t kH2FixedBytes = 26;
constexpr char kOs9OsId = 'K';
constexpr std::size_t kH2SizeFieldBytes = 2;

// Extension header of size X: type (1), data (X - 3), size of the next one (2).
constexpr std::uint16_t kExtensionMinimum = 3;
constexpr std::uint8_t kExtensionName = 0x01;
constexpr std::uint8_t kExtensionDirectory = 0x02;
constexpr std::uint8_t kExtensionAttribute = 0x40;

std::string TextOf(std::span<const std::uint8_t> bytes, std::size_t max) {
  std::size_t n = std::min(bytes.size(), max);
  return std::string(reinterpret_cast<const char*>(bytes.data()), n);
}

std::optional<std::uint8_t> ReadU8At(ByteSource& source, std::int64_t position) {
  auto bytes = ReadAt(source, position, 1);
  if (!bytes) return std::nullopt;
  return (*bytes)[0];
}

std::optional<std::uint16_t> ReadU16At(ByteSource& source, std::int64_t position) {
  auto bytes = ReadAt(source, position, 2);
  if (!bytes) return std::nullopt;
  return LoadU16(*bytes, 0);
}

// The extension chain whose first size field is at `sizePosition`. Sets the
// fields the extensions supply and adds their sizes to `total`; false at damage.
// Every extension must end by `limit`, the end of the header's own area (level
// 2: its total size; level 1: its skip size): a chain that ran on past it would
// let each header of a crafted file walk the rest of the file again.
bool ReadExtensions(ByteSource& source, std::int64_t sizePosition, std::int64_t limit,
                    ArchiveEntry& entry, std::int64_t& total) {
  auto size = ReadU16At(source, sizePosition);
  if (!size) return false;
  std::int64_t start = sizePosition + 2;
  while (*size != 0) {
    if (*size < kExtensionMinimum) return false;
    std::uint16_t extensionSize = *size;
    if (start + extensionSize > limit) return false;
    auto type = ReadU8At(source, start);
    if (!type) return false;
    std::size_t dataBytes = extensionSize - kExtensionMinimum;
    std::int64_t data = start + 1;
    std::size_t wanted = 0;
    if (*type == kExtensionName) wanted = std::min(dataBytes, kMemberNameMax);
    if (*type == kExtensionDirectory) wanted = std::min(dataBytes, kMemberPathMax);
    if (*type == kExtensionAttribute) wanted = std::min<std::size_t>(dataBytes, 2);
    // A name or directory extension without data bytes sets an empty text.
    if (*type == kExtensionName || *type == kExtensionDirectory || wanted > 0) {
      auto bytes = ReadAt(source, data, wanted);
      if (!bytes) return false;
      if (*type == kExtensionName) entry.Name = TextOf(*bytes, kMemberNameMax);
      if (*type == kExtensionDirectory) entry.Path = TextOf(*bytes, kMemberPathMax);
      // An attribute extension with fewer than two data bytes gives those there are.
      if (*type == kExtensionAttribute) entry.Attribute = LoadU16(*bytes, 0);
    }
    total += extensionSize;
    // The size field after the data also proves that the data were all there.
    size = ReadU16At(source, data + static_cast<std::int64_t>(dataBytes));
    if (!size) return false;
    start += extensionSize;
  }
  return true;
}

std::optional<std::int64_t> ReadLevel0(ByteSource& source, std::int64_t p, ArchiveEntry& entry) {
  auto fixed = ReadAt(source, p, kH0Name);
  if (!fixed) return std::nullopt;
  std::uint8_t nameLength = LoadU8(*fixed, kH0NameLength);
  std::uint8_t headerSize = LoadU8(*fixed, kH0Size);
  entry.Method = TextOf(fixed->subspan(kH0Method), kMethodMax);
  entry.PackedSize = LoadI32(*fixed, kH0PackedSize);
  entry.OriginalSize = LoadI32(*fixed, kH0OriginalSize);
  entry.TimeStamp = LoadI32(*fixed, kH0TimeStamp);
  entry.Attribute = LoadU8(*fixed, kH0Attribute);
  auto rest = ReadAt(source, p + static_cast<std::int64_t>(kH0Name), nameLength + 2u);
  if (!rest) return std::nullopt;
  std::string_view name(reinterpret_cast<const char*>(rest->data()), nameLength);
  DosPathParts parts = SplitDosPath(name);
  entry.Path = parts.directory.substr(0, kMemberPathMax);
  entry.Name = (parts.name + parts.extension).substr(0, kMemberNameMax);
  entry.Crc = LoadU16(*rest, nameLength);
  entry.OsId = ' ';
  return p + headerSize + 2 + static_cast<std::int64_t>(entry.PackedSize);
}

std::optional<std::int64_t> ReadLevel1(ByteSource& source, std::int64_t p, ArchiveEntry& entry) {
  auto nameLength = ReadU8At(source, p + static_cast<std::int64_t>(kH1NameLength));
  if (!nameLength) return std::nullopt;
  std::size_t headerBytes = kH1Name + *nameLength + kH1TailAfterName;
  auto header = ReadAt(source, p, headerBytes);
  if (!header) return std::nullopt;
  entry.Method = TextOf(header->subspan(kH1Method), kMethodMax);
  std::int32_t skipSize = LoadI32(*header, kH1SkipSize);
  entry.OriginalSize = LoadI32(*header, kH1OriginalSize);
  entry.TimeStamp = LoadI32(*header, kH1TimeStamp);
  entry.Name = TextOf(header->subspan(kH1Name, *nameLength), kMemberNameMax);
  entry.Crc = LoadU16(*header, kH1Name + *nameLength);
  entry.OsId = static_cast<char>(LoadU8(*header, kH1Name + *nameLength + 2));
  std::int64_t q = p + static_cast<std::int64_t>(headerBytes);
  std::int64_t extensionBytes = 0;
  if (!ReadExtensions(source, q - 2, q + skipSize, entry, extensionBytes)) return std::nullopt;
  // A signed 32-bit field as stored: the difference keeps its low 32 bits.
  entry.PackedSize = static_cast<std::int32_t>(static_cast<std::uint32_t>(
      static_cast<std::int64_t>(skipSize) - extensionBytes));
  return q + skipSize;
}

std::optional<std::int64_t> ReadLevel2(ByteSource& source, std::int64_t p, ArchiveEntry& entry) {
  auto fixed = ReadAt(source, p, kH2FixedBytes);
  if (!fixed) return std::nullopt;
  std::uint16_t headerSize = LoadU16(*fixed, kH2Size);
  entry.Method = TextOf(fixed->subspan(kH2Method), kMethodMax);
  entry.PackedSize = LoadI32(*fixed, kH2PackedSize);
  entry.OriginalSize = LoadI32(*fixed, kH2OriginalSize);
  entry.TimeStamp = LoadI32(*fixed, kH2TimeStamp);
  entry.Crc = LoadU16(*fixed, kH2Crc);
  entry.OsId = static_cast<char>(LoadU8(*fixed, kH2OsId));
  std::int64_t headerEnd = p + headerSize;
  if (entry.OsId == kOs9OsId) {
    // The two bytes that the size leaves out belong to the header: they must
    // lie in the file like the rest of it.
    if (!ReadAt(source, headerEnd, kH2SizeFieldBytes)) return std::nullopt;
    headerEnd += static_cast<std::int64_t>(kH2SizeFieldBytes);
  }
  std::int64_t extensionBytes = 0;
  if (!ReadExtensions(source, p + static_cast<std::int64_t>(kH2FirstExtensionSize), headerEnd, entry,
                      extensionBytes)) {
    return std::nullopt;
  }
  return headerEnd + static_cast<std::int64_t>(entry.PackedSize);
}

}  // namespace

ByteSource MemorySource(std::span<const std::uint8_t> bytes) {
  ByteSource source;
  source.memory = bytes;
  source.size = static_cast<std::int64_t>(bytes.size());
  return source;
}

ByteSource FileSource(DosFile& file, std::int64_t size) {
  ByteSource source;
  source.file = &file;
  source.size = size;
  return source;
}

std::optional<std::span<const std::uint8_t>> ReadAt(ByteSource& source, std::int64_t position,
                                                    std::size_t n) {
  if (position < 0 || n > static_cast<std::uint64_t>(source.size)) return std::nullopt;
  auto wanted = static_cast<std::int64_t>(n);
  if (position > source.size - wanted) return std::nullopt;
  if (source.file == nullptr) {
    return source.memory.subspan(static_cast<std::size_t>(position), n);
  }
  std::int64_t windowEnd = source.windowStart + static_cast<std::int64_t>(source.window.size());
  if (position < source.windowStart || position + wanted > windowEnd) {
    std::int64_t fill = std::min<std::int64_t>(std::max<std::int64_t>(wanted, kWindowBytes),
                                               source.size - position);
    source.window.resize(static_cast<std::size_t>(fill));
    source.windowStart = position;
    std::size_t got = 0;
    int error = ReadBytesAt(*source.file, position, source.window.data(), source.window.size(), got);
    source.window.resize(got);
    // A read error, or a file that became shorter than its size said.
    if (error != 0 || got < n) return std::nullopt;
  }
  return std::span<const std::uint8_t>(source.window)
      .subspan(static_cast<std::size_t>(position - source.windowStart), n);
}

std::int16_t ReadArchiveFrom(ByteSource& source, ArchiveTable& table) {
  std::int16_t count = 0;
  std::int64_t p = 0;
  while (static_cast<std::size_t>(count) < kArchiveTableSize) {
    auto first = ReadU8At(source, p);
    if (!first || source.size < kMinimumArchiveSize || *first == 0) break;
    auto level = ReadU8At(source, p + kLevelOffset);
    if (!level || *level > 2) break;
    ArchiveEntry entry;
    entry.Level = *level;
    std::optional<std::int64_t> next;
    if (*level == 0) next = ReadLevel0(source, p, entry);
    if (*level == 1) next = ReadLevel1(source, p, entry);
    if (*level == 2) next = ReadLevel2(source, p, entry);
    if (!next || *next <= p) break;
    ++count;
    table.Entries[static_cast<std::size_t>(count)] = std::move(entry);
    p = *next;
  }
  table.Count = count;
  table.Cursor = 1;
  return count;
}

std::int16_t ReadArchive(std::string_view path) {
  g_archive.Count = 0;
  g_archive.Cursor = 1;
  DosFile file;
  if (OpenFileForReading(file, path.substr(0, kArchivePathMax)) != 0) return 0;
  int sizeError = 0;
  std::int64_t size = FileSizeOf(file, sizeError);
  std::int16_t count = 0;
  if (size >= 0) {
    ByteSource source = FileSource(file, size);
    count = ReadArchiveFrom(source, g_archive);
  }
  (void)CloseFile(file);  // only read from: a failed close loses nothing
  return count;
}

ArchiveEntry NextArchiveEntry() {
  ArchiveEntry entry;
  if (g_archive.Cursor >= 1 && g_archive.Cursor <= g_archive.Count) {
    entry = g_archive.Entries[static_cast<std::size_t>(g_archive.Cursor)];
  }
  // Past the members read the cursor rests, handing out cleared entries.
  if (g_archive.Cursor <= g_archive.Count) ++g_archive.Cursor;
  return entry;
}
