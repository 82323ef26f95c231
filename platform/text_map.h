// Hash maps keyed by texts that are looked up by string_view, and the
// upper-cased key of a name (names are compared without regard to case) made
// without an allocation for the short texts that names are: the lookups of
// many names in a row then make no string for each lookup.
#pragma once

#include <array>
#include <cstddef>
#include <functional>
#include <string>
#include <string_view>
#include <unordered_map>

#include "platform/sjis.h"

struct TextHash {
  using is_transparent = void;
  std::size_t operator()(std::string_view text) const { return std::hash<std::string_view>{}(text); }
};

template <typename Value>
using TextMap = std::unordered_map<std::string, Value, TextHash, std::equal_to<>>;

// SjisUpperCase of a text, held in place when it is short.
class UpperText {
 public:
  explicit UpperText(std::string_view text) : size_(text.size()) {
    if (text.size() <= room_.size()) {
      SjisUpperCaseTo(text, room_.data());
    } else {
      long_ = SjisUpperCase(text);
    }
  }
  UpperText(const UpperText&) = delete;
  UpperText& operator=(const UpperText&) = delete;
  std::string_view View() const { return size_ <= room_.size() ? std::string_view(room_.data(), size_) : long_; }

 private:
  std::array<char, 96> room_;
  std::size_t size_;
  std::string long_;
};
