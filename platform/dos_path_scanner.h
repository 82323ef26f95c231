// DOS path texts scanned from their start, a Shift-JIS lead byte and the byte
// after it passed over together, so that a second byte never counts as a
// separator.
#pragma once

#include <string>
#include <string_view>

// Directory (up to and including the last "\" or ":", cut to 67), base name (up
// to the first ".", cut to 8) and extension (the "." and the rest, cut to 4).
struct DosPathParts {
  std::string directory;
  std::string name;
  std::string extension;
};
DosPathParts SplitDosPath(std::string_view path);
