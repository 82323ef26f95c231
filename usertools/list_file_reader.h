// entryinst's list files (ENTRY.LST, EXCEPT.LST) read as text: one user ID a
// line, lines ended by LF (a CR ends the line's text), the file ending at its
// physical end or at its first Ctrl-Z. A line yields a name: its first 8 bytes,
// cut to IdLength, upper-cased.
//
// The file is read a block at a time, when the names asked for need the next
// block, so that a failing read ends the run at the name that needed it. The
// lines that lie whole in the block held are taken in one sweep when the first
// of them is asked for; only a line that runs into the next block is taken
// byte by byte. The sweep, eight bytes at a time, is what keeps entryinst
// within its speed goal (tests/bench/bench_entryinst.sh): read byte by byte,
// as the tests' oracle reads (tests/support/list_file_model.h), it misses it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/dos_file.h"

// A text of up to 8 bytes, packed for comparing: two keys are equal exactly
// when the texts have equal length and equal bytes (byte i in bits 8i..8i+7).
// A longer text keeps only its length, which no list name can have, so it
// never equals one.
struct NameKey {
  std::uint64_t bytes = 0;
  std::size_t length = 0;
  bool operator==(const NameKey&) const = default;
};

inline constexpr std::size_t kListNameMax = 8;

NameKey KeyOf(std::string_view text);

inline constexpr std::size_t kListBlockBytes = 64 * 1024;

struct ListFileReader {
  DosFile file;       // open for reading
  std::string name;   // as built, for reports
  std::vector<char> buffer;
  std::size_t start = 0;  // the bytes not taken yet: start..end
  std::size_t end = 0;
  // Where the block's first Ctrl-Z lies (end when it has none): no line
  // before it holds one.
  std::size_t fileEnd = 0;
  bool physicalEnd = false;
  // The names of the whole lines of the block that are taken already, and
  // the next of them to hand out.
  std::vector<NameKey> names;
  std::size_t nextName = 0;
};

// Prepares the reader of an open list file; `blockBytes` (at least 1) is the
// size of each read.
void StartListFile(ListFileReader& list, std::size_t blockBytes = kListBlockBytes);

// What ListAtEnd and ReadListName do when no name of a whole line is left.
bool ListAtEndOfBlock(ListFileReader& list);
NameKey ReadListNameOfBlock(ListFileReader& list, std::int16_t idLength);

// True at the end of the list: no byte left, or a Ctrl-Z next. Reads the next
// block when the one held is used up; a failing read ends the run through the
// I/O error report ("read" and the list's name).
inline bool ListAtEnd(ListFileReader& list) {
  return list.nextName < list.names.size() ? false : ListAtEndOfBlock(list);
}

// The next line's name; the line is taken whole. At the end of the list the
// name is empty. `idLength` is the same for every call on a list.
inline NameKey ReadListName(ListFileReader& list, std::int16_t idLength) {
  if (list.nextName < list.names.size()) return list.names[list.nextName++];
  return ReadListNameOfBlock(list, idLength);
}
