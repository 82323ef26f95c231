#include "platform/dos_path_scanner.h"

#include "platform/sjis.h"

DosPathParts SplitDosPath(std::string_view path) {
  std::size_t directoryEnd = 0;  // bytes of the directory part
  for (std::size_t i = 0; i < path.size(); i += SjisCharLength(path, i)) {
    if (path[i] == '\\' || path[i] == ':') directoryEnd = i + 1;
  }
  DosPathParts parts;
  parts.directory = std::string(path.substr(0, directoryEnd)).substr(0, 67);
  std::string_view rest = path.substr(directoryEnd);
  std::size_t dot = std::string_view::npos;
  for (std::size_t i = 0; i < rest.size(); i += SjisCharLength(rest, i)) {
    if (rest[i] == '.') {
      dot = i;
      break;
    }
  }
  if (dot == std::string_view::npos) {
    parts.name = std::string(rest.substr(0, 8));
  } else {
    parts.name = std::string(rest.substr(0, dot).substr(0, 8));
    parts.extension = std::string(rest.substr(dot, 4));
  }
  return parts;
}
