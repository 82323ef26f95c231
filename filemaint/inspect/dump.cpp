#include "filemaint/inspect/dump.h"

#include <array>

#include "platform/console.h"
#include "platform/dos_file.h"
#include "platform/sjis.h"

namespace {

constexpr char kHexDigits[] = "0123456789ABCDEF";
constexpr std::size_t kPathMax = 255;
constexpr char kTitle[] = "<First 80bytes>                                  Character";
constexpr char kRule[] = "----------------------------------------------- ----------------";

// The x86 opcodes with which a COM program commonly begins: moves, jumps and
// the interrupt disable (B0h and 8Dh are not among them).
bool IsComStart(std::uint8_t b) {
  return (b >= 0x88 && b <= 0x8C) || b == 0x8E || (b >= 0xA0 && b <= 0xA3) ||
         (b >= 0xB1 && b <= 0xBF) || (b >= 0xE9 && b <= 0xEB) || b == 0xFA;
}

const char* KindLine(FileKind kind) {
  switch (kind) {
    case FileKind::kExe: return "*.EXE File.";
    case FileKind::kCom: return "*.COM File.";
    case FileKind::kText: break;
  }
  return "Text or unknown.";
}

// One row: the hexadecimal part filled to 48 columns, then one character a
// byte. The row is read as Shift-JIS characters from its first byte (a lead
// byte and the byte after it are one character), so that only a character
// that begins in the last place of a full row is cut by the row's end: that
// lead byte shows as "_" and sets `splitMark`, which carries the cut over to
// the next row, whose first byte is then shown as "_" too and is a character
// of its own.
std::string DumpRow(std::span<const std::uint8_t> row, bool& splitMark) {
  std::string line;
  for (std::uint8_t b : row) line += HexByte(b) + " ";
  line.append(3 * (kDumpRowBytes - row.size()), ' ');
  bool secondByte = false;  // the byte is the second of a double-byte character
  for (std::size_t j = 0; j < row.size(); ++j) {
    std::uint8_t b = row[j];
    bool beginsLead = !secondByte && IsSjisLead(b);
    secondByte = beginsLead;
    if (b < 0x20) {
      line += '.';
    } else if (j == kDumpRowBytes - 1 && beginsLead) {
      line += '_';
      splitMark = true;
    } else if (j == 0 && splitMark) {
      line += '_';
      splitMark = false;
      secondByte = false;
    } else {
      line += static_cast<char>(b);
    }
  }
  return line;
}

}  // namespace

std::string HexByte(std::uint8_t b) {
  return {kHexDigits[b >> 4], kHexDigits[b & 0x0F]};
}

FileKind KindOf(std::span<const std::uint8_t> head) {
  if (head.size() < 2) return FileKind::kText;
  if (head[0] == 'M' && head[1] == 'Z') return FileKind::kExe;
  if (IsComStart(head[0])) return FileKind::kCom;
  return FileKind::kText;
}

std::vector<std::string> DumpLines(std::span<const std::uint8_t> head) {
  if (head.size() > kDumpBytes) head = head.first(kDumpBytes);
  std::vector<std::string> lines{KindLine(KindOf(head)), kTitle, kRule};
  bool splitMark = false;
  for (std::size_t start = 0; start < head.size(); start += kDumpRowBytes) {
    std::size_t n = head.size() - start < kDumpRowBytes ? head.size() - start : kDumpRowBytes;
    lines.push_back(DumpRow(head.subspan(start, n), splitMark));
  }
  lines.emplace_back(kRule);
  return lines;
}

void DumpFile(std::string_view path) {
  DosFile file;
  if (OpenFileForReading(file, path.substr(0, kPathMax)) != 0) return;
  std::array<std::uint8_t, kDumpBytes> head{};
  std::size_t got = 0;
  // A read error leaves `got` at the bytes read before it, and those are
  // shown: a damaged upload must never end the review.
  (void)ReadBytes(file, head.data(), head.size(), got);
  (void)CloseFile(file);  // only read from: a failed close loses nothing
  for (const std::string& line : DumpLines(std::span(head).first(got))) WriteLine(line);
}
