// Numbers as the programs read and write them: zero-padded digits, the
// decimal conversion of answers and of TZ, right-aligned figures.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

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

// Right-aligns a number's decimal text in `width` columns (wider numbers in full).
std::string RightAligned(long long value, int width);
