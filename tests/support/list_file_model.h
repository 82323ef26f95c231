// The list file's reading as entryinst defines it, byte by byte
// over the whole file at once, for checking the block-wise reader against it:
// a line runs to its LF, its name is its bytes up to a CR, at most 8, then cut
// to IdLength and upper-cased (Shift-JIS aware) when it holds a..z; the list
// ends at its physical end or at its first Ctrl-Z; a name read at the end is
// empty. Header-only: the unit tests and the fuzz target share it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/sjis.h"

struct ListFileModel {
  std::string bytes;
  std::size_t at = 0;

  std::size_t End() const {
    std::size_t mark = bytes.find('\x1A');
    return mark == std::string::npos ? bytes.size() : mark;
  }
  bool AtEnd() const { return at >= End(); }
  std::string Read(std::int16_t idLength) {
    std::string name;
    bool ended = false;
    const std::size_t end = End();
    while (at < end) {
      char c = bytes[at++];
      if (c == '\n') break;
      if (ended || name.size() >= 8) continue;
      if (c == '\r') ended = true;
      else name += c;
    }
    name.resize(std::min<std::size_t>(name.size(), idLength > 0 ? static_cast<std::size_t>(idLength) : 0));
    for (char c : name) {
      if (c >= 'a' && c <= 'z') return SjisUpperCase(name);
    }
    return name;
  }
};

// The names a pass takes: the first line's, then one more while the list is
// not at its end, and one read after the end.
template <typename Reader>
std::vector<std::string> NamesOfPass(Reader&& read, std::size_t limit = 100000) {
  std::vector<std::string> names;
  names.push_back(read.Read());
  while (!read.AtEnd() && names.size() < limit) names.push_back(read.Read());
  names.push_back(read.Read());
  return names;
}
