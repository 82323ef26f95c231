#include "platform/number_text.h"

#include <cstdio>

namespace {

// 0..15 for 0-9, a-f and A-F; -1 for any other character.
int HexDigitValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

}  // namespace

std::string ZeroPad(std::uint16_t v, int w) {
  std::string digits(static_cast<std::size_t>(w > 0 ? w : 0), '0');
  unsigned value = v;
  for (std::size_t i = digits.size(); i > 0 && value > 0; --i) {
    digits[i - 1] = static_cast<char>('0' + value % 10);
    value /= 10;
  }
  return digits;
}

Conversion ConvertDecimal(std::string_view text) {
  Conversion failed{0, 1};
  std::size_t i = 0;
  while (i < text.size() && text[i] == ' ') ++i;
  if (i == text.size()) return failed;
  bool negative = false;
  if (text[i] == '+' || text[i] == '-') {
    negative = text[i] == '-';
    ++i;
  }
  if (i == text.size()) return failed;
  if (text[i] == '$') {
    ++i;
    if (i == text.size()) return failed;
    std::uint64_t value = 0;
    for (; i < text.size(); ++i) {
      int digit = HexDigitValue(text[i]);
      if (digit < 0) return failed;
      value = value * 16 + static_cast<std::uint64_t>(digit);
      if (value > 0xFFFFFFFFull) return failed;
    }
    auto bits = static_cast<std::uint32_t>(value);
    if (negative) bits = 0u - bits;
    return {static_cast<std::int32_t>(bits), 0};
  }
  std::int64_t value = 0;
  for (; i < text.size(); ++i) {
    char c = text[i];
    if (c < '0' || c > '9') return failed;
    value = value * 10 + (c - '0');
    if (value > 0x7FFFFFFF) return failed;
  }
  return {static_cast<std::int32_t>(negative ? -value : value), 0};
}

std::string RightAligned(long long value, int width) {
  char buffer[32];
  (void)std::snprintf(buffer, sizeof buffer, "%*lld", width, value);  // a long long fits in 32
  return buffer;
}
