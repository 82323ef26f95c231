// The entry map of one kind of board in entrylist: one mark a board, from the
// user's entry set and level and each board's two levels.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>

#include "records/user_record.h"

constexpr char kUsableMark = 'o';
constexpr char kBarredMark = '\xA1';  // half-width ideographic full stop
constexpr char kNotEnteredMark = '.';

// The marks of boards 1..count (boards[k] for board k): usable when the entry
// bit k is set and the level reaches LevelB or LevelA, barred when set but the
// level reaches neither, not entered when clear.
template <typename Record>
std::string EntryMarks(std::span<const std::uint8_t> set, std::uint8_t level, int count,
                       const Record* const* boards) {
  std::string marks;
  for (int k = 1; k <= count; ++k) {
    const Record& board = *boards[k];
    char mark = kNotEnteredMark;
    if (TestEntryBit(set, static_cast<std::size_t>(k))) {
      mark = level >= LevelB(board) || level >= LevelA(board) ? kUsableMark : kBarredMark;
    }
    marks += mark;
  }
  return marks;
}
