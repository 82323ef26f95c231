// The DOS path scanner: DOS texts (C:\BBS\F01\FILE0001.BIN) read from their
// start, a Shift-JIS lead byte and the byte after it passed over together,
// so that a second byte of 5Ch is never taken for a "\". Every split of a DOS
// name into its parts goes through FindDosSeparator.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

// What separates, besides "\" which always does. A "/" separates also
// after a lead byte (2Fh is never a second byte): the lead byte then stands
// alone.
struct DosSeparators {
  bool slash = false;
  bool colon = false;
};
// "\" and "/": the components of a name as the lookups walk them.
inline constexpr DosSeparators kPathSeparators{true, false};
// "\", "/" and ":": what ends a directory part, a drive's ":" included.
inline constexpr DosSeparators kAnySeparator{true, true};
// "\" and ":": the DOS path split of the archive and the LHA reader.
inline constexpr DosSeparators kSplitSeparators{false, true};
// "\" alone: the directories that the archive creates.
inline constexpr DosSeparators kBackslashOnly{false, false};

// The offset of the first separator at or after `from` (the first byte of a
// character), or npos.
std::size_t FindDosSeparator(std::string_view text, std::size_t from, DosSeparators separators);
// The bytes of the directory part: up to and including the last separator
// (0 when there is none).
std::size_t DosDirectoryLength(std::string_view text, DosSeparators separators);

// The drive letter of a DOS name, upper-cased (c:\BBS gives 'C'), or 0 when
// the name has no drive.
char DosDriveLetter(std::string_view dosName);

// The non-empty components of a path (without its drive), split at "\" and "/".
std::vector<std::string> DosComponents(std::string_view path);
// The last of them in a DOS name (its drive passed over): a final separator
// names the directory before it ("C:\BBS\F01\" gives "F01"); empty when
// there is none.
std::string_view LastNonEmptyComponent(std::string_view dosName);
// What follows the last "\", "/" or ":": empty for a directory text
// ("C:\BBS\F01\", "C:").
std::string_view NameAfterLastSeparator(std::string_view dosName);

// Directory (up to and including the last "\" or ":", cut to 67), base name (up
// to the first ".", cut to 8) and extension (the "." and the rest, cut to 4).
struct DosPathParts {
  std::string directory;
  std::string name;
  std::string extension;
};
DosPathParts SplitDosPath(std::string_view path);
