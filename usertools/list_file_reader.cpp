#include "usertools/list_file_reader.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstring>

#include "platform/run_end.h"
#include "platform/sjis.h"

namespace {

constexpr char kListFileEnd = '\x1A';  // Ctrl-Z ends a text file

constexpr std::uint64_t kOnes = 0x0101010101010101ull;
constexpr std::uint64_t kHighs = 0x8080808080808080ull;

// The bytes of `word` (8 bytes, byte i in bits 8i..) equal to `value`, as the
// high bit of each such byte. Exact: no byte is marked wrongly.
constexpr std::uint64_t BytesEqual(std::uint64_t word, std::uint8_t value) {
  std::uint64_t x = word ^ (kOnes * value);
  return ~(((x & ~kHighs) + ~kHighs) | x) & kHighs;
}

// The bytes a..z of `word`, as the high bit of each such byte.
constexpr std::uint64_t LowerCaseLetters(std::uint64_t word) {
  std::uint64_t low = word & ~kHighs;  // each byte's 7 low bits: no carry between bytes
  std::uint64_t fromA = (low + kOnes * (0x80 - 'a')) & kHighs;
  std::uint64_t beyondZ = (low + kOnes * (0x80 - 'z' - 1)) & kHighs;
  return fromA & ~beyondZ & ~word;  // bytes of 80h and above are no letters
}

static_assert(BytesEqual(0x0A00'0D41'0A0Aull, '\n') == 0x8000'0000'8080ull);
static_assert(LowerCaseLetters(0x7B7A'6160'E15Aull) == 0x0080'8000'0000ull);

// The 8 bytes at `bytes`, byte i in bits 8i..
std::uint64_t LoadWord(const char* bytes) {
  std::uint64_t word = 0;
  std::memcpy(&word, bytes, sizeof word);
  if constexpr (std::endian::native == std::endian::big) word = __builtin_bswap64(word);
  return word;
}

// The first `count` (at most 8) bytes at `bytes`, byte i in bits 8i..
std::uint64_t LoadBytes(const char* bytes, std::size_t count) {
  std::uint64_t word = 0;
  for (std::size_t i = 0; i < count; ++i) {
    word |= static_cast<std::uint64_t>(static_cast<std::uint8_t>(bytes[i])) << (8 * i);
  }
  return word;
}

std::uint64_t LowBytes(std::size_t count) { return count >= 8 ? ~0ull : (1ull << (8 * count)) - 1; }

// The key of a line's name: the first `length` bytes of `word`, cut to
// IdLength and upper-cased.
NameKey KeyOfName(std::uint64_t word, std::size_t length, std::int16_t idLength) {
  std::size_t keep = idLength > 0 ? static_cast<std::size_t>(idLength) : 0;
  length = std::min(length, keep);
  NameKey key{word & LowBytes(length), length};
  if (LowerCaseLetters(key.bytes) == 0) return key;
  std::array<char, kListNameMax> text{};
  for (std::size_t i = 0; i < length; ++i) text[i] = static_cast<char>(key.bytes >> (8 * i));
  return KeyOf(SjisUpperCase(std::string_view(text.data(), length)));
}

void FindFileEnd(ListFileReader& list) {
  const void* mark = std::memchr(list.buffer.data() + list.start, kListFileEnd, list.end - list.start);
  list.fileEnd = mark != nullptr ? static_cast<std::size_t>(static_cast<const char*>(mark) - list.buffer.data())
                                 : list.end;
}

// The name of the line at `begin` whose line feed is at `lineFeed`: its bytes
// up to the first CR, at most 8.
NameKey NameOfLine(const ListFileReader& list, std::size_t begin, std::size_t lineFeed, std::int16_t idLength) {
  std::size_t length = std::min(lineFeed - begin, kListNameMax);
  const char* bytes = list.buffer.data() + begin;
  // Eight bytes are loaded where the buffer has them; those after the name
  // are masked off.
  std::uint64_t word = begin + 8 <= list.buffer.size() ? LoadWord(bytes) : LoadBytes(bytes, length);
  word &= LowBytes(length);
  std::uint64_t returns = BytesEqual(word, '\r') & (LowBytes(length) & kHighs);
  if (returns != 0) length = static_cast<std::size_t>(__builtin_ctzll(returns)) / 8;
  return KeyOfName(word, length, idLength);
}

// Takes every line that lies whole in the block before its Ctrl-Z: their
// names go to `names`, and the bytes after the last of them stay.
void TakeWholeLines(ListFileReader& list, std::int16_t idLength) {
  list.names.clear();
  list.nextName = 0;
  // Room for lines of 10 bytes and more (a user ID of 8 and CR LF) at once.
  list.names.reserve((list.fileEnd - list.start) / 10 + 1);
  const char* bytes = list.buffer.data();
  std::size_t lineStart = list.start;
  std::size_t at = list.start;
  const std::size_t limit = list.fileEnd;
  for (; at + 8 <= limit; at += 8) {
    std::uint64_t lineFeeds = BytesEqual(LoadWord(bytes + at), '\n');
    while (lineFeeds != 0) {
      std::size_t lineFeed = at + static_cast<std::size_t>(__builtin_ctzll(lineFeeds)) / 8;
      list.names.push_back(NameOfLine(list, lineStart, lineFeed, idLength));
      lineStart = lineFeed + 1;
      lineFeeds &= lineFeeds - 1;
    }
  }
  for (; at < limit; ++at) {
    if (bytes[at] != '\n') continue;
    list.names.push_back(NameOfLine(list, lineStart, at, idLength));
    lineStart = at + 1;
  }
  list.start = lineStart;
}

}  // namespace

