// The description of a file that is not an archive: a line naming its kind
// (EXE, COM, or text and everything else) and a dump of its first 80 bytes,
// sixteen to a row, in hexadecimal and as Shift-JIS characters.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

constexpr std::size_t kDumpRowBytes = 16;
constexpr std::size_t kDumpRows = 5;  // the 80 bytes that the title announces
constexpr std::size_t kDumpBytes = kDumpRowBytes * kDumpRows;

// The two upper-case hexadecimal digits of b.
std::string HexByte(std::uint8_t b);

enum class FileKind { kExe, kCom, kText };

// Decided from the first two bytes; a file of fewer than two is text.
FileKind KindOf(std::span<const std::uint8_t> head);

// The kind line, the title, the rule, one row for each 16 of the first bytes
// (at most kDumpBytes are used) and the closing rule, without line ends.
std::vector<std::string> DumpLines(std::span<const std::uint8_t> head);

// Writes DumpLines of the file's first bytes to the console. A file that
// cannot be opened writes nothing; a read that fails shows the bytes read.
void DumpFile(std::string_view path);
