// Shift-JIS (code page 932) byte rules shared by name lookup and the programs.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

// True for the first byte of a double-byte character: 81h..9Fh and E0h..FCh.
constexpr bool IsSjisLead(std::uint8_t b) {
  return (b >= 0x81 && b <= 0x9F) || (b >= 0xE0 && b <= 0xFC);
}

// The bytes of the character at byte i of a text scanned from its start: 2 for a
// lead byte with a byte after it (the second byte belongs to the character,
// whatever its value), otherwise 1. The scans of DOS texts walk with it, so
// that a second byte of 5Ch is never taken for a "\"; the separators of a path
// are found by the path scanner (dos_path_scanner.h).
constexpr std::size_t SjisCharLength(std::string_view s, std::size_t i) {
  return IsSjisLead(static_cast<std::uint8_t>(s[i])) && i + 1 < s.size() ? 2 : 1;
}

// a..z become A..Z; the second byte of a double-byte character never changes.
std::string SjisUpperCase(std::string_view s);
// The same into `out`, which has room for s.size() bytes.
void SjisUpperCaseTo(std::string_view s, char* out);

// A..Z become a..z, with the same double-byte rule.
std::string SjisLowerCase(std::string_view s);

// Cuts a text to at most max bytes. Lengths count bytes, a double-byte
// character as two, so the cut may fall between a lead byte and its second
// byte.
inline std::string CutText(std::string_view s, std::size_t max) {
  return std::string(s.substr(0, max));
}
