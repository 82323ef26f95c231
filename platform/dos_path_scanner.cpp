#include "platform/dos_path_scanner.h"

#include "platform/sjis.h"

namespace {

// The bytes of the character at byte i of a text scanned from its start: a
// lead byte and the byte after it, except that "/" is never a second byte
// (the lead byte then stands alone).
std::size_t DosCharLength(std::string_view text, std::size_t i) {
  std::size_t length = SjisCharLength(text, i);
  return length == 2 && text[i + 1] == '/' ? 1 : length;
}

// The offset of the first single-byte character at or after `from` that
// `wanted` takes, or npos.
template <typename Wanted>
std::size_t FindSingleByte(std::string_view text, std::size_t from, Wanted wanted) {
  for (std::size_t i = from; i < text.size(); i += DosCharLength(text, i)) {
    if (DosCharLength(text, i) == 1 && wanted(text[i])) return i;
  }
  return std::string_view::npos;
}

}  // namespace

std::size_t FindDosSeparator(std::string_view text, std::size_t from, DosSeparators separators) {
  return FindSingleByte(text, from, [separators](char c) {
    return c == '\\' || (separators.slash && c == '/') || (separators.colon && c == ':');
  });
}

std::size_t DosDirectoryLength(std::string_view text, DosSeparators separators) {
  std::size_t length = 0;
  for (std::size_t at = FindDosSeparator(text, 0, separators); at != std::string_view::npos;
       at = FindDosSeparator(text, at + 1, separators)) {
    length = at + 1;
  }
  return length;
}

char DosDriveLetter(std::string_view dosName) {
  if (dosName.size() < 2 || dosName[1] != ':') return 0;
  char letter = dosName[0];
  if (letter >= 'a' && letter <= 'z') return static_cast<char>(letter - 'a' + 'A');
  return letter >= 'A' && letter <= 'Z' ? letter : 0;
}

std::vector<std::string> DosComponents(std::string_view path) {
  std::vector<std::string> components;
  std::size_t start = 0;
  for (;;) {
    std::size_t end = FindDosSeparator(path, start, kPathSeparators);
    std::string_view component = path.substr(start, end == std::string_view::npos ? end : end - start);
    if (!component.empty()) components.emplace_back(component);
    if (end == std::string_view::npos) return components;
    start = end + 1;
  }
}

std::string_view LastNonEmptyComponent(std::string_view dosName) {
  std::string_view rest = dosName;
  if (DosDriveLetter(dosName) != 0) rest.remove_prefix(2);
  std::string_view last;
  std::size_t start = 0;
  for (;;) {
    std::size_t end = FindDosSeparator(rest, start, kPathSeparators);
    std::string_view component = rest.substr(start, end == std::string_view::npos ? end : end - start);
    if (!component.empty()) last = component;
    if (end == std::string_view::npos) return last;
    start = end + 1;
  }
}

std::string_view NameAfterLastSeparator(std::string_view dosName) {
  return dosName.substr(DosDirectoryLength(dosName, kAnySeparator));
}

DosPathParts SplitDosPath(std::string_view path) {
  std::size_t directoryEnd = DosDirectoryLength(path, kSplitSeparators);
  DosPathParts parts;
  parts.directory = std::string(path.substr(0, directoryEnd)).substr(0, 67);
  std::string_view rest = path.substr(directoryEnd);
  std::size_t dot = FindSingleByte(rest, 0, [](char c) { return c == '.'; });
  if (dot == std::string_view::npos) {
    parts.name = std::string(rest.substr(0, 8));
  } else {
    parts.name = std::string(rest.substr(0, dot).substr(0, 8));
    parts.extension = std::string(rest.substr(dot, 4));
  }
  return parts;
}
