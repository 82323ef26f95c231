// libFuzzer target for the file-list record: its field accessors, the deleted
// mark as the review stores it, the listing line, the review's entry line and
// the stored-file names of an entry number.
// Input: the 81-byte record (cut or padded with zeros), the entry number
// (int32), a 129-byte board record whose directory the stored-file names use,
// and a byte choosing the board (1 is that record, 0 and 2 none).
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "filemaint/file_list.h"
#include "hostcfg/host_config.h"
#include "platform/console.h"
#include "platform/number_text.h"
#include "records/byte_fields.h"
#include "records/config_records.h"
#include "records/file_entry.h"
#include "tests/fuzz/fuzz_check.h"

namespace {

constexpr std::size_t kNumberAt = kFileEntrySize;
constexpr std::size_t kBoardAt = kNumberAt + 4;
constexpr std::size_t kBoardChoiceAt = kBoardAt + kBoardRecordSize;
constexpr std::size_t kStoredNameMax = 64;
constexpr std::size_t kNameColumns = 13;
constexpr std::size_t kInfoShown = 9;

void Require(bool condition, std::string_view what) {
  if (!condition) FuzzPropertyFailed("file_entry", what);
}

bool StartsWith(std::string_view text, std::string_view prefix) {
  return text.substr(0, prefix.size()) == prefix;
}

bool EndsWith(std::string_view text, std::string_view suffix) {
  return text.size() >= suffix.size() && text.substr(text.size() - suffix.size()) == suffix;
}

bool HasControlBytes(std::string_view text) {
  for (char c : text) {
    auto b = static_cast<unsigned char>(c);
    if (b < 0x20 || b == 0x7F) return true;
  }
  return false;
}

std::string TextAt(const FileEntry& e, std::size_t offset, std::size_t max) {
  std::size_t length = e.bytes[offset] < max ? e.bytes[offset] : max;
  return std::string(reinterpret_cast<const char*>(e.bytes.data()) + offset + 1, length);
}

// Only the bytes from `first` to `last` may differ.
bool SameOutside(const FileEntry& a, const FileEntry& b, std::size_t first, std::size_t last) {
  for (std::size_t i = 0; i < kFileEntrySize; ++i) {
    if ((i < first || i > last) && a.bytes[i] != b.bytes[i]) return false;
  }
  return true;
}

void CheckFields(const FileEntry& e) {
  Require(FileName(e) == TextAt(e, kFileName, kFileNameMax), "FileName is not its field");
  Require(Info(e) == TextAt(e, kInfo, kInfoMax), "Info is not its field");
  Require(static_cast<std::uint32_t>(Size(e)) == LoadU32(e.bytes, kSize), "Size is not its field");
  Require(IsDeleted(e) == (e.bytes[1] == '!'), "the deleted mark is not the name's first byte");

  FileEntry stored = e;
  StoreText(stored.bytes, kFileName, kFileNameMax, FileName(e));
  Require(FileName(stored) == FileName(e) && SameOutside(stored, e, 0, 0),
          "storing the name it read changes more than its length byte");

  // What the review does to an entry it deletes.
  FileEntry deleted = e;
  StoreText(deleted.bytes, kFileName, kFileNameMax, "!");
  Require(IsDeleted(deleted) && FileName(deleted) == "!" && SameOutside(deleted, e, 0, 1),
          "the deleted mark is not stored in the name alone");
  Require(EntryLineText(deleted, 1).empty(), "a deleted entry has a listing line");
}

// Number, mark, name padded to 13 columns, size in 8-byte units, "K ", the
// first 9 bytes of Info, end mark.
void CheckListingLine(const FileEntry& e, long n) {
  std::string line = EntryLineText(e, n);
  if (IsDeleted(e)) {
    Require(line.empty(), "a deleted entry has a listing line");
    return;
  }
  Require(!HasControlBytes(line), "a control byte in the listing line");
  std::string number = RightAligned(n, 3);
  Require(StartsWith(line, number + (NumberMark(e) ? "*" : ":")), "the listing line's number or mark");
  std::string name = FileName(e);
  std::string shownName = SafeText(name);
  std::size_t nameAt = number.size() + 1;
  Require(line.compare(nameAt, shownName.size(), shownName) == 0, "the listing line's name");
  std::size_t sizeAt = nameAt + (name.size() < kNameColumns ? kNameColumns : name.size());
  // Blanks up to the figure, which is right-aligned in blanks of its own.
  Require(line.find_first_not_of(' ', nameAt + name.size()) >= sizeAt,
          "the name is not padded to its columns");

  std::string info = SafeText(Info(e).substr(0, kInfoShown));
  std::string tail = "K " + info + (EndMark(e) ? " " : "*");
  Require(EndsWith(line, tail), "the listing line's Info or end mark");
  std::string figure = line.substr(sizeAt, line.size() - tail.size() - sizeAt);
  Require(figure.size() >= 3, "the size figure is narrower than three columns");
  Conversion units = ConvertDecimal(figure);
  Require(units.status == 0, "the size figure is no number");
  // 8-byte units rounded up; a negative size shows a figure of at most 0.
  std::int64_t size = Size(e);
  if (size >= 0) {
    Require(units.value == size / 8 + (size % 8 != 0 ? 1 : 0), "the size figure is not rounded up");
  } else {
    Require(units.value <= 0, "a negative size shows a positive figure");
  }
}

void CheckStoredNames(const FileEntry& e, long board, long n) {
  std::string digits = EntryNumberDigits(n);
  if (n >= 0 && n <= 9999) {
    Require(digits.size() == 4 && ConvertDecimal(digits).value == n, "four digits of a small number");
  } else {
    Require(digits == std::to_string(n), "a large number is not shown in full");
  }
  std::string directory;
  if (board >= 1 && board <= g_host.FileBoardCount) directory = Directory(*g_host.FileBoards[1]);
  std::string data = DataFileNameOf(board, n);
  std::string description = DescriptionFileNameOf(board, n);
  // The longest directory and number still fit in 64 characters: no name is cut.
  Require(data.size() <= kStoredNameMax && description.size() <= kStoredNameMax,
          "a stored file's name is longer than 64");
  Require(data == directory + "FILE" + digits + ".BIN", "the data file's name");
  Require(description == directory + "MESS\\MESS" + digits + ".TXT", "the description file's name");
  // Another entry never names this entry's files.
  for (long other : {n + 1, n - 1, n + 10000, n - 10000}) {
    if (other != n) Require(DataFileNameOf(board, other) != data, "two entries name one data file");
  }

  std::string line = ReviewLineText(e, n, data);
  std::string name = FileName(e);
  std::string head = digits + " " + SafeText(name);
  Require(StartsWith(line, head) && EndsWith(line, data), "the review line's number, name or file");
  Require(line.size() == head.size() + (name.size() < kNameColumns ? kNameColumns - name.size() : 0) +
                             data.size(),
          "the review line's name is not padded to 13 columns");

  std::string list = ListFileName(n, ".bbs");
  long wrapped = ((n % 100) + 100) % 100;
  Require(list.size() == 11 && StartsWith(list, "files") && EndsWith(list, ".bbs") &&
              ConvertDecimal(list.substr(5, 2)).value == wrapped,
          "the list file's name");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::span<const std::uint8_t> input(data, size);
  FileEntry entry;
  for (std::size_t i = 0; i < kFileEntrySize && i < size; ++i) entry.bytes[i] = data[i];
  long n = LoadI32(input, kNumberAt);
  static BoardRecord board;
  board = BoardRecord{};
  for (std::size_t i = 0; i < kBoardRecordSize && kBoardAt + i < size; ++i) board.bytes[i] = data[kBoardAt + i];
  g_host.FileBoardCount = 1;
  g_host.FileBoards[1] = &board;
  long boardNumber = LoadU8(input, kBoardChoiceAt) % 3;

  CheckFields(entry);
  CheckListingLine(entry, n);
  CheckStoredNames(entry, boardNumber, n);
  return 0;
}
