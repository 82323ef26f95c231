// Text helpers shared by the programs: zero-padded numbers, the decimal
// conversion, the existence test, the DOS path split and right-aligned
// numbers. The Shift-JIS lead-byte test and upper-casing live in the platform
// layer (platform/sjis.h) and come with this header.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "platform/sjis.h"  // IsSjisLead, SjisUpperCase

// The w lowest decimal digits of v with leading zeros (v mod 10^w).
std::string ZeroPad(std::uint16_t v, int w);

// The decimal conversion used for every numeric answer and for TZ: leading
// blanks skipped, an optional sign, decimal digits or "$" and hexadecimal digits,
// nothing after. status 0 on success; value 0 when it fails.
struct Conversion {
  std::int32_t value = 0;
  int status = 0;
};
Conversion ConvertDecimal(std::string_view text);

// The name (cut to 64 characters) can be opened for reading and writing. A
// missing or read-only file, a directory and a file denied to the program
// count as absent; any other failure ends the run through the I/O error report.
bool FileExists(std::string_view name);

// Directory (up to and including the last "\" or ":", cut to 67), base name (up
// to the first ".", cut to 8) and extension (the "." and the rest, cut to 4). A
// Shift-JIS lead byte and the byte after it are passed over together.
struct DosPathParts {
  std::string directory;
  std::string name;
  std::string extension;
};
DosPathParts SplitDosPath(std::string_view path);

// Right-aligns a number's decimal text in `width` columns (wider numbers in full).
std::string RightAligned(long long value, int width);
