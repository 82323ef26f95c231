/*
 * Builds fixed-size host records in memory and writes them out as whole files. Most builders first
 * fill a record with a pattern that depends on offset and seed, then store the named fields over
 * it; the other order would destroy the fields. Records and texts are returned by value and no
 * state is kept between calls, so the same arguments give the same bytes. File and conversion
 * failures are thrown as std::runtime_error.
 */
#include "tools/host_writer.h"

#include <iconv.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <span>
#include <stdexcept>

namespace {

// The value depends on the offset in the record, not on the distance from `from`: with seed 1,
// byte 0 is 13 + 64 = 77 and byte 1 is 84. Since 7 is odd, no value repeats within 256 bytes, so
// shifted data is noticed. Seeds 256 apart give the same pattern. The range is clipped to the
// span.
void Pattern(std::span<std::uint8_t> bytes, std::size_t from, std::size_t to, unsigned seed) {
  for (std::size_t i = from; i < to && i < bytes.size(); ++i) {
    bytes[i] = static_cast<std::uint8_t>((i * 7 + seed * 13 + 0x40) & 0xFF);
  }
}

// Converts the whole text in one call; neither encoding used here has a shift state that would
// need a final flush.
std::string Iconv(const char* to, const char* from, std::string_view in) {
  iconv_t cd = iconv_open(to, from);
  if (cd == reinterpret_cast<iconv_t>(-1)) throw std::runtime_error("iconv_open");
  std::string input(in);
  // Four bytes for each input byte covers the worst growth: a one-byte half-width katakana becomes
  // three bytes in UTF-8.
  std::string out(input.size() * 4 + 16, '\0');
  char* inPtr = input.data();
  std::size_t inLeft = input.size();
  char* outPtr = out.data();
  std::size_t outLeft = out.size();
  std::size_t rc = iconv(cd, &inPtr, &inLeft, &outPtr, &outLeft);
  // Closed before the result is checked, so that the throw below does not leak the descriptor.
  iconv_close(cd);
  if (rc == static_cast<std::size_t>(-1)) throw std::runtime_error("text does not convert");
  // outLeft counts the unused tail, which is cut off.
  out.resize(out.size() - outLeft);
  return out;
}

}  // namespace

Bytes DefineBytes(std::int16_t idLength, std::uint8_t showExtraName, std::size_t size) {
  Bytes bytes(size);
  Pattern(bytes, 0, size, 1);
  // A negative length keeps its two's complement bits: -1 is stored as FFFFh.
  StoreU16(bytes, kDefineIdLength, static_cast<std::uint16_t>(idLength));
  StoreU8(bytes, kDefineShowExtraName, showExtraName);
  return bytes;
}

Bytes ChannelBytes(std::uint8_t pairCount) {
  Bytes bytes(kChannelRecordSize);
  Pattern(bytes, 0, kChannelRecordSize, 2);
  bytes[kChannelPairCount] = pairCount;
  return bytes;
}

// No pattern here: bytes that no field writes stay zero.
Bytes BoardBytes(std::string_view title, std::int16_t levelA, std::int16_t levelB,
                 std::string_view directory, std::string_view shortName) {
  Bytes bytes(kBoardRecordSize);
  StoreText(bytes, kBoardTitle, kBoardTitleMax, title);
  StoreU16(bytes, kBoardLevelA, static_cast<std::uint16_t>(levelA));
  StoreU16(bytes, kBoardLevelB, static_cast<std::uint16_t>(levelB));
  StoreText(bytes, kBoardDirectory, kBoardDirectoryMax, directory);
  StoreText(bytes, kBoardShortName, kBoardShortNameMax, shortName);
  return bytes;
}

Bytes DbsoBytes(std::string_view title, std::int16_t levelA, std::int16_t levelB,
                std::string_view directory) {
  Bytes bytes(kDbsoRecordSize);
  // The pattern starts at 78 and the bytes before it start as zero; fields are stored afterwards,
  // so they win wherever they overlap it.
  Pattern(bytes, 78, kDbsoRecordSize, 3);
  StoreText(bytes, kBoardTitle, kBoardTitleMax, title);
  StoreU16(bytes, kBoardLevelA, static_cast<std::uint16_t>(levelA));
  StoreU16(bytes, kBoardLevelB, static_cast<std::uint16_t>(levelB));
  StoreText(bytes, kBoardDirectory, kBoardDirectoryMax, directory);
  return bytes;
}

