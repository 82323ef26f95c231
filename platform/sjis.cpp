/*
 * Changes the case of ASCII letters in Shift-JIS text, converting only the first byte of a
 * character because a second byte can have a letter's value.
 */
#include "platform/sjis.h"

namespace {

template <char From, char To>
std::string MapLetters(std::string_view s) {
  std::string out(s);
  // For 83h 61h the step is 2, so the 61h, an "a" by value, is passed over.
  for (std::size_t i = 0; i < out.size(); i += SjisCharLength(out, i)) {
    char& c = out[i];
    if (c >= From && c <= From + 25) c = static_cast<char>(c - From + To);
  }
  return out;
}

}  // namespace

std::string SjisUpperCase(std::string_view s) { return MapLetters<'a', 'A'>(s); }

void SjisUpperCaseTo(std::string_view s, char* out) {
  for (std::size_t i = 0; i < s.size(); ++i) {
    char c = s[i];
    out[i] = c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
    if (SjisCharLength(s, i) == 2) {
      ++i;
      out[i] = s[i];  // a second byte stays as it is
    }
  }
}
std::string SjisLowerCase(std::string_view s) { return MapLetters<'A', 'a'>(s); }
