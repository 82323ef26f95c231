// Little-endian fields and length-prefixed texts inside raw record bytes. Every
// read and write is bounded by the record: an offset outside it reads as zero
// and writes nothing, and a text's length byte above its field's maximum is cut
// to the maximum.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

inline std::uint8_t LoadU8(std::span<const std::uint8_t> bytes, std::size_t offset) {
  return offset < bytes.size() ? bytes[offset] : 0;
}

inline std::uint16_t LoadU16(std::span<const std::uint8_t> bytes, std::size_t offset) {
  return static_cast<std::uint16_t>(static_cast<std::uint16_t>(LoadU8(bytes, offset)) |
                                    static_cast<std::uint16_t>(LoadU8(bytes, offset + 1)) << 8);
}

inline std::int16_t LoadI16(std::span<const std::uint8_t> bytes, std::size_t offset) {
  return static_cast<std::int16_t>(LoadU16(bytes, offset));
}

inline std::uint32_t LoadU32(std::span<const std::uint8_t> bytes, std::size_t offset) {
  return static_cast<std::uint32_t>(LoadU8(bytes, offset)) |
         static_cast<std::uint32_t>(LoadU8(bytes, offset + 1)) << 8 |
         static_cast<std::uint32_t>(LoadU8(bytes, offset + 2)) << 16 |
         static_cast<std::uint32_t>(LoadU8(bytes, offset + 3)) << 24;
}

inline std::int32_t LoadI32(std::span<const std::uint8_t> bytes, std::size_t offset) {
  return static_cast<std::int32_t>(LoadU32(bytes, offset));
}

inline void StoreU8(std::span<std::uint8_t> bytes, std::size_t offset, std::uint8_t value) {
  if (offset < bytes.size()) bytes[offset] = value;
}

inline void StoreU16(std::span<std::uint8_t> bytes, std::size_t offset, std::uint16_t value) {
  StoreU8(bytes, offset, static_cast<std::uint8_t>(value & 0xFF));
  StoreU8(bytes, offset + 1, static_cast<std::uint8_t>(value >> 8));
}

inline void StoreU32(std::span<std::uint8_t> bytes, std::size_t offset, std::uint32_t value) {
  for (std::size_t i = 0; i < 4; ++i) {
    StoreU8(bytes, offset + i, static_cast<std::uint8_t>((value >> (8 * i)) & 0xFF));
  }
}

// A text field of maximum `max` at `offset`: the length byte, then the bytes.
inline std::string LoadText(std::span<const std::uint8_t> bytes, std::size_t offset,
                            std::size_t max) {
  std::size_t length = LoadU8(bytes, offset);
  if (length > max) length = max;
  std::string text;
  for (std::size_t i = 0; i < length && offset + 1 + i < bytes.size(); ++i) {
    text += static_cast<char>(bytes[offset + 1 + i]);
  }
  return text;
}

// Stores the text cut to `max`; the field's bytes after the text keep their value.
inline void StoreText(std::span<std::uint8_t> bytes, std::size_t offset, std::size_t max,
                      std::string_view text) {
  std::size_t length = text.size() < max ? text.size() : max;
  StoreU8(bytes, offset, static_cast<std::uint8_t>(length));
  for (std::size_t i = 0; i < length; ++i) {
    StoreU8(bytes, offset + 1 + i, static_cast<std::uint8_t>(text[i]));
  }
}