NameKey KeyOf(std::string_view text) {
  NameKey key;
  key.length = text.size();
  if (text.size() <= kListNameMax) key.bytes = LoadBytes(text.data(), text.size());
  return key;
}

void StartListFile(ListFileReader& list, std::size_t blockBytes) {
  // A reader used again keeps its buffers.
  list.buffer.resize(std::max<std::size_t>(blockBytes, 1));
  list.start = 0;
  list.end = 0;
  list.fileEnd = 0;
  list.physicalEnd = false;
  list.names.clear();
  list.nextName = 0;
}

bool ListAtEndOfBlock(ListFileReader& list) {
  if (list.start == list.end && !list.physicalEnd) {
    std::size_t got = 0;
    if (int error = ReadBytes(list.file, list.buffer.data(), list.buffer.size(), got); error != 0) {
      EndRunWithReport(error, "read", list.name);
    }
    list.start = 0;
    list.end = got;
    if (got == 0) list.physicalEnd = true;
    FindFileEnd(list);
  }
  return list.start == list.end || list.start == list.fileEnd;
}

NameKey ReadListNameOfBlock(ListFileReader& list, std::int16_t idLength) {
  if (!ListAtEnd(list)) {
    TakeWholeLines(list, idLength);
    if (!list.names.empty()) return list.names[list.nextName++];
  }
  // A line that runs into the next block, or the end of the list: its bytes
  // are taken block by block.
  std::array<char, kListNameMax> name{};
  std::size_t length = 0;
  bool textEnded = false;
  while (!ListAtEnd(list)) {
    const char* begin = list.buffer.data() + list.start;
    const char* stop = list.buffer.data() + list.fileEnd;
    const void* lineFeed = std::memchr(begin, '\n', static_cast<std::size_t>(stop - begin));
    const char* p = lineFeed != nullptr ? static_cast<const char*>(lineFeed) : stop;
    for (const char* q = begin; q != p && !textEnded && length < kListNameMax; ++q) {
      if (*q == '\r') textEnded = true;
      else name[length++] = *q;
    }
    list.start += static_cast<std::size_t>(p - begin);
    if (p != stop) {
      ++list.start;  // the line feed
      break;
    }
  }
  return KeyOfName(LoadBytes(name.data(), length), length, idLength);
}
