// libFuzzer target for the user record: its field accessors, the entry bits
// as they are set and read, and entrylist's entry-map marks.
// Input: the 345-byte record (cut or padded with zeros), a byte choosing the
// bit that is set, then the boards' levels as pairs of int16
// (LevelA, LevelB), one board a pair.
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "records/byte_fields.h"
#include "records/config_records.h"
#include "records/user_record.h"
#include "tests/fuzz/fuzz_check.h"
#include "usertools/entry_marks.h"

namespace {

// For the 345-byte record the choosing byte is at offset 345 and the first level pair at 346. Both
// offsets follow kUserRecordSize, so a change of the record's size moves the meaning of kept
// inputs.
constexpr std::size_t kBitAt = kUserRecordSize;
constexpr std::size_t kLevelsAt = kBitAt + 1;

void Require(bool condition, std::string_view what) {
  if (!condition) FuzzPropertyFailed("user_record", what);
}

// Reads a text field straight from the record: a length byte at offset, then the characters. A
// length above max is cut to max, so a stored 200 in a field of 8 gives 8 characters.
std::string TextAt(const UserRecord& r, std::size_t offset, std::size_t max) {
  std::size_t length = r.bytes[offset] < max ? r.bytes[offset] : max;
  return std::string(reinterpret_cast<const char*>(r.bytes.data()) + offset + 1, length);
}

// One entry set of the record: its place, its size in bytes and the accessor under test. The
// checks compare what the accessor gives with the bytes at offset.
struct Kind {
  const char* name;
  std::size_t offset;
  std::size_t size;
  std::span<std::uint8_t> (*set)(UserRecord&);
};

// These three wrappers have the one signature that Kind::set needs, so the table can hold them as
// plain function pointers.
std::span<std::uint8_t> Boards(UserRecord& r) { return BoardEntries(r); }
std::span<std::uint8_t> FileBoards(UserRecord& r) { return FileBoardEntries(r); }
std::span<std::uint8_t> DbsoBoards(UserRecord& r) { return DbsoBoardEntries(r); }

const Kind kKinds[] = {
    {"board", kBoardEntries, kBoardEntriesSize, Boards},
    {"file board", kFileBoardEntries, kFileBoardEntriesSize, FileBoards},
    {"DBSO board", kDbsoBoardEntries, kDbsoBoardEntriesSize, DbsoBoards},
};

// The model the accessors are compared with. Bit k is bit k % 8, lowest first, of byte k / 8: k =
// 10 is mask 4 of the second byte. A k past the set reads as not set.
bool StoredBit(const UserRecord& r, const Kind& kind, std::size_t k) {
  return k / 8 < kind.size && (r.bytes[kind.offset + k / 8] >> (k % 8) & 1) != 0;
}

// Setting bit k of a kind's set changes that bit and nothing else.
void CheckBits(const UserRecord& record, const Kind& kind, std::size_t k) {
  UserRecord set = record;
  SetEntryBit(kind.set(set), k);
  for (std::size_t i = 0; i < kUserRecordSize; ++i) {
    bool inSet = k / 8 < kind.size && i == kind.offset + k / 8;
    unsigned bit = inSet ? 1u << (k % 8) : 0u;
    Require(set.bytes[i] == (record.bytes[i] | bit), "setting an entry bit changes another byte or bit");
  }
  Require(TestEntryBit(kind.set(set), k) == (k / 8 < kind.size), "a set bit does not read as set");
}

void CheckMarks(UserRecord& record, const Kind& kind, const std::vector<const BoardRecord*>& boards) {
  // The first element is the null entry for board 0, so the vector is never empty and count is 0
  // when the input has no levels.
  int count = static_cast<int>(boards.size()) - 1;
  std::uint8_t level = UserLevel(record);
  std::string marks = EntryMarks(std::span<const std::uint8_t>(kind.set(record)), level, count, boards.data());
  Require(marks.size() == static_cast<std::size_t>(count), "one mark a board");
  for (int k = 1; k <= count; ++k) {
    // Marks start with board 1 at index 0, while the entry set keeps board k at bit k.
    char mark = marks[static_cast<std::size_t>(k - 1)];
    bool entered = StoredBit(record, kind, static_cast<std::size_t>(k));
    // Reaching either level is enough: a user of level 5 may use a board with LevelA 10 and LevelB
    // 3.
    bool allowed = level >= LevelA(*boards[static_cast<std::size_t>(k)]) ||
                   level >= LevelB(*boards[static_cast<std::size_t>(k)]);
    char expected = !entered ? kNotEnteredMark : allowed ? kUsableMark : kBarredMark;
    Require(mark == expected, "a board's mark");
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::span<const std::uint8_t> input(data, size);
  UserRecord record;
  for (std::size_t i = 0; i < kUserRecordSize && i < size; ++i) record.bytes[i] = data[i];

  Require(UserId(record) == TextAt(record, kUserId, kUserIdMax), "UserId is not its field");
  Require(ExtraName(record) == TextAt(record, kExtraName, kExtraNameMax), "ExtraName is not its field");
  Require(UserLevel(record) == record.bytes[kUserLevel], "UserLevel is not its field");
  for (const Kind& kind : kKinds) {
    std::span<std::uint8_t> set = kind.set(record);
    // The span must point into this record, not at a copy, since setting and clearing write
    // through it.
    Require(set.data() == record.bytes.data() + kind.offset && set.size() == kind.size,
            "an entry set is not its field");
    // Goes 16 bits past the end of the set, where a read must give false and not a bit of the next
    // field.
    for (std::size_t k = 0; k < 8 * kind.size + 16; ++k) {
      Require(TestEntryBit(set, k) == StoredBit(record, kind, k), "an entry bit reads wrong");
    }
    CheckBits(record, kind, LoadU8(input, kBitAt));
  }

  // Boards 1..count with the levels of the input; entry 0 is no board.
  std::vector<BoardRecord> levels;
  // A pair cut short at the end is dropped: 356 bytes give boards at 346 and 350, and the last two
  // bytes are not used. At most 120 boards are made.
  for (std::size_t at = kLevelsAt; at + 4 <= size && levels.size() < 120; at += 4) {
    BoardRecord board;
    StoreU16(board.bytes, kBoardLevelA, LoadU16(input, at));
    StoreU16(board.bytes, kBoardLevelB, LoadU16(input, at + 2));
    levels.push_back(board);
  }
  std::vector<const BoardRecord*> boards(1, nullptr);
  // Pointers are taken only once levels is complete, because a push_back could move the records.
  for (const BoardRecord& board : levels) boards.push_back(&board);
  for (const Kind& kind : kKinds) CheckMarks(record, kind, boards);
  return 0;
}
