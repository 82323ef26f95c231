// The list file's reading as entryinst defines it, byte by byte
// over the whole file at once, for checking the block-wise reader against it:
// a line runs to its LF, its name is its bytes up to a CR, at most 8, then cut
// to IdLength and upper-cased (Shift-JIS aware) when it holds a..z; the list
// ends at its physical end or at its first Ctrl-Z; a name read at the end is
// empty. Beside it, the passes over the model and over entryinst's reader that
// NamesOfPass compares. Header-only: the unit tests and the fuzz target share it.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/sjis.h"
#include "usertools/list_file_reader.h"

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

// The model as NamesOfPass takes it.
struct ModelPass {
  ListFileModel model;
  std::int16_t idLength = 0;
  std::string Read() { return model.Read(idLength); }
  bool AtEnd() { return model.AtEnd(); }
};

// entryinst's reader on a list file as NamesOfPass takes it: each name's text
// (at most kListNameMax bytes of its key), and the longest length that a key
// gave, which no key may exceed.
struct ReaderPass {
  ListFileReader list;
  std::int16_t idLength = 0;
  std::size_t longestKey = 0;

  // Opens the file at `path` and reads it `block` bytes at a time; false when
  // it does not open.
  bool Start(const std::string& path, std::size_t block) {
    list.name = "ENTRY.LST";
    if (OpenFileForReading(list.file, path) != 0) return false;
    StartListFile(list, block);
    return true;
  }
  std::string Read() {
    const NameKey key = ReadListName(list, idLength);
    longestKey = std::max(longestKey, key.length);
    std::string text;
    for (std::size_t i = 0; i < key.length && i < kListNameMax; ++i) {
      text += static_cast<char>(key.bytes >> (8 * i));
    }
    return text;
  }
  bool AtEnd() { return ListAtEnd(list); }
};