UserRecord MakeUser(const UserFields& fields, unsigned seed) {
  UserRecord r;
  Pattern(r.bytes, 0, kUserRecordSize, seed);
  // Clears everything from the board set through the DBSO set. Otherwise the pattern would leave
  // entries set that the caller did not list.
  std::fill(r.bytes.begin() + kBoardEntries,
            r.bytes.begin() + kDbsoBoardEntries + kDbsoBoardEntriesSize, std::uint8_t{0});
  StoreText(r.bytes, kUserId, kUserIdMax, fields.id);
  r.bytes[kUserLevel] = fields.level;
  StoreText(r.bytes, kExtraName, kExtraNameMax, fields.extraName);
  for (int k : fields.boards) SetEntryBit(BoardEntries(r), static_cast<std::size_t>(k));
  for (int k : fields.fileBoards) SetEntryBit(FileBoardEntries(r), static_cast<std::size_t>(k));
  for (int k : fields.dbsoBoards) SetEntryBit(DbsoBoardEntries(r), static_cast<std::size_t>(k));
  return r;
}

FileEntry MakeFileEntry(const FileEntryFields& fields, unsigned seed) {
  FileEntry e;
  Pattern(e.bytes, 0, kFileEntrySize, seed);
  StoreText(e.bytes, kFileName, kFileNameMax, fields.fileName);
  StoreText(e.bytes, kInfo, kInfoMax, fields.info);
  // A negative size is stored as its two's complement, so tests can build such entries.
  StoreU32(e.bytes, kSize, static_cast<std::uint32_t>(fields.size));
  // The marks are stored as exactly 0 or 1, replacing whatever the pattern put there.
  e.bytes[kNumberMark] = fields.numberMark ? 1 : 0;
  e.bytes[kEndMark] = fields.endMark ? 1 : 0;
  return e;
}

// `more` must not be `to` itself: growing the vector would invalidate the iterators being read.
void Append(Bytes& to, const Bytes& more) { to.insert(to.end(), more.begin(), more.end()); }

// 7 gives "0007"; 12345 keeps its five digits. The buffer holds any 64-bit long with its sign and
// NUL, 21 bytes.
std::string Number4(long n) {
  char text[24];
  std::snprintf(text, sizeof text, "%04ld", n);
  return text;
}

std::string TwoDigits(long n) {
  char text[24];
  std::snprintf(text, sizeof text, "%02ld", n);
  return text;
}

// 12 gives FILE0012.BIN. From 10000 on, the base name outgrows the eight characters of a DOS name.
std::string StoredDataName(long n) { return "FILE" + Number4(n) + ".BIN"; }

std::string StoredDescriptionName(long n) { return "MESS" + Number4(n) + ".TXT"; }

// The extension brings its own dot: board 3 with ".bak" gives files03.bak.
std::string ListName(int board, std::string_view extension) {
  return "files" + TwoDigits(board) + std::string(extension);
}

// `dir` must already exist, since the writes create no directories.
void WriteFileBoardConfig(const std::filesystem::path& dir, const Bytes& fileBoards) {
  WriteBytesToFile(dir / "define.cfg", DefineBytes(8, 0));
  WriteBytesToFile(dir / "channel.cfg", ChannelBytes());
  WriteBytesToFile(dir / "boards.cfg", BoardBytes("Main", 0, 0, ""));
  WriteBytesToFile(dir / "fboards.cfg", fileBoards);
}

void WriteBytesToFile(const std::filesystem::path& path, const Bytes& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  // A failed open leaves the stream failed and the write then does nothing, so this one check
  // covers both.
  if (!out) throw std::runtime_error("cannot write " + path.string());
}

// Bytes go out as given: no change of encoding, and LF does not become CR LF.
void WriteTextToFile(const std::filesystem::path& path, std::string_view text) {
  WriteBytesToFile(path, Bytes(text.begin(), text.end()));
}

Bytes ReadBytesFromFile(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) throw std::runtime_error("cannot read " + path.string());
  // Stream buffer iterators skip no white space, so every byte is kept; an empty file gives an
  // empty vector.
  return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Iconv takes the target encoding first, then the source, as iconv_open does.
std::string ToSjis(std::string_view utf8) { return Iconv("CP932", "UTF-8", utf8); }
std::string ToUtf8(std::string_view sjis) { return Iconv("UTF-8", "CP932", sjis); }
